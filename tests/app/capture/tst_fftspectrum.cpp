// The FFT spectrum computation against exact values: sines on a bin, DC, Parseval's identity,
// zero padding, the direct DFT, the rate and length rules, peaks and the refused inputs.
#include "directdft.h"
#include "fftspectrum.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

const double kPi = std::acos(-1.0);

// count samples at rate Hz of offset + amplitude·sin(2π·freq·t + phase), t = i / rate.
FftParams Sine(int count, double rate, double amplitude, double freq, double phase = 0.0, double offset = 0.0)
{
    // Only the samples are filled in; window, length, mean removal and peak count keep the
    // defaults of FftParams unless the caller sets them.
    FftParams params;
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        params.x.append(t);
        params.y.append(offset + amplitude * std::sin(2.0 * kPi * freq * t + phase));
    }
    return params;
}

// Two sines, a DC offset and noise from a fixed seed, with the settings given.
FftParams Mixture(int count, double rate, int window = FFT_WINDOW_HANN, bool removeDc = true, int fftSize = 0)
{
    // The frequencies are fractions of the rate that generally fall between bins: 0.0371·4096 is
    // 151.96. Energy therefore leaks into many bins, and a comparison over the spectrum has
    // something to compare everywhere.
    FftParams params = Sine(count, rate, 1.5, rate * 0.0371, 0.3, 0.75);
    params.windowType = window;
    params.removeDc = removeDc;
    params.fftSize = fftSize;
    // The fixed seed makes two calls with the same count and rate give identical samples.
    // windowNames() depends on this when it compares the spectra of two separate calls for
    // equality. The noise added below lies between −0.5 and 0.5.
    QRandomGenerator random(2024);
    for (int i = 0; i < count; ++i)
        params.y[i] += 0.4 * std::cos(2.0 * kPi * rate * 0.2113 * params.x[i]) + random.generateDouble() - 0.5;
    return params;
}

// Returns an empty string when the values are close enough, otherwise the text of the failure. A
// NaN fails the comparison and so yields a message too.
QString Near(double actual, double expected, double tolerance)
{
    if (std::abs(actual - expected) <= tolerance)
        return QString();
    return QStringLiteral("%1 differs from %2 by more than %3").arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17).arg(tolerance);
}

// A macro and not a function, because QVERIFY2 must return from the test function itself when it
// fails. The do-while makes it a single statement, so it can be the unbraced body of a loop. The
// tolerance is absolute, which also works for an expected value of 0, where the relative
// comparison of QCOMPARE would reject a rounding error.
#define VERIFY_NEAR(actual, expected, tolerance)                                                             \
    do {                                                                                                     \
        const QString message_ = Near((actual), (expected), (tolerance));                                    \
        QVERIFY2(message_.isEmpty(), qPrintable(message_));                                                  \
    } while (0)

// QVERIFY cannot be used in a function that returns a value, so a refusal is only logged and the
// result is returned as it stands; the checks of the calling test have to notice it. Tests that
// look at the return value or the error text call ComputeSpectrum directly.
FftResult Compute(const FftParams &params)
{
    FftResult result;
    QString error;
    if (!ComputeSpectrum(params, result, error))
        qWarning("ComputeSpectrum failed: %s", qPrintable(error));
    return result;
}

} // namespace

// Most tests build parameters with Sine or Mixture, run them through Compute and compare the
// result with values known from theory or from a slower direct calculation. The last few check
// agreement between calls instead: results reused, dB values made afterwards, memory prepared
// ahead and unknown window numbers.
class tst_FftSpectrum : public QObject
{
    Q_OBJECT

private slots:
    void sineOnBin_data();
    void sineOnBin();
    void dc_data();
    void dc();
    void constantWithoutMean();
    void parseval_data();
    void parseval();
    void zeroPadding_data();
    void zeroPadding();
    void directDft_data();
    void directDft();
    void rateAndLength_data();
    void rateAndLength();
    void refused_data();
    void refused();
    void peaks();
    void reusedResult();
    void dbLeftForLater();
    void windowNames();
};

void tst_FftSpectrum::sineOnBin_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("tolerance"); // of the amplitude, relative
    QTest::addColumn<double>("neighbour"); // amp[k ± 1] / A of the window
    QTest::addColumn<double>("neighbourTolerance");

    // The symmetric windows differ from their periodic forms by O(1/N): their bin k leaks
    // about 1e-7 of A from the image at −k, their neighbours differ by about 0.75/N from the
    // periodic values; the rectangle is exact.
    struct Window { int type; const char *name; double neighbour; double tolerance; };
    // The neighbour ratio is half the window's first cosine coefficient over its constant term, as
    // each cosine splits into two lines one bin to either side. Hann, 0.5 − 0.5·cos, gives 0.25 /
    // 0.5 = 0.5; Hamming, 0.54 − 0.46·cos, gives 0.23 / 0.54 = 0.426.
    const Window windows[] = {
        {FFT_WINDOW_NONE, "none", 0.0, 1e-12},
        {FFT_WINDOW_HANN, "Hann", 0.5, 1e-5},
        {FFT_WINDOW_HAMMING, "Hamming", 0.23 / 0.54, 1e-5},
        {FFT_WINDOW_BLACKMAN, "Blackman", 0.25 / 0.42, 1e-5},
        {FFT_WINDOW_FLAT_TOP, "Flat Top", 0.20831579 / 0.21557895, 1e-5},
    };
    // The top bin of an odd length has a mirror image like any other; a window would mix the
    // image one bin away into it.
    QTest::newRow("none, odd N 999, top bin 499") << int(FFT_WINDOW_NONE) << 999 << 499 << 0.9 << 1e-12 << -1.0 << 0.0;
    // The Nyquist rows need the phase π/2: with phase 0 a sine of n/2 periods is zero at every
    // sample. A neighbour of −1 tells sineOnBin() to skip the neighbour check, needed here because
    // bin n/2 is the last and has no upper neighbour.
    for (const Window &w : windows) {
        // The drift of about 0.75/N is largest for the shortest length with neighbours checked:
        // 0.75/999 is 7.5e-4, within 2e-3.
        const double neighbourTolerance = w.type == FFT_WINDOW_NONE ? 1e-12 : 2e-3;
        QTest::addRow("%s, even N 1024, bin 37", w.name) << w.type << 1024 << 37 << 0.4 << w.tolerance << w.neighbour << neighbourTolerance;
        QTest::addRow("%s, odd N 999, bin 100", w.name) << w.type << 999 << 100 << 1.1 << w.tolerance << w.neighbour << neighbourTolerance;
        // A cosine at the Nyquist frequency of an even length alternates in sign; it has no image.
        QTest::addRow("%s, even N 512, Nyquist", w.name) << w.type << 512 << 256 << kPi / 2 << 1e-12 << -1.0 << 0.0;
        // Long lengths are windowed and turned into amplitudes in chunks on several threads;
        // the rounding of their bins grows with the length.
        const double longTolerance = std::max(neighbourTolerance, 1e-10);
        QTest::addRow("%s, odd N 200001, bin 54321", w.name) << w.type << 200001 << 54321 << 0.7 << w.tolerance << w.neighbour << longTolerance;
        QTest::addRow("%s, even N 262144, bin 99999", w.name) << w.type << 262144 << 99999 << -0.2 << w.tolerance << w.neighbour << longTolerance;
    }
}

void tst_FftSpectrum::sineOnBin()
{
    QFETCH(int, window);
    QFETCH(int, n);
    QFETCH(int, k);
    QFETCH(double, phase);
    QFETCH(double, tolerance);
    QFETCH(double, neighbour);
    QFETCH(double, neighbourTolerance);

    const double rate = 8000.0;
    const double amplitude = 3.0;
    // The frequency k·rate/n puts exactly k periods into n samples, so the sine falls on bin k:
    // for k = 37 and n = 1024, 37·8000/1024 = 289.0625 Hz.
    FftParams params = Sine(n, rate, amplitude, k * rate / n, phase);
    params.windowType = window;
    // Set explicitly, because the automatic length is a power of two: 999 samples would be cut to
    // 512 and the sine would no longer lie on bin k.
    params.fftSize = n;
    const FftResult result = Compute(params);

    QCOMPARE(result.fftSize, n);
    // Integer division serves both parities: 1024 gives 513 bins with Nyquist at 512, 999 gives
    // 500 bins with 499 on top.
    QCOMPARE(result.amp.size(), n / 2 + 1);
    QCOMPARE(result.freq.size(), n / 2 + 1);
    VERIFY_NEAR(result.resolution, rate / n, 1e-9);
    VERIFY_NEAR(result.freq[k], k * rate / n, 1e-9);
    VERIFY_NEAR(result.amp[k], amplitude, amplitude * tolerance);
    // A small relative error e of the amplitude shifts the dB by about 8.7·e, so 20 times the
    // tolerance leaves room for rounding.
    VERIFY_NEAR(result.db[k], 20.0 * std::log10(amplitude), 20.0 * tolerance);
    if (neighbour >= 0) {
        VERIFY_NEAR(result.amp[k - 1] / amplitude, neighbour, neighbourTolerance);
        VERIFY_NEAR(result.amp[k + 1] / amplitude, neighbour, neighbourTolerance);
    }
    // A window spreads the Nyquist bin into its lower neighbour, which single-sided counts twice.
    if (k < n / 2 || window == FFT_WINDOW_NONE) {
        // Blackman shows why windowed Nyquist rows are left out: the lower neighbour gets 0.595 of
        // the amplitude, doubled to 1.19, and so exceeds the Nyquist bin itself.
        QCOMPARE(result.peakFreq, result.freq[k]);
        QCOMPARE(result.peakAmp, result.amp[k]);
    }
    // The first and last bins lack a neighbour on one side and cannot be local maxima, so a sine
    // on bin n/2 is not expected in the peak list. This covers bin 499 of 999 as well as Nyquist.
    if (k < n / 2) {
        QVERIFY(!result.peaks.isEmpty());
        QCOMPARE(result.peaks.first().freq, result.freq[k]);
        QCOMPARE(result.peaks.first().amp, result.amp[k]);
        QCOMPARE(result.peaks.first().db, result.db[k]);
    }
}

void tst_FftSpectrum::dc_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<double>("level");

    // Walks the window types as consecutive numbers from none to Flat Top; windowNames() pins
    // those numbers to 0 to 4.
    for (int window = FFT_WINDOW_NONE; window <= FFT_WINDOW_FLAT_TOP; ++window) {
        QTest::addRow("%s, 2.5", qPrintable(WindowTypeName(window))) << window << 2.5;
        QTest::addRow("%s, -0.8", qPrintable(WindowTypeName(window))) << window << -0.8;
    }
}

void tst_FftSpectrum::dc()
{
    QFETCH(int, window);
    QFETCH(double, level);

    // Kept, a constant level is the DC bin whatever the window.
    FftParams params;
    for (int i = 0; i < 256; ++i) {
        params.x.append(i * 0.001);
        params.y.append(level);
    }
    params.windowType = window;
    params.removeDc = false;
    FftResult result = Compute(params);
    // The DC bin is a magnitude, so −0.8 must show as 0.8, and it is not doubled as the inner bins
    // are.
    VERIFY_NEAR(result.amp[0], std::abs(level), 1e-12);
    QCOMPARE(result.freq[0], 0.0);

    // Removed, it leaves the spectrum of what rides on it.
    params = Sine(256, 1000.0, 1.0, 1000.0 * 20 / 256, 0.0, level);
    // Assigning a new Sine has also undone removeDc = false from above, so the mean is removed
    // again by default.
    params.windowType = window;
    const FftResult withLevel = Compute(params);
    params = Sine(256, 1000.0, 1.0, 1000.0 * 20 / 256);
    params.windowType = window;
    const FftResult without = Compute(params);
    // The sine makes 20 whole periods in 256 samples and has mean zero, so the mean removed is the
    // level alone. It has to go before the window is applied, or the windowed level would still
    // spread into the bins next to 0.
    for (int k = 0; k < without.amp.size(); ++k)
        VERIFY_NEAR(withLevel.amp[k], without.amp[k], 1e-12);
    QCOMPARE(withLevel.peakFreq, without.freq[20]);
}

void tst_FftSpectrum::constantWithoutMean()
{
    // 8 is the shortest length accepted. It has bins 0 to 4, of which 1 to 3 are inner; 64 has 31
    // inner bins, more than the default list of ten holds.
    for (const int n : {8, 64}) {
        FftParams params;
        for (int i = 0; i < n; ++i) {
            params.x.append(i);
            params.y.append(2.5);
        }
        const FftResult result = Compute(params);
        // Exact equality is possible because 2.5 and its sums are exact in binary: the mean is
        // exactly 2.5 and each sample becomes exactly 0.
        QCOMPARE(result.amp, QVector<double>(n / 2 + 1, 0.0));
        // Amplitudes below 1e-12 are raised to it before the logarithm, so zero gives
        // 20·log10(1e-12) = −240 dB and not minus infinity.
        QCOMPARE(result.db, QVector<double>(n / 2 + 1, -240.0));
        QCOMPARE(result.peakFreq, 0.0);
        QCOMPARE(result.peakAmp, 0.0);
        // Every inner bin of a flat spectrum is a local maximum: the first ten, or all three.
        const int listed = n == 8 ? 3 : 10;
        QCOMPARE(result.peaks.size(), listed);
        for (int i = 0; i < listed; ++i) {
            QCOMPARE(result.peaks[i].freq, result.freq[i + 1]);
            QCOMPARE(result.peaks[i].amp, 0.0);
            QCOMPARE(result.peaks[i].db, -240.0);
        }
    }
}

void tst_FftSpectrum::parseval_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("removeDc");

    // Both parities are needed, since only an even length has a Nyquist bin that counts in full.
    QTest::newRow("even 64") << 64 << false;
    QTest::newRow("even 1024, mean removed") << 1024 << true;
    QTest::newRow("odd 63") << 63 << false;
    QTest::newRow("odd 1001") << 1001 << false;
}

void tst_FftSpectrum::parseval()
{
    QFETCH(int, n);
    QFETCH(bool, removeDc);

    // Without a window the mean square of the samples equals DC² + the half squares of the
    // single-sided amplitudes + the Nyquist bin² of an even length.
    const FftResult result = Compute(Mixture(n, 100.0, FFT_WINDOW_NONE, removeDc, n));
    QCOMPARE(result.timeY.size(), n);

    // Summed over timeY, the samples as they went into the transform. In the row with the mean
    // removed the identity holds only if timeY has lost the mean as well, because the DC bin is
    // then about 0.
    double meanSquare = 0.0;
    for (double v : result.timeY)
        meanSquare += v * v;
    meanSquare /= n;
    double spectral = result.amp[0] * result.amp[0];
    for (int k = 1; k <= n / 2; ++k) {
        const double a = result.amp[k];
        // A sine of amplitude a has the mean square a²/2, while the Nyquist component alternates
        // between +a and −a and has a². For n = 63 the top bin 31 has a mirror image and is halved
        // like the others.
        spectral += (n % 2 == 0 && k == n / 2) ? a * a : a * a / 2.0;
    }
    VERIFY_NEAR(spectral, meanSquare, meanSquare * 1e-12);
}

void tst_FftSpectrum::zeroPadding_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("fftSize");
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("tolerance");

    // 600 samples of a sine on bin 100 of 1024 (bin 50 of 512): 58.6 periods, not a whole
    // number, so the rows allow for the leakage of its mirror image.
    for (int window = FFT_WINDOW_NONE; window <= FFT_WINDOW_FLAT_TOP; ++window) {
        QTest::addRow("%s, padded to 1024", qPrintable(WindowTypeName(window))) << window << 1024 << 100 << 1e-2;
        // Length 0 means automatic: 600 samples give 512, the largest power of two that fits. The
        // bins are then 1024/512 = 2 Hz apart, so 100 Hz moves from bin 100 to bin 50.
        QTest::addRow("%s, automatic 512", qPrintable(WindowTypeName(window))) << window << 0 << 50 << 1e-2;
    }
}

void tst_FftSpectrum::zeroPadding()
{
    QFETCH(int, window);
    QFETCH(int, fftSize);
    QFETCH(int, k);
    QFETCH(double, tolerance);

    const double rate = 1024.0;
    FftParams params = Sine(600, rate, 1.0, 100.0, 0.25);
    params.windowType = window;
    params.fftSize = fftSize;
    const FftResult result = Compute(params);

    const int n = fftSize > 0 ? fftSize : 512;
    QCOMPARE(result.fftSize, n);
    QCOMPARE(result.usedCount, qMin(600, n));
    QCOMPARE(result.timeX.size(), result.usedCount);
    // When samples are left over, the end of the curve is kept: 512 of 600 drops the first 88.
    QCOMPARE(result.timeX.last(), params.x.last());
    VERIFY_NEAR(result.freq[k], 100.0, 1e-9);
    // The amplitude is scaled by the samples used and not by the padded length; dividing by 1024
    // would show about 600/1024 = 0.59 for a sine of amplitude 1.
    VERIFY_NEAR(result.amp[k], 1.0, tolerance);
    QCOMPARE(result.peakFreq, result.freq[k]);
}

void tst_FftSpectrum::directDft_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("removeDc");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("fftSize");

    for (int window = FFT_WINDOW_NONE; window <= FFT_WINDOW_FLAT_TOP; ++window)
        QTest::addRow("4096, %s", qPrintable(WindowTypeName(window))) << window << true << 4096 << 0;
    QTest::newRow("4096, Hann, mean kept") << int(FFT_WINDOW_HANN) << false << 4096 << 0;
    // The rows with a fixed length cover both directions: here 1096 zeros are added, in the next
    // row the first sample is dropped and the length is not a power of two.
    QTest::newRow("3000 padded to 4096, Blackman") << int(FFT_WINDOW_BLACKMAN) << true << 3000 << 4096;
    QTest::newRow("last 4095 of 4096, Hamming") << int(FFT_WINDOW_HAMMING) << true << 4096 << 4095;
}

void tst_FftSpectrum::directDft()
{
    QFETCH(int, window);
    QFETCH(bool, removeDc);
    QFETCH(int, count);
    QFETCH(int, fftSize);

    const FftParams params = Mixture(count, 4096.0, window, removeDc, fftSize);
    const FftResult result = Compute(params);
    // Automatic length equals the count only for powers of two. A new row with length 0 needs such
    // a count, as 4096 is, or this expectation is wrong.
    const int n = fftSize > 0 ? fftSize : count;
    const int used = qMin(count, n);
    QCOMPARE(result.fftSize, n);

    // The reference gets just the samples used, the last ones, together with the full length n.
    // Mean and window thus belong to those samples and not to the zeros after them: for 4095 of
    // 4096, mid(1) skips the first.
    const QVector<double> expected = DirectAmplitudeSpectrum(params.y.mid(count - used), removeDc, window, n);
    QCOMPARE(result.amp.size(), expected.size());
    // The largest deviation and its bin are collected first, so a failure names the worst bin and
    // not merely the first one outside the tolerance.
    double worst = 0.0;
    int worstBin = 0;
    for (int k = 0; k < expected.size(); ++k) {
        const double diff = std::abs(result.amp[k] - expected[k]);
        if (diff > worst) {
            worst = diff;
            worstBin = k;
        }
    }
    QVERIFY2(worst <= 1e-9, qPrintable(QStringLiteral("bin %1 differs by %2").arg(worstBin).arg(worst)));
    // Checked against the result's own amplitude, so the deviation from the reference does not
    // enter: in weak bins a tiny amplitude error would be a large one in dB.
    for (int k = 0; k < expected.size(); ++k)
        VERIFY_NEAR(result.db[k], 20.0 * std::log10(std::max(result.amp[k], 1e-12)), 1e-9);
}

void tst_FftSpectrum::rateAndLength_data()
{
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<int>("fftSize");
    QTest::addColumn<double>("manualRate");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("used");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("jitter");
    QTest::addColumn<bool>("uniform");
    QTest::addColumn<bool>("manual");

    const auto steps = [](int count, double step) {
        QVector<double> x;
        for (int i = 0; i < count; ++i)
            x.append(i * step);
        return x;
    };
    // The expected rate is the number of steps divided by the span of X, here 7 / 0.007 = 1000.
    // The next rows step over a power of two: 15 samples use 8, 16 use all.
    QTest::newRow("8 samples at 1 ms") << steps(8, 0.001) << 0 << 0.0 << 8 << 8 << 1000.0 << 0.0 << true << false;
    QTest::newRow("15 samples use 8") << steps(15, 1.0) << 0 << 0.0 << 8 << 8 << 1.0 << 0.0 << true << false;
    QTest::newRow("16 samples use 16") << steps(16, 1.0) << 0 << 0.0 << 16 << 16 << 1.0 << 0.0 << true << false;
    QTest::newRow("1000 samples use the last 512") << steps(1000, 0.5) << 0 << 0.0 << 512 << 512 << 2.0 << 0.0 << true << false;
    QTest::newRow("600 samples padded to 1024") << steps(600, 0.01) << 1024 << 0.0 << 1024 << 600 << 100.0 << 0.0 << true << false;
    QTest::newRow("fixed 256 of 1000") << steps(1000, 0.01) << 256 << 0.0 << 256 << 256 << 100.0 << 0.0 << true << false;
    // The manual rate replaces the 100 Hz that X implies and is reported as manual, while jitter
    // and uniformity still describe X. The two rows after it show that 0 and negative values fall
    // back to the estimate.
    QTest::newRow("manual rate") << steps(64, 0.01) << 0 << 2000.0 << 64 << 64 << 2000.0 << 0.0 << true << true;
    QTest::newRow("manual rate 0 estimates") << steps(64, 0.01) << 0 << 0.0 << 64 << 64 << 100.0 << 0.0 << true << false;
    QTest::newRow("negative manual rate estimates") << steps(64, 0.01) << 0 << -5.0 << 64 << 64 << 100.0 << 0.0 << true << false;
    // Steps 1 ×6 and 1.2: mean 7.2/7, largest deviation 0.2·6/7.
    QTest::newRow("jitter 16.67 %") << QVector<double>{0, 1, 2, 3, 4, 5, 6, 7.2} << 0 << 0.0 << 8 << 8 << 7.0 / 7.2
                                    << (1.2 - 7.2 / 7) / (7.2 / 7) * 100 << false << false;
    // Steps 1 ×6 and 1.05: deviation 0.05·6/7 of a mean 7.05/7: 4.26 %.
    QTest::newRow("jitter 4.26 %") << QVector<double>{0, 1, 2, 3, 4, 5, 6, 7.05} << 0 << 0.0 << 8 << 8 << 7.0 / 7.05
                                   << (1.05 - 7.05 / 7) / (7.05 / 7) * 100 << true << false;
}

void tst_FftSpectrum::rateAndLength()
{
    QFETCH(QVector<double>, x);
    QFETCH(int, fftSize);
    QFETCH(double, manualRate);
    QFETCH(int, n);
    QFETCH(int, used);
    QFETCH(double, rate);
    QFETCH(double, jitter);
    QFETCH(bool, uniform);
    QFETCH(bool, manual);

    FftParams params;
    // The Y values do not matter here as long as they are finite; rate, length and jitter come
    // from X and the settings.
    params.x = x;
    for (int i = 0; i < x.size(); ++i)
        params.y.append(std::sin(0.3 * i));
    params.fftSize = fftSize;
    params.manualSampleRate = manualRate;
    const FftResult result = Compute(params);

    // sampleCount is the whole curve, usedCount the part transformed and fftSize the length with
    // zeros: 600, 600 and 1024 in the padded row, 1000, 512 and 512 in the row that cuts.
    QCOMPARE(result.sampleCount, x.size());
    QCOMPARE(result.fftSize, n);
    QCOMPARE(result.usedCount, used);
    VERIFY_NEAR(result.sampleRate, rate, rate * 1e-12);
    VERIFY_NEAR(result.resolution, rate / n, rate / n * 1e-12);
    // An absolute tolerance, because most rows expect 0 while steps such as i·0.001 are not
    // exactly equal in binary.
    VERIFY_NEAR(result.jitterPercent, jitter, 1e-9);
    QCOMPARE(result.uniform, uniform);
    QCOMPARE(result.manualRate, manual);
    QCOMPARE(result.freq.size(), n / 2 + 1);
    // The last bin of these even lengths is half the rate: for 8 samples at 1000 Hz, 4·1000/8 =
    // 500 Hz.
    VERIFY_NEAR(result.freq.last(), (n / 2) * rate / n, rate * 1e-12);
    // The time axis holds the original X values, also in the manual rate row, where they do not
    // fit the rate used.
    QCOMPARE(result.timeX, x.mid(x.size() - used));
    QCOMPARE(result.windowType, int(FFT_WINDOW_HANN));
}

void tst_FftSpectrum::refused_data()
{
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<int>("fftSize");
    QTest::addColumn<double>("manualRate");
    QTest::addColumn<QString>("message"); // empty: computed

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVector<double> x8{0, 1, 2, 3, 4, 5, 6, 7};
    const QVector<double> y8{1, 2, 3, 4, 5, 6, 7, 8};
    const QString tooFew = QStringLiteral("FFT分析至少需要8个采样点");
    const QString notRising = QStringLiteral("X轴数据不是递增序列，无法估算采样率");
    const QString badRate = QStringLiteral("采样率无效，无法计算频率轴");
    const QString badY = QStringLiteral("Y轴数据含有无效数值（NaN或无穷大）");

    QTest::newRow("7 samples") << x8.mid(0, 7) << y8.mid(0, 7) << 0 << 0.0 << tooFew;
    // The smaller of the two counts decides, so 8 X with 7 Y are too few.
    QTest::newRow("7 Y values to 8 X") << x8 << y8.mid(0, 7) << 0 << 0.0 << tooFew;
    QTest::newRow("8 samples") << x8 << y8 << 0 << 0.0 << QString();
    QTest::newRow("equal X") << QVector<double>{0, 1, 2, 3, 3, 5, 6, 7} << y8 << 0 << 0.0 << notRising;
    // A manual rate does not excuse an X that fails to rise strictly.
    QTest::newRow("equal X, manual rate") << QVector<double>{0, 1, 2, 3, 4, 5, 6, 6} << y8 << 0 << 100.0 << notRising;
    QTest::newRow("falling X") << QVector<double>{0, 1, 2, 3, 2.5, 5, 6, 7} << y8 << 0 << 0.0 << notRising;
    QTest::newRow("NaN in X") << QVector<double>{0, 1, 2, nan, 4, 5, 6, 7} << y8 << 0 << 0.0 << notRising;
    QTest::newRow("fixed length 4") << x8 << y8 << 4 << 0.0 << QStringLiteral("有效FFT点数不足");
    // A rate of 0 or infinity would give a bin spacing of 0 or infinity.
    QTest::newRow("infinite last X: rate 0") << QVector<double>{0, 1, 2, 3, 4, 5, 6, inf} << y8 << 0 << 0.0 << badRate;
    // The mean step is 1e-310 and its reciprocal 1e310, beyond the largest double of about
    // 1.8e308, so the rate becomes infinite although X rises properly.
    QTest::newRow("subnormal X steps: rate infinite")
        << QVector<double>{0, 1e-310, 2e-310, 3e-310, 4e-310, 5e-310, 6e-310, 7e-310} << y8 << 0 << 0.0 << badRate;
    QTest::newRow("infinite manual rate") << x8 << y8 << 0 << inf << badRate;
    // The rate itself is positive, but 1e-323 is just two of the smallest steps a double has;
    // divided by 8 it rounds to 0. The bin spacing must therefore be tested as well as the rate.
    QTest::newRow("manual rate whose bin spacing is 0") << x8 << y8 << 0 << 1e-323 << badRate;
    // NaN is not greater than 0, so it counts as no manual rate and is handled like 0.
    QTest::newRow("NaN manual rate estimates") << x8 << y8 << 0 << nan << QString();
    QTest::newRow("NaN in Y") << x8 << QVector<double>{1, 2, 3, nan, 5, 6, 7, 8} << 0 << 0.0 << badY;
    QTest::newRow("infinite Y") << x8 << QVector<double>{1, 2, 3, 4, 5, 6, 7, -inf} << 0 << 0.0 << badY;
    QVector<double> x9 = x8;
    x9.append(8);
    // Nine samples give the automatic length 8, so the first one is dropped, and its NaN never
    // reaches the transform.
    QTest::newRow("NaN in Y before the samples used") << x9 << (QVector<double>{nan} + y8) << 0 << 0.0 << QString();
}

void tst_FftSpectrum::refused()
{
    QFETCH(QVector<double>, x);
    QFETCH(QVector<double>, y);
    QFETCH(int, fftSize);
    QFETCH(double, manualRate);
    QFETCH(QString, message);

    FftParams params;
    params.x = x;
    params.y = y;
    params.fftSize = fftSize;
    params.manualSampleRate = manualRate;
    FftResult result;
    // A leftover from an earlier analysis. With too few samples the length must come back as 0 and
    // not as this 99.
    result.fftSize = 99;
    QString error;
    QCOMPARE(ComputeSpectrum(params, result, error), message.isEmpty());
    QCOMPARE(error, message);
    // The sample count is filled in on refusal as well, so a caller can still report it.
    QCOMPARE(result.sampleCount, qMin(x.size(), y.size()));
    // The reset of fftSize is checked only where the count is too small; for the other refusals
    // the test makes no demand on it.
    if (x.size() < 8 || y.size() < 8)
        QCOMPARE(result.fftSize, 0);
    if (message.isEmpty()) {
        QVERIFY(std::isfinite(result.resolution) && result.resolution > 0);
        for (double a : result.amp)
            QVERIFY(std::isfinite(a));
    }
}

void tst_FftSpectrum::peaks()
{
    // Sines on bins 10, 30, 50 and 70 of 256 with amplitudes 1, 3, 2 and 2.5.
    FftParams params = Sine(256, 256.0, 1.0, 10.0);
    // 256 samples at 256 Hz put the bins 1 Hz apart, so frequency and bin number are the same.
    // Without a window, whole periods do not leak and the four sines leave each other's amplitudes
    // alone.
    for (int i = 0; i < 256; ++i) {
        const double t = params.x[i];
        params.y[i] += 3.0 * std::sin(2 * kPi * 30 * t) + 2.0 * std::sin(2 * kPi * 50 * t)
                       + 2.5 * std::sin(2 * kPi * 70 * t + 0.5);
    }
    params.windowType = FFT_WINDOW_NONE;
    params.peakCount = 3;
    FftResult result = Compute(params);
    QCOMPARE(result.peaks.size(), 3);
    // Ordered by falling amplitude and not by frequency; the weakest sine, at 10 Hz, drops out of
    // a list of three.
    const double expectedFreq[] = {30.0, 70.0, 50.0};
    const double expectedAmp[] = {3.0, 2.5, 2.0};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(result.peaks[i].freq, expectedFreq[i]);
        VERIFY_NEAR(result.peaks[i].amp, expectedAmp[i], 1e-12);
    }
    // A count of 0 is raised to 1, so the strongest peak is still listed.
    params.peakCount = 0;
    result = Compute(params);
    QCOMPARE(result.peaks.size(), 1);
    QCOMPARE(result.peaks[0].freq, 30.0);

    // An impulse has the same amplitude 2/n in every inner bin: the lowest frequency is the
    // peak and equal peaks are listed in rising frequency, also where the bins are scanned in
    // chunks on several threads.
    for (const int n : {16, 1 << 17}) {
        // Fresh parameters bring back the default peak count of ten after the 0 above.
        params = FftParams();
        for (int i = 0; i < n; ++i) {
            params.x.append(i);
            params.y.append(i == 0 ? 1.0 : 0.0);
        }
        params.windowType = FFT_WINDOW_NONE;
        params.removeDc = false;
        result = Compute(params);
        // DC and Nyquist have no mirror image and stay at 1/n, half of the inner bins. For n = 16
        // that is 0.0625 against 0.125, so neither can be the peak.
        QCOMPARE(result.peakAmp, 2.0 / n);
        QCOMPARE(result.peakFreq, result.freq[1]);
        // 16 samples have bins 0 to 8 and thus 7 inner ones; the long length is cut to ten.
        const int listed = std::min(n / 2 - 1, 10);
        QCOMPARE(result.peaks.size(), listed);
        for (int i = 0; i < listed; ++i)
            QCOMPARE(result.peaks[i].freq, result.freq[i + 1]);
    }

    // Noise: a third of the bins are local maxima, spread over many chunks. The list is the one
    // the plain selection gives: the strongest of the candidates not yet taken, again and again.
    params = FftParams();
    QRandomGenerator noise(11);
    for (int i = 0; i < (1 << 17); ++i) {
        params.x.append(i * 1e-3);
        params.y.append(noise.generateDouble() + 0.01 * std::sin(2 * kPi * 0.37 * i));
    }
    // From a single peak to four times the default, so that peaks must be gathered from different
    // chunks and still come out in one order.
    for (const int count : {1, 10, 40}) {
        params.peakCount = count;
        result = Compute(params);
        QVector<int> candidates;
        // The same rule as for the listed peaks: inner bins at least as high as both neighbours,
        // so the bins of a plateau count too.
        for (int k = 1; k + 1 < result.amp.size(); ++k)
            if (result.amp[k] >= result.amp[k - 1] && result.amp[k] >= result.amp[k + 1])
                candidates.append(k);
        QVector<bool> taken(candidates.size(), false);
        QCOMPARE(result.peaks.size(), count);
        for (int i = 0; i < count; ++i) {
            // The strict comparison below keeps the earlier candidate when two are equal, which
            // gives equal peaks in rising frequency.
            int best = -1;
            for (int c = 0; c < candidates.size(); ++c)
                if (!taken[c] && (best < 0 || result.amp[candidates[c]] > result.amp[candidates[best]]))
                    best = c;
            taken[best] = true;
            QCOMPARE(result.peaks[i].freq, result.freq[candidates[best]]);
            QCOMPARE(result.peaks[i].amp, result.amp[candidates[best]]);
        }
    }
}

void tst_FftSpectrum::dbLeftForLater()
{
    FftParams params = Mixture(3000, 500.0, FFT_WINDOW_HANN, true, 4096);
    const FftResult withDb = Compute(params);
    QCOMPARE(withDb.db.size(), withDb.amp.size());

    // Analysed without the dB of every bin, into a result that held them: the same spectrum,
    // the peaks with their dB, and the bins' dB made afterwards as the analysis makes them.
    params.withDb = false;
    // Starts as a copy with the dB of every bin filled in, so the empty vector expected below
    // proves that old values are cleared and not left beside a new spectrum.
    FftResult result = withDb;
    QString error;
    QVERIFY(ComputeSpectrum(params, result, error));
    QVERIFY(result.db.isEmpty());
    QCOMPARE(result.amp, withDb.amp);
    QCOMPARE(result.peaks.size(), withDb.peaks.size());
    for (int i = 0; i < result.peaks.size(); ++i) {
        QCOMPARE(result.peaks[i].freq, withDb.peaks[i].freq);
        QCOMPARE(result.peaks[i].db, withDb.peaks[i].db);
    }
    FillSpectrumDb(result);
    QCOMPARE(result.db, withDb.db);
    // A second call must change nothing: the dB are made anew from the amplitudes, neither
    // appended nor converted twice.
    FillSpectrumDb(result);
    QCOMPARE(result.db, withDb.db);

    // And with them again into the result analysed without.
    params.withDb = true;
    FftResult again = Compute(FftParams(params));
    // The same result goes through with, without and with dB, so the vector is filled, emptied and
    // filled again.
    params.withDb = false;
    QVERIFY(ComputeSpectrum(params, again, error));
    params.withDb = true;
    QVERIFY(ComputeSpectrum(params, again, error));
    QCOMPARE(again.db, withDb.db);
}

void tst_FftSpectrum::reusedResult()
{
    // Compares the vectors exactly, without tolerance, since the same input must give the same
    // bits whatever memory is used. Of the peaks it compares just the number; their frequencies
    // are checked separately below.
    const auto same = [](const FftResult &a, const FftResult &b) {
        return a.freq == b.freq && a.amp == b.amp && a.db == b.db && a.timeX == b.timeX && a.timeY == b.timeY
               && a.peaks.size() == b.peaks.size() && a.fftSize == b.fftSize && a.usedCount == b.usedCount
               && a.sampleRate == b.sampleRate && a.peakFreq == b.peakFreq;
    };
    // The two differ in count, length, rate and window: 3000 samples padded to 4096 against 700
    // cut to 512. Anything left over from the other analysis would show in the vectors or the
    // scalars.
    const FftParams large = Mixture(3000, 500.0, FFT_WINDOW_HANN, true, 4096);
    const FftParams small = Mixture(700, 100.0, FFT_WINDOW_BLACKMAN);
    const FftResult freshLarge = Compute(large);
    const FftResult freshSmall = Compute(small);

    // A copy kept by the caller shares the vectors; analysing into the original again must
    // leave the copy as it was.
    FftResult result = Compute(large);
    // Qt copies a vector only when it is written to, so kept and result share memory here. Writing
    // in place without detaching would change kept as well.
    const FftResult kept = result;
    QString error;
    QVERIFY(ComputeSpectrum(small, result, error));
    QVERIFY(same(result, freshSmall));
    QVERIFY(same(kept, freshLarge));
    // Refilled in place, larger and smaller again.
    QVERIFY(ComputeSpectrum(large, result, error));
    QVERIFY(same(result, freshLarge));
    QVERIFY(ComputeSpectrum(small, result, error));
    QVERIFY(same(result, freshSmall));
    QCOMPARE(result.peaks.size(), freshSmall.peaks.size());
    for (int i = 0; i < result.peaks.size(); ++i)
        QCOMPARE(result.peaks[i].freq, freshSmall.peaks[i].freq);

    // Memory made ready ahead for a length serves its first analyses, also while it is still
    // being made, and another length asked for meanwhile changes no result.
    for (int round = 0; round < 3; ++round) {
        // Each round asks for the large length and analyses at once, without waiting for the
        // preparation. The middle round asks for the small length between the two large analyses,
        // and the third analysis then switches lengths. The results start empty, so they bring no
        // vectors of their own to refill.
        PlanSpectrum(large.x.size(), large.fftSize);
        FftResult first;
        FftResult second;
        QVERIFY(ComputeSpectrum(large, first, error));
        if (round == 1)
            PlanSpectrum(small.x.size(), 0);
        QVERIFY(ComputeSpectrum(large, second, error));
        FftResult third;
        QVERIFY(ComputeSpectrum(small, third, error));
        QVERIFY(same(first, freshLarge));
        QVERIFY(same(second, freshLarge));
        QVERIFY(same(third, freshSmall));
    }
}

void tst_FftSpectrum::windowNames()
{
    // The numbers are written out because they are part of what is checked: the loops over window
    // types elsewhere rely on this order. Numbers past either end share one name for unknown.
    QCOMPARE(WindowTypeName(0), QStringLiteral("无窗"));
    QCOMPARE(WindowTypeName(1), QStringLiteral("Hann"));
    QCOMPARE(WindowTypeName(2), QStringLiteral("Hamming"));
    QCOMPARE(WindowTypeName(3), QStringLiteral("Blackman"));
    QCOMPARE(WindowTypeName(4), QStringLiteral("Flat Top"));
    QCOMPARE(WindowTypeName(5), QStringLiteral("未知"));
    QCOMPARE(WindowTypeName(-1), QStringLiteral("未知"));

    // An unknown window computes as no window.
    const FftResult unknown = Compute(Mixture(512, 100.0, 7));
    // The two calls differ only in the window number; the fixed seed in Mixture gives both the
    // same samples, so the amplitudes can be compared exactly.
    const FftResult none = Compute(Mixture(512, 100.0, FFT_WINDOW_NONE));
    QCOMPARE(unknown.amp, none.amp);
    // The number is reported as it was given, not replaced by that of no window.
    QCOMPARE(unknown.windowType, 7);
}

QTEST_GUILESS_MAIN(tst_FftSpectrum)
#include "tst_fftspectrum.moc"
