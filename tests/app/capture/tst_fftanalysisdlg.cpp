// The FFT analysis dialog, offscreen with the scripted prompter: a known sine analysed at the
// hand-over and again on demand, what the controls do to the next analysis, failures that keep
// the shown result, the spectrum display switches, the zoom to the peaks, the settings in the
// program's settings file and the English texts.
#include "apppaths.h"
#include "capturetranslator.h"
#include "fakeprompter.h"
#include "fftanalysisdlg.h"
#include "fftsampleselection.h"
#include "pubactions.h"

#include <cplotkit.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The two vectors run in parallel: x[i] and y[i] are one sample, so both must keep the same
// length. Tests that need uneven, equal or index-like X values take a curve from Sines() and
// change x alone.
struct Curve
{
    QVector<double> x;
    QVector<double> y;
};

// count samples at rate Hz from t0: offset + sum of amplitude·sin(2π·f·t).
Curve Sines(int count, double rate, const QList<QPair<double, double>> &tones, double offset = 0.0, double t0 = 0.0)
{
    Curve c;
    for (int i = 0; i < count; ++i) {
        // The time comes from the index, not from adding up steps, so rounding errors do not pile
        // up along the curve. At 1024 Hz, i / 1024 is even exact in binary, which the tight
        // tolerances in knownSine() profit from.
        const double t = t0 + i / rate;
        double v = offset;
        for (const auto &tone : tones)
            v += tone.second * std::sin(2 * kPi * tone.first * t);
        c.x << t;
        c.y << v;
    }
    return c;
}

// A cell without an item reads as an empty string instead of crashing the test, so a missing entry
// shows up as a failed comparison.
QString Cell(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// The entry is found by its item data, not by its text, so the tests do not depend on the
// language. Data that is not in the list makes findData() return -1, which clears the choice;
// callers must pass a value the box offers.
void Choose(QComboBox *combo, int data)
{
    combo->setCurrentIndex(combo->findData(data));
}

} // namespace

// Qt Test runs the private slots in the order declared. initTestCase() runs once, init() and
// cleanup() around each test and each data row, and a slot ending in _data fills the table for the
// test of the same name. All tests share one settings file path, so the state between them is kept
// apart by init() alone.
class tst_FftAnalysisDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsAtStart();
    void knownSine_data();
    void knownSine();
    void readIntervalGivesTheRate_data();
    void readIntervalGivesTheRate();
    void repeatedAnalysesReuseTheResult();
    void repeatedAnalysesMatchAFreshComputation();
    void firstResultLeavesThePlotsInPlace();
    void plotsShowEachResult();
    void intervalChoices();
    void failuresKeepTheShownResult();
    void tooFewSamplesAtHandOver();
    void displaySwitchesDoNotRecompute();
    void peakZoom_data();
    void peakZoom();
    void settingsRead_data();
    void settingsRead();
    void settingsWritten();
    void settingsInTheProgramsFile();
    void englishTexts();

private:
    // The file lies in the temporary folder, which is deleted with the test object.
    QString Ini() const { return m_dir.filePath(QStringLiteral("orvane.ini")); }
    // Adds the values to the FFTAnalysis group and leaves the keys not named there as they are.
    void WriteIni(const QVariantMap &values);

    QTemporaryDir m_dir;
    // Replaced before each test and data row, so the list of messages asked starts empty and
    // last() speaks of the running test.
    std::unique_ptr<FakePrompter> m_prompter;
};

void tst_FftAnalysisDlg::initTestCase()
{
    // The settings folder of the program lies in the test's own folders.
    QStandardPaths::setTestModeEnabled(true);
    // A failure here skips all the tests, so none of them runs against a settings path that does
    // not exist.
    QVERIFY(m_dir.isValid());
    SetIniFile(Ini());
}

void tst_FftAnalysisDlg::init()
{
    // A dialog may store its settings during a test, so without this the defaults one test expects
    // would depend on the test before it. It does not matter whether the file exists; the return
    // value is left unread.
    QFile::remove(Ini());
    m_prompter = std::make_unique<FakePrompter>();
}

void tst_FftAnalysisDlg::cleanup()
{
    // Checked after every test and data row, so a nonzero count fails even a test that never looks
    // at the prompter itself. Should the comparison fail, the function returns before the reset
    // and the next init() replaces the prompter.
    QCOMPARE(m_prompter->unscripted, 0);
    m_prompter.reset();
}

void tst_FftAnalysisDlg::WriteIni(const QVariantMap &values)
{
    // The object lives only within this function, and its destructor writes the values to disk, so
    // a dialog made after the call can read them.
    QSettings settings(Ini(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("FFTAnalysis"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// init() has removed the settings file, so these are the defaults of a dialog that finds nothing
// stored and has no curve yet.
void tst_FftAnalysisDlg::controlsAtStart()
{
    FftAnalysisDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("FFT频谱分析"));
    QCOMPARE(dialog.size(), QSize(1100, 760));
    QCOMPARE(dialog.IntervalChoice()->count(), 4);
    QCOMPARE(dialog.IntervalChoice()->currentText(), QStringLiteral("全部缓存"));
    QCOMPARE(dialog.FftSizeChoice()->count(), 10);
    QCOMPARE(dialog.FftSizeChoice()->currentText(), QStringLiteral("自动"));
    // Index 9 is the last of the ten entries. The item data holds the size as a number; the
    // automatic choice carries 0, which is what the other tests pass to Choose().
    QCOMPARE(dialog.FftSizeChoice()->itemData(9).toInt(), 65536);
    QCOMPARE(dialog.SampleRateModeChoice()->currentText(), QStringLiteral("自动"));
    QVERIFY(!dialog.ManualRateBox()->isEnabled());
    QCOMPARE(dialog.WindowChoice()->currentText(), QStringLiteral("Hann"));
    QCOMPARE(dialog.WindowChoice()->itemText(0), QStringLiteral("无窗"));
    QVERIFY(dialog.RemoveDcBox()->isChecked());
    QVERIFY(!dialog.DbBox()->isChecked());
    QCOMPARE(dialog.SpectrumStyleChoice()->currentText(), QStringLiteral("柱图"));
    QCOMPARE(dialog.AnalyzeButton()->text(), QStringLiteral("重新分析"));
    // The X limits open up only for the given range, and the default choice takes all samples.
    QVERIFY(!dialog.StartXBox()->isEnabled() && !dialog.EndXBox()->isEnabled());
    QCOMPARE(dialog.InfoLabel()->text(), QString());
    QCOMPARE(dialog.PeakTable()->columnCount(), 3);
    QCOMPARE(dialog.PeakTable()->horizontalHeaderItem(0)->text(), QStringLiteral("频率(Hz)"));
    QCOMPARE(dialog.PeakTable()->rowCount(), 0);
    QCOMPARE(dialog.TimePlot()->xAxis->label(), QStringLiteral("时间/索引（纵轴：幅值）"));
    QCOMPARE(dialog.FreqPlot()->xAxis->label(), QStringLiteral("频率(Hz)（纵轴：幅值）"));
    // Curve and bars both exist from the start; the style choice decides which one is visible, and
    // the bars come first.
    QVERIFY(!dialog.FreqGraph()->visible());
    QCOMPARE(dialog.FreqBars()->brush().color(), QColor(0, 114, 189, 120));
}

// An fftSize of 0 selects the automatic size. usedCount is the number of samples that enter the
// transform, which differs from the transform's length when zeros are added.
void tst_FftAnalysisDlg::knownSine_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("fftSize");
    QTest::addColumn<int>("usedCount");
    // 1024 Hz: 50 Hz lies on a bin for 4096 and 1024 points (0.25 and 1 Hz apart).
    QTest::newRow("Hann, automatic size") << int(FFT_WINDOW_HANN) << 4096 << 0 << 4096;
    QTest::newRow("no window, automatic size") << int(FFT_WINDOW_NONE) << 4096 << 0 << 4096;
    // Only the last 1024 of the 5000 samples are used. They last exactly one second, so the bins
    // are 1 Hz apart and 50 Hz is bin 50.
    QTest::newRow("Flat Top, 1024 of 5000") << int(FFT_WINDOW_FLAT_TOP) << 5000 << 1024 << 1024;
    // Twice as many points as samples: the bins move to 1024 / 8192 = 0.125 Hz apart and 50 Hz
    // becomes bin 400, while the number of samples used stays 4096.
    QTest::newRow("Hann, padded to 8192") << int(FFT_WINDOW_HANN) << 4096 << 8192 << 4096;
}

// Follows one sine from the hand-over to the result, the summary, the peak table and both plots.
// No analysis is started by hand, as SetCurveData() runs one itself.
void tst_FftAnalysisDlg::knownSine()
{
    QFETCH(int, window);
    QFETCH(int, count);
    QFETCH(int, fftSize);
    QFETCH(int, usedCount);
    // 2.5·sin(2π·50·t) on an offset of 1 that the mean removal takes away.
    const Curve c = Sines(count, 1024.0, {{50.0, 2.5}}, 1.0);
    FftAnalysisDlg dialog;
    // The controls have to be set before the hand-over, because the analysis it starts already
    // reads them.
    Choose(dialog.WindowChoice(), window);
    Choose(dialog.FftSizeChoice(), fftSize);
    dialog.SetCurveData(QStringLiteral("g_sine"), c.x, c.y, c.x.first(), c.x.last(), true);
    QVERIFY2(m_prompter->asked.isEmpty(), qPrintable(m_prompter->Messages().join(QLatin1Char('|'))));

    const FftResult &r = dialog.Result();
    QCOMPARE(r.sampleCount, count);
    QCOMPARE(r.usedCount, usedCount);
    // In the automatic rows the count is 4096, a power of two, so the whole curve fits and the
    // size equals the count. A count in between is cut down, as 3000 samples to 2048 in
    // plotsShowEachResult().
    QCOMPARE(r.fftSize, fftSize ? fftSize : count);
    QVERIFY(qAbs(r.sampleRate - 1024.0) < 1e-6);
    QCOMPARE(r.windowType, window);
    // Such a narrow tolerance holds only because 50 Hz falls on a bin in every row; between two
    // bins the error could reach a good part of the bin spacing.
    QVERIFY2(qAbs(r.peakFreq - 50.0) < 1e-9, qPrintable(QString::number(r.peakFreq)));
    // The amplitude has to come out as the sine's own 2.5 for each window and also with zeros
    // added, so neither may show in the scale of the spectrum.
    QVERIFY2(qAbs(r.peakAmp - 2.5) < 0.01, qPrintable(QString::number(r.peakAmp, 'g', 9)));
    // The first bin is the constant part. The used samples span whole periods, 200 in 4096 samples
    // and 50 in 1024, so their mean is the offset of 1 itself and almost nothing is left once it
    // is taken away.
    QVERIFY2(r.amp.first() < 1e-6, qPrintable(QString::number(r.amp.first())));
    QVERIFY(r.uniform);

    // What the dialog shows of it.
    const QStringList info = dialog.InfoLabel()->text().split(QLatin1Char('\n'));
    QCOMPARE(info.size(), 3);
    QCOMPARE(info.at(0), QStringLiteral("曲线：g_sine"));
    QCOMPARE(info.at(1), QStringLiteral("原始点数：%1，使用点数：%2，FFT点数：%3，采样率：1024.000 Hz(自动估算)，频率分辨率：%4 Hz")
                             .arg(count).arg(usedCount).arg(r.fftSize).arg(r.resolution, 0, 'f', 3));
    // The text is compared only up to "2.", since the amplitude may print as just under or just
    // over 2.5; its value was checked above and is checked again in the table.
    QVERIFY2(info.at(2).startsWith(QStringLiteral("窗函数：%1，峰值频率：50.000 Hz，峰值幅值：2.").arg(WindowTypeName(window))),
             qPrintable(info.at(2)));
    QVERIFY2(info.at(2).endsWith(QStringLiteral("采样间隔：均匀，最大偏差：0.00%")), qPrintable(info.at(2)));
    QVERIFY(dialog.PeakTable()->rowCount() >= 1 && dialog.PeakTable()->rowCount() <= 10);
    // The first row holds the strongest peak, here the only tone that went in.
    QCOMPARE(Cell(dialog.PeakTable(), 0, 0), QStringLiteral("50.000"));
    QVERIFY(qAbs(Cell(dialog.PeakTable(), 0, 1).toDouble() - 2.5) < 0.01);
    QCOMPARE(Cell(dialog.PeakTable(), 0, 2), QString::number(r.peaks.first().db, 'f', 2));

    // The time plot holds the samples that went in, without their mean; the spectrum the bins.
    CPlotGraph *time = dialog.TimePlot()->GraphAt(0);
    // The graph is made by the first successful analysis, so the pointer is checked before it is
    // used; on null the test ends here.
    QVERIFY(time);
    QCOMPARE(time->name(), QStringLiteral("时域-g_sine"));
    QCOMPARE(time->PointCount(), usedCount);
    // The last point drawn is the last sample handed over, which shows that a shorter transform
    // takes the end of the curve: samples 3976 to 4999 in the row with 5000.
    QCOMPARE(time->KeyAt(usedCount - 1), c.x.last());
    QCOMPARE(dialog.FreqBars()->data()->size(), r.freq.size());
    QCOMPARE(dialog.FreqBars()->name(), QStringLiteral("频域-g_sine"));
    // Each bar covers 80% of the distance between bins, so neighbours do not touch: 0.2 Hz wide at
    // 0.25 Hz spacing.
    QCOMPARE(dialog.FreqBars()->width(), 0.8 * r.resolution);
    QCOMPARE(dialog.AnalyzeButton()->text(), QStringLiteral("重新分析"));
}

void tst_FftAnalysisDlg::readIntervalGivesTheRate_data()
{
    QTest::addColumn<bool>("xIsIndex");
    QTest::addColumn<double>("manualRate"); // 0: the automatic rate
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("rateSays");
    QTest::newRow("index X, automatic") << true << 0.0 << 100.0 << QStringLiteral("(按读取间隔10 ms)");
    // The user's 200 Hz wins over the 100 Hz that the 10 ms interval gives. The samples stay the
    // same, so the peak is expected at 10 Hz instead of 5 Hz.
    QTest::newRow("index X, set by the user") << true << 200.0 << 200.0 << QStringLiteral("(手动)");
    QTest::newRow("time X, automatic") << false << 0.0 << 100.0 << QStringLiteral("(自动估算)");
}

// A live curve read every 10 ms: a 5 Hz sine over X as the sample index or as the read time.
// The automatic rate is the read rate, the user's rate wins, and the spacing of the reads is
// said to be the read interval, not measured.
void tst_FftAnalysisDlg::readIntervalGivesTheRate()
{
    QFETCH(bool, xIsIndex);
    QFETCH(double, manualRate);
    QFETCH(double, rate);
    QFETCH(QString, rateSays);
    // 1024 samples at 100 Hz put the bins about 0.098 Hz apart, so 5 Hz lies between bins 51 and
    // 52. That is why the peak is allowed to be off by one bin further down.
    Curve c = Sines(1024, 100.0, {{5.0, 1.0}});
    // X becomes 1, 2, 3 and so on. A rate estimated from these values would be 1 Hz, so the
    // expected 100 Hz can come only from the read interval.
    if (xIsIndex) {
        for (int i = 0; i < c.x.size(); ++i)
            c.x[i] = i + 1;
    }
    FftAnalysisDlg dialog;
    if (manualRate > 0) {
        Choose(dialog.SampleRateModeChoice(), FFT_RATE_MANUAL);
        dialog.ManualRateBox()->setValue(manualRate);
    }
    // The interval is in seconds and must be known before the hand-over, which analyses at once.
    // The dialog's texts give it as 10 ms.
    dialog.SetReadInterval(0.01, xIsIndex);
    dialog.SetCurveData(QStringLiteral("g_sine"), c.x, c.y, c.x.first(), c.x.last(), true);
    QVERIFY2(m_prompter->asked.isEmpty(), qPrintable(m_prompter->Messages().join(QLatin1Char('|'))));
    // The box shows the rate in use in the automatic mode too, not only the one typed in by the
    // user.
    QCOMPARE(dialog.ManualRateBox()->value(), rate);

    const FftResult &r = dialog.Result();
    QVERIFY2(qAbs(r.sampleRate - rate) < 1e-6, qPrintable(QString::number(r.sampleRate)));
    // One period of the sine covers 20 samples, so the frequency found grows with the rate
    // assumed: 5 Hz at 100 Hz and 10 Hz at 200 Hz.
    QVERIFY2(qAbs(r.peakFreq - 5.0 * rate / 100.0) <= r.resolution, qPrintable(QString::number(r.peakFreq)));
    const QStringList info = dialog.InfoLabel()->text().split(QLatin1Char('\n'));
    QCOMPARE(info.size(), 3);
    QVERIFY2(info.at(1).contains(rateSays), qPrintable(info.at(1)));
    // This holds for time X as well, although its rate is labelled as estimated: the interval
    // decides the wording about the spacing, whatever X is.
    QVERIFY2(info.at(2).endsWith(QStringLiteral("采样间隔：按读取间隔10 ms，未实测")), qPrintable(info.at(2)));
}

// The buffers are told apart by their addresses. Only pointers are kept, not a copy of the result:
// a copy would share the vectors, and the next write would then move to new memory and spoil the
// comparison.
void tst_FftAnalysisDlg::repeatedAnalysesReuseTheResult()
{
    const Curve c = Sines(4096, 1024.0, {{50.0, 1.0}});
    FftAnalysisDlg dialog;
    dialog.SetCurveData(QStringLiteral("s"), c.x, c.y, 0, 0, false);
    const double *first = dialog.Result().amp.constData();
    QVERIFY(dialog.RunFftAnalysis());
    const double *second = dialog.Result().amp.constData();
    QVERIFY(dialog.RunFftAnalysis());
    // Two results take turns; the third analysis fills the memory of the first.
    QVERIFY(second != first);
    QCOMPARE(dialog.Result().amp.constData(), first);
    QVERIFY(qAbs(dialog.Result().peakAmp - 1.0) < 0.01);
}

// Each analysis equals, value for value, a fresh computation of the samples the controls
// choose, as the settings and the handed-over points change between analyses: what an
// analysis keeps from the one before never outlives the points or settings it came from.
void tst_FftAnalysisDlg::repeatedAnalysesMatchAFreshComputation()
{
    const Curve sine = Sines(3000, 1000.0, {{50.0, 1.0}, {120.0, 0.25}}, 2.0);
    const Curve other = Sines(3000, 500.0, {{30.0, 3.0}}, -1.0, 7.0);
    Curve jittered = other;
    // The samples are 2 ms apart, so 1 ms more makes one gap too long and the next too short, yet
    // X still rises: 7.201 lies between 7.198 and 7.202. The points are thus accepted but not
    // uniform.
    jittered.x[100] += 0.001;
    Curve falling = other;
    // Two equal X values are enough to break the rule; X must rise strictly.
    falling.x[2000] = falling.x[1999];

    FftAnalysisDlg dialog;
    // The sizes are compared first because std::equal() with one end iterator would otherwise read
    // past a shorter b. The values must match exactly, without a tolerance, as both sides come
    // from the same computation.
    const auto same = [](const QVector<double> &a, const QVector<double> &b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    };
    // Takes the samples and settings from the dialog as they are now and computes them into an
    // empty result, so nothing from an earlier analysis can help. A failed QVERIFY2 leaves only
    // this lambda; the test is marked as failed and goes on with the next step, which is why each
    // check carries the name of its step.
    const auto check = [&](const char *step) {
        FftParams params;
        QString error;
        QVERIFY2(dialog.CollectFftSamples(params, error), step);
        FftResult fresh;
        QVERIFY2(ComputeSpectrum(params, fresh, error), step);
        const FftResult &shown = dialog.Result();
        QVERIFY2(same(shown.freq, fresh.freq) && same(shown.amp, fresh.amp), step);
        QVERIFY2(same(shown.timeX, fresh.timeX) && same(shown.timeY, fresh.timeY), step);
        QVERIFY2(shown.peakFreq == fresh.peakFreq && shown.peakAmp == fresh.peakAmp, step);
        QVERIFY2(shown.sampleRate == fresh.sampleRate && shown.jitterPercent == fresh.jitterPercent, step);
        QVERIFY2(shown.uniform == fresh.uniform && shown.usedCount == fresh.usedCount, step);
        QVERIFY2(shown.peaks.size() == fresh.peaks.size(), step);
        for (int i = 0; i < fresh.peaks.size(); ++i)
            QVERIFY2(shown.peaks.at(i).freq == fresh.peaks.at(i).freq && shown.peaks.at(i).amp == fresh.peaks.at(i).amp,
                     step);
        // The table shows these peaks, whether it was built anew or kept.
        QVERIFY2(dialog.PeakTable()->rowCount() == fresh.peaks.size(), step);
        for (int i = 0; i < fresh.peaks.size(); ++i)
            QVERIFY2(Cell(dialog.PeakTable(), i, 1) == QString::number(fresh.peaks.at(i).amp, 'g', 6), step);
    };

    dialog.SetCurveData(QStringLiteral("s"), sine.x, sine.y, 0, 0, false);
    check("hand-over");
    // The results take turns in two buffers, so the hand-over and three repeats fill each buffer
    // twice and a leftover in either would show.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(dialog.RunFftAnalysis());
        check("repeated");
    }
    dialog.RemoveDcBox()->setChecked(false);
    QVERIFY(dialog.RunFftAnalysis());
    check("mean kept");
    // With the mean kept, the first bin holds the offset of 2 at its full value.
    QVERIFY(qAbs(dialog.Result().amp.at(0) - 2.0) < 0.01);
    // Going to 1024 points and back to the automatic 2048 changes the length of everything kept
    // between analyses, once downwards and once upwards.
    Choose(dialog.FftSizeChoice(), 1024);
    QVERIFY(dialog.RunFftAnalysis());
    check("fixed size");
    Choose(dialog.FftSizeChoice(), 0);
    dialog.RemoveDcBox()->setChecked(true);
    QVERIFY(dialog.RunFftAnalysis());
    check("back to automatic");

    dialog.SetCurveData(QStringLiteral("o"), other.x, other.y, 0, 0, false);
    check("other points");
    QVERIFY(qAbs(dialog.Result().sampleRate - 500.0) < 1e-6);
    // The bins are 500 / 2048 = 0.24 Hz apart and 30 Hz lies between two of them, hence the wider
    // tolerance.
    QVERIFY(qAbs(dialog.Result().peakFreq - 30.0) < 1.0);
    dialog.SetCurveData(QStringLiteral("j"), jittered.x, jittered.y, 0, 0, false);
    check("jittered points");
    // The shifted sample is number 100, while the transform takes the last 2048 of 3000 samples,
    // from number 952 on. The spacing is therefore judged over the whole interval, not just over
    // the part that is transformed.
    QVERIFY(!dialog.Result().uniform);

    // Points whose X stops rising fail, though the analysis before passed the check.
    const FftResult before = dialog.Result();
    dialog.SetCurveData(QStringLiteral("f"), falling.x, falling.y, 0, 0, false);
    // The failed hand-over leaves the spectrum of the jittered points in place. The copy in before
    // keeps its own values even if the dialog writes to its buffers, so the comparison is a real
    // one.
    QVERIFY(same(dialog.Result().amp, before.amp));
    // The refused points stay handed over, so a new analysis meets them again and fails too; it
    // does not fall back on the earlier curve.
    QVERIFY(!dialog.RunFftAnalysis());
}

// The dialog is shown while it analyses; the summary that arrives with the first result takes
// the room kept for it, so the plots keep their size and draw the result without first being
// laid out and drawn anew at another size.
void tst_FftAnalysisDlg::firstResultLeavesThePlotsInPlace()
{
    const Curve c = Sines(4096, 1024.0, {{50.0, 1.0}});
    FftAnalysisDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Layout requests are posted events. Delivering them first makes sure the sizes taken next are
    // settled ones, not those of a layout still to come.
    QCoreApplication::sendPostedEvents();
    const QSize timeSize = dialog.TimePlot()->size();
    const QSize freqSize = dialog.FreqPlot()->size();
    dialog.SetCurveData(QStringLiteral("温度"), c.x, c.y, 0, 0, false);
    // These words stand in the last line of the summary, so finding them shows that the analysis
    // is complete when SetCurveData() returns.
    QVERIFY(dialog.InfoLabel()->text().contains(QStringLiteral("采样间隔")));
    // If the summary needed more room, the new layout would only now take effect; without these
    // two calls the sizes would be compared too early and match in any case.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(dialog.InfoLabel()->text().count(QLatin1Char('\n')), 2);
    QCOMPARE(dialog.TimePlot()->size(), timeSize);
    QCOMPARE(dialog.FreqPlot()->size(), freqSize);
}

// Analyses one after the other with the same and with other samples and settings: the time
// curve's points are made beside the transform and exchanged with those shown when the samples
// changed, the spectrum's of a new length too; after each, both curves hold exactly the result's
// values and their value ranges are theirs.
void tst_FftAnalysisDlg::plotsShowEachResult()
{
    const Curve c = Sines(3000, 1000.0, {{50.0, 1.0}, {120.0, 0.5}}, 4.0);
    FftAnalysisDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Compares the plotted points with the result one by one and without a tolerance, and works
    // out the value range alongside. Both spectrum forms are checked each time, whichever is
    // visible, since both must be ready for a switch of style.
    const auto check = [&](const char *step) {
        const FftResult &r = dialog.Result();
        CPlotGraph *time = dialog.TimePlot()->GraphAt(0);
        QVERIFY2(time && time->PointCount() == r.timeX.size(), step);
        // The range starts from the first value, not from 0, as the curve may lie wholly above or
        // below zero, as it can with the offset of 4 once the mean is kept.
        double low = r.timeY.first();
        double high = low;
        for (int i = 0; i < r.timeX.size(); ++i) {
            QVERIFY2(time->KeyAt(i) == r.timeX.at(i) && time->ValueAt(i) == r.timeY.at(i), step);
            low = std::min(low, r.timeY.at(i));
            high = std::max(high, r.timeY.at(i));
        }
        bool found = false;
        QVERIFY2(time->getValueRange(found) == QCPRange(low, high), step);
        // The dB values exist only while the dB display is on, so the vector to compare with has
        // to follow the box.
        const QVector<double> &values = dialog.DbBox()->isChecked() ? r.db : r.amp;
        QVERIFY2(dialog.FreqGraph()->PointCount() == r.freq.size(), step);
        low = values.first();
        high = low;
        for (int k = 0; k < r.freq.size(); ++k) {
            QVERIFY2(dialog.FreqGraph()->KeyAt(k) == r.freq.at(k) && dialog.FreqGraph()->ValueAt(k) == values.at(k), step);
            QVERIFY2((dialog.FreqBars()->data()->constBegin() + k)->value == values.at(k), step);
            low = std::min(low, values.at(k));
            high = std::max(high, values.at(k));
        }
        QVERIFY2(dialog.FreqGraph()->getValueRange(found) == QCPRange(low, high), step);
    };

    dialog.SetCurveData(QStringLiteral("s"), c.x, c.y, 0, 0, false);
    check("hand-over: the last 2048 samples");
    // The same samples again: the time curve shows them already and stays as the user zoomed it.
    dialog.TimePlot()->SetKeyRange(1.0, 2.0);
    QVERIFY(dialog.RunFftAnalysis());
    check("again");
    QCOMPARE(dialog.TimePlot()->GetKeyRange(), QCPRange(1.0, 2.0));
    // From 0.5 to 1.7 s there are about 1200 samples, so the automatic size drops from 2048 to
    // 1024 and both curves change their length.
    Choose(dialog.IntervalChoice(), FFT_INTERVAL_RANGE);
    dialog.StartXBox()->setValue(0.5);
    dialog.EndXBox()->setValue(1.7);
    QVERIFY(dialog.RunFftAnalysis());
    QCOMPARE(dialog.Result().fftSize, 1024);
    check("fewer samples, a shorter transform");
    dialog.RemoveDcBox()->setChecked(false);
    // A fixed size larger than the interval: about 1200 samples enter and zeros fill up the rest
    // of the 4096 points, but the time curve holds the samples alone.
    Choose(dialog.FftSizeChoice(), 4096);
    QVERIFY(dialog.RunFftAnalysis());
    check("mean kept, zeros after the samples");
    // No analysis runs here; the switch alone has to bring the dB values into both spectrum forms.
    dialog.DbBox()->setChecked(true);
    check("in dB");
    // The dB display stays on, so this analysis must supply the dB values for its new length
    // itself.
    Choose(dialog.IntervalChoice(), FFT_INTERVAL_ALL);
    Choose(dialog.FftSizeChoice(), 0);
    QVERIFY(dialog.RunFftAnalysis());
    check("every sample again");
}

void tst_FftAnalysisDlg::intervalChoices()
{
    // X from 0 to 3.999 s at 1 kHz, a 100 Hz tone in the first half and 200 Hz in the second.
    Curve c = Sines(2000, 1000.0, {{100.0, 1.0}});
    const Curve late = Sines(2000, 1000.0, {{200.0, 1.0}}, 0.0, 2.0);
    c.x += late.x;
    c.y += late.y;
    FftAnalysisDlg dialog;
    // The two numbers are the visible X range of the source curve. They have no effect on this
    // first analysis, which takes all 4000 samples and uses the last 2048.
    dialog.SetCurveData(QStringLiteral("s"), c.x, c.y, 0.0, 1.5, true);
    QCOMPARE(dialog.StartXBox()->value(), 0.0);
    QCOMPARE(dialog.EndXBox()->value(), 3.999);
    QCOMPARE(dialog.Result().usedCount, 2048);

    // The given range: the boxes open up and the button marks the result stale.
    Choose(dialog.IntervalChoice(), FFT_INTERVAL_RANGE);
    QVERIFY(dialog.StartXBox()->isEnabled() && dialog.EndXBox()->isEnabled());
    QCOMPARE(dialog.AnalyzeButton()->text(), QStringLiteral("重新分析 *"));
    // The limits lie halfway between samples, so rounding cannot decide whether one at the edge
    // belongs. Samples 2.000 to 3.999 s remain, exactly 2000.
    dialog.StartXBox()->setValue(1.9995);
    dialog.EndXBox()->setValue(3.9995);
    dialog.AnalyzeButton()->click();
    QCOMPARE(dialog.AnalyzeButton()->text(), QStringLiteral("重新分析"));
    // sampleCount counts the samples in the chosen interval, whereas usedCount, checked above,
    // counts those that enter the transform.
    QCOMPARE(dialog.Result().sampleCount, 2000);
    QVERIFY2(qAbs(dialog.Result().peakFreq - 200.0) < 0.5, qPrintable(QString::number(dialog.Result().peakFreq)));

    // The source curve's view (0 .. 1.5 s): the first tone only.
    Choose(dialog.IntervalChoice(), FFT_INTERVAL_SOURCE_VIEW);
    QVERIFY(!dialog.StartXBox()->isEnabled());
    dialog.AnalyzeButton()->click();
    // Both ends belong to the interval: 0.000 to 1.500 s in steps of 1 ms gives 1501 samples.
    QCOMPARE(dialog.Result().sampleCount, 1501);
    QVERIFY(qAbs(dialog.Result().peakFreq - 100.0) < 1.0);

    // The time plot's view, zoomed by the user to the second half.
    Choose(dialog.IntervalChoice(), FFT_INTERVAL_TIME_VIEW);
    // At this point the plot holds samples from the first 1.5 s only. The 1000 samples expected
    // from 3.000 to 3.999 s must therefore be taken from the whole curve, with the plot giving
    // just the limits.
    dialog.TimePlot()->SetKeyRange(2.9995, 3.9995);
    dialog.AnalyzeButton()->click();
    QCOMPARE(dialog.Result().sampleCount, 1000);
    QVERIFY(qAbs(dialog.Result().peakFreq - 200.0) < 1.0);

    // A manual rate of twice the real one doubles every frequency.
    Choose(dialog.IntervalChoice(), FFT_INTERVAL_ALL);
    Choose(dialog.SampleRateModeChoice(), FFT_RATE_MANUAL);
    QVERIFY(dialog.ManualRateBox()->isEnabled());
    QCOMPARE(dialog.AnalyzeButton()->text(), QStringLiteral("重新分析 *"));
    dialog.ManualRateBox()->setValue(2000);
    dialog.AnalyzeButton()->click();
    QVERIFY(dialog.Result().manualRate);
    QCOMPARE(dialog.Result().sampleRate, 2000.0);
    QVERIFY(dialog.InfoLabel()->text().contains(QStringLiteral("采样率：2000.000 Hz(手动)")));
    // The last 2048 samples begin at 1.952 s, so 48 of them carry the 100 Hz tone and 2000 the 200
    // Hz one. The stronger 200 Hz is read as 400 Hz at the doubled rate.
    QVERIFY(qAbs(dialog.Result().peakFreq - 400.0) < 1.0);
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_FftAnalysisDlg::failuresKeepTheShownResult()
{
    const Curve c = Sines(1024, 1024.0, {{64.0, 1.0}});
    FftAnalysisDlg dialog;
    // The source view starts and ends at 5.0 and is thus empty. The hand-over succeeds all the
    // same, as it analyses all samples; the first case below then asks for that view.
    dialog.SetCurveData(QStringLiteral("s"), c.x, c.y, 5.0, 5.0, true);
    const QString info = dialog.InfoLabel()->text();
    const int rows = dialog.PeakTable()->rowCount();
    QVERIFY(rows > 0);

    // The cases build on one another: each changes the same dialog further, and the third keeps
    // the start of 0.5 set by the second. Their order matters.
    struct Case
    {
        std::function<void()> choose;
        QString message;
    };
    const QList<Case> cases{
        {[&] { Choose(dialog.IntervalChoice(), FFT_INTERVAL_SOURCE_VIEW); }, QStringLiteral("源曲线当前视野不可用")},
        {[&] {
             Choose(dialog.IntervalChoice(), FFT_INTERVAL_RANGE);
             dialog.StartXBox()->setValue(0.5);
             dialog.EndXBox()->setValue(0.5);
         },
         QStringLiteral("分析区间起止X无效")},
        {[&] { dialog.EndXBox()->setValue(0.5 + 6.5 / 1024); }, QStringLiteral("当前分析区间内采样点不足8个")},
    };
    for (const Case &failure : cases) {
        failure.choose();
        dialog.AnalyzeButton()->click();
        QCOMPARE(m_prompter->asked.last().title, QStringLiteral("FFT频谱分析"));
        QCOMPARE(m_prompter->asked.last().icon, QMessageBox::Warning);
        QCOMPARE(m_prompter->asked.last().text, failure.message);
        QCOMPARE(dialog.Result().sampleCount, 1024);
        QCOMPARE(dialog.InfoLabel()->text(), info);
        QCOMPARE(dialog.PeakTable()->rowCount(), rows);
        // The mark stays after a failure, since the result shown still belongs to the earlier
        // settings.
        QCOMPARE(dialog.AnalyzeButton()->text(), QStringLiteral("重新分析 *"));
    }

    // Two equal X values fail even with a manual rate.
    Curve flat = c;
    flat.x[100] = flat.x[99];
    // A second dialog, so that the hand-over itself meets the bad points with nothing shown
    // before. The manual rate makes an estimate needless, yet X is checked all the same.
    FftAnalysisDlg other;
    Choose(other.SampleRateModeChoice(), FFT_RATE_MANUAL);
    other.SetCurveData(QStringLiteral("s"), flat.x, flat.y, 0, 0, false);
    QCOMPARE(m_prompter->Messages().last(), QStringLiteral("X轴数据不是递增序列，无法估算采样率"));
}

void tst_FftAnalysisDlg::tooFewSamplesAtHandOver()
{
    const Curve c = Sines(7, 100.0, {{5.0, 1.0}});
    FftAnalysisDlg dialog;
    dialog.SetCurveData(QStringLiteral("s"), c.x, c.y, 0, 1, true);
    // The whole list is compared, so a second message from the same hand-over would fail the test.
    QCOMPARE(m_prompter->Messages(), QStringList{QStringLiteral("FFT分析至少需要8个采样点")});
    QCOMPARE(dialog.InfoLabel()->text(), QString());
    QCOMPARE(dialog.PeakTable()->rowCount(), 0);
    // The time graph is made only by a successful analysis, while the bars belong to the dialog
    // from the start; hence no graph here, but bars without data.
    QCOMPARE(dialog.TimePlot()->graphCount(), 0);
    QCOMPARE(dialog.FreqBars()->data()->size(), 0);
    QCOMPARE(dialog.Result().sampleCount, 0);
}

void tst_FftAnalysisDlg::displaySwitchesDoNotRecompute()
{
    const Curve c = Sines(2001, 1000.0, {{125.0, 3.0}});
    FftAnalysisDlg dialog;
    dialog.SetCurveData(QStringLiteral("s"), c.x, c.y, 0, 0, false);
    // 2001 samples over 2 s: the automatic rate is prefilled, in whole Hz.
    QCOMPARE(dialog.ManualRateBox()->value(), 1000.0);
    // The copy shares its vectors with the dialog's result until one side writes. A recomputation
    // into the same result would move the amplitudes to new memory, so the equal addresses checked
    // below show that the switches left them alone.
    const FftResult before = dialog.Result();
    // 2001 samples give 1024 points and bins 1000 / 1024 Hz apart, so 125 Hz is bin 128. Rounding
    // takes care of a tiny error in the estimated rate.
    const int peak = int(std::lround(125.0 / before.resolution));

    // The spectrum was analysed without the dB of every bin; they come with the switch, from
    // the same amplitudes.
    QVERIFY(before.db.isEmpty());
    dialog.DbBox()->setChecked(true);
    QCOMPARE(dialog.FreqPlot()->xAxis->label(), QStringLiteral("频率(Hz)（纵轴：幅值dB）"));
    const QVector<double> db = dialog.Result().db;
    QCOMPARE(db.size(), before.amp.size());
    // The dB value is 20·log10 of the amplitude itself, not relative to the highest peak: an
    // amplitude of 3 gives about 9.54 dB.
    QVERIFY(std::abs(db.at(peak) - 20.0 * std::log10(before.amp.at(peak))) < 1e-9);
    QCOMPARE(dialog.FreqBars()->data()->at(peak)->value, db.at(peak));
    QCOMPARE(dialog.AnalyzeButton()->text(), QStringLiteral("重新分析"));
    QCOMPARE(dialog.Result().amp.constData(), before.amp.constData());

    Choose(dialog.SpectrumStyleChoice(), 1);
    QVERIFY(dialog.FreqGraph()->visible());
    QVERIFY(!dialog.FreqBars()->visible());
    QCOMPARE(dialog.FreqGraph()->ValueAt(peak), db.at(peak));
    // Only the visible form can be selected, so a click on the plot does not pick the hidden one.
    QCOMPARE(dialog.FreqGraph()->selectable(), QCP::stWhole);
    QCOMPARE(dialog.FreqBars()->selectable(), QCP::stNone);

    dialog.DbBox()->setChecked(false);
    QCOMPARE(dialog.FreqGraph()->ValueAt(peak), before.amp.at(peak));
    QCOMPARE(dialog.FreqPlot()->xAxis->label(), QStringLiteral("频率(Hz)（纵轴：幅值）"));
    Choose(dialog.SpectrumStyleChoice(), 0);
    QVERIFY(!dialog.FreqGraph()->visible());
    QVERIFY(dialog.FreqBars()->visible());
    QCOMPARE(dialog.AnalyzeButton()->text(), QStringLiteral("重新分析"));
    QCOMPARE(dialog.Result().amp.constData(), before.amp.constData());

    // The spectrum zooms to its peaks: ten times the highest listed one, at least 64 bins.
    const double upper = FftAnalysisDlg::PeakZoomUpper(dialog.Result());
    if (upper > 0)
        QCOMPARE(dialog.FreqPlot()->GetKeyRange().upper, upper);
}

// The upper limit is the larger of ten times the highest peak and 64 bins; 0 means that the plot
// is not zoomed.
void tst_FftAnalysisDlg::peakZoom_data()
{
    QTest::addColumn<double>("resolution");
    QTest::addColumn<int>("bins");
    QTest::addColumn<QList<double>>("peaks");
    QTest::addColumn<double>("upper");
    // 10 · 120 = 1200 Hz, which is more than 64 · 10 = 640 Hz and below the last bin at 5120 Hz.
    QTest::newRow("peaks at 50 and 120 Hz") << 10.0 << 513 << QList<double>{120, 50} << 1200.0;
    // 10 · 20 = 200 Hz would show only 20 bins, so the minimum of 64 bins, 640 Hz, applies.
    QTest::newRow("low peak: 64 bins") << 10.0 << 513 << QList<double>{20} << 640.0;
    // The last of 101 bins lies at 1000 Hz, short of the 1200 Hz wanted, so the whole spectrum
    // stays in view.
    QTest::newRow("beyond the last bin: no zoom") << 10.0 << 101 << QList<double>{120, 50} << 0.0;
    QTest::newRow("no peaks") << 10.0 << 513 << QList<double>{} << 0.0;
    // With a resolution of 0 all bins lie at 0 Hz and both limits come out as 0, which is the
    // value for no zoom.
    QTest::newRow("only DC") << 0.0 << 5 << QList<double>{0} << 0.0;
}

// The result is put together by hand, without a dialog or an analysis. All peaks get the same
// amplitude and dB value, so only their frequencies can make a difference.
void tst_FftAnalysisDlg::peakZoom()
{
    QFETCH(double, resolution);
    QFETCH(int, bins);
    QFETCH(QList<double>, peaks);
    QFETCH(double, upper);
    FftResult result;
    result.resolution = resolution;
    for (int k = 0; k < bins; ++k)
        result.freq << k * resolution;
    for (double f : peaks)
        result.peaks << FftPeak{f, 1.0, 0.0};
    QCOMPARE(FftAnalysisDlg::PeakZoomUpper(result), upper);
}

void tst_FftAnalysisDlg::settingsRead_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("fftSize");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("rateMode");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("db");
    QTest::addColumn<QString>("style");
    QTest::newRow("nothing stored") << QVariantMap() << QStringLiteral("自动") << QStringLiteral("Hann")
                                    << QStringLiteral("自动") << 0.0 << false << QStringLiteral("柱图");
    QTest::newRow("every key")
        << QVariantMap{{QStringLiteral("FftSize"), 2048}, {QStringLiteral("WindowType"), 3},
                       {QStringLiteral("DbDisplay"), true}, {QStringLiteral("SampleRateMode"), 1},
                       {QStringLiteral("SampleRate"), 500.0}, {QStringLiteral("FreqPlotType"), 1}}
        << QStringLiteral("2048") << QStringLiteral("Blackman") << QStringLiteral("手动") << 500.0 << true
        << QStringLiteral("曲线");
    // None of these values matches an entry of its box, and a negative rate is out of range. Each
    // falls back to its default on its own; an index of -1 must not leave the style box empty.
    QTest::newRow("no such entries")
        << QVariantMap{{QStringLiteral("FftSize"), 300}, {QStringLiteral("WindowType"), 9},
                       {QStringLiteral("SampleRateMode"), 4}, {QStringLiteral("FreqPlotType"), -1},
                       {QStringLiteral("SampleRate"), -5.0}}
        << QStringLiteral("自动") << QStringLiteral("Hann") << QStringLiteral("自动") << 0.0 << false
        << QStringLiteral("柱图");
    // Without a stored mode the older flag still selects the manual rate. The next row has both
    // keys, and there the flag is ignored.
    QTest::newRow("older manual flag") << QVariantMap{{QStringLiteral("ManualSampleRate"), true}}
                                       << QStringLiteral("自动") << QStringLiteral("Hann") << QStringLiteral("手动")
                                       << 0.0 << false << QStringLiteral("柱图");
    QTest::newRow("mode wins over the older flag")
        << QVariantMap{{QStringLiteral("ManualSampleRate"), true}, {QStringLiteral("SampleRateMode"), 0}}
        << QStringLiteral("自动") << QStringLiteral("Hann") << QStringLiteral("自动") << 0.0 << false
        << QStringLiteral("柱图");
}

void tst_FftAnalysisDlg::settingsRead()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, fftSize);
    QFETCH(QString, window);
    QFETCH(QString, rateMode);
    QFETCH(double, rate);
    QFETCH(bool, db);
    QFETCH(QString, style);
    // The dialog reads its settings when it is made, so they must be in the file before that.
    // init() has emptied the file for this row, so only the keys of the row are present.
    WriteIni(stored);
    FftAnalysisDlg dialog;
    QCOMPARE(dialog.FftSizeChoice()->currentText(), fftSize);
    QCOMPARE(dialog.WindowChoice()->currentText(), window);
    QCOMPARE(dialog.SampleRateModeChoice()->currentText(), rateMode);
    QCOMPARE(dialog.ManualRateBox()->isEnabled(), rateMode == QStringLiteral("手动"));
    QCOMPARE(dialog.ManualRateBox()->value(), rate);
    QCOMPARE(dialog.DbBox()->isChecked(), db);
    QCOMPARE(dialog.SpectrumStyleChoice()->currentText(), style);
    // Loading marks nothing stale.
    QCOMPARE(dialog.AnalyzeButton()->text(), QStringLiteral("重新分析"));
}

void tst_FftAnalysisDlg::settingsWritten()
{
    const Curve c = Sines(64, 64.0, {{8.0, 1.0}});
    {
        FftAnalysisDlg dialog;
        Choose(dialog.FftSizeChoice(), 256);
        Choose(dialog.WindowChoice(), FFT_WINDOW_HAMMING);
        Choose(dialog.SampleRateModeChoice(), FFT_RATE_MANUAL);
        dialog.ManualRateBox()->setValue(64);
        dialog.SetCurveData(QStringLiteral("s"), c.x, c.y, 0, 0, false);
        // 64 samples with a chosen size of 256: the size stands as chosen, and the settings have
        // been stored once by this analysis.
        QCOMPARE(dialog.Result().fftSize, 256);
        // Values changed or removed behind the dialog's back are written again by the next
        // analysis with the same settings.
        WriteIni({{QStringLiteral("FftSize"), 512}, {QStringLiteral("SampleRate"), 0.5}});
        {
            // The inner block destroys this object, and so writes the removal to disk, before the
            // click starts the analysis that has to restore the key.
            QSettings settings(Ini(), QSettings::IniFormat);
            settings.remove(QStringLiteral("FFTAnalysis/WindowType"));
        }
        dialog.AnalyzeButton()->click();
        // The style switch writes at once, without an analysis.
        Choose(dialog.SpectrumStyleChoice(), 1);
    }
    QSettings settings(Ini(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("FFTAnalysis"));
    // 256 and not the 512 put there in between: the analysis writes the settings even though the
    // dialog's own values have not changed since the last time.
    QCOMPARE(settings.value(QStringLiteral("FftSize")).toInt(), 256);
    QCOMPARE(settings.value(QStringLiteral("WindowType")).toInt(), int(FFT_WINDOW_HAMMING));
    QCOMPARE(settings.value(QStringLiteral("DbDisplay")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("FreqPlotType")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("SampleRateMode")).toInt(), 1);
    // The older flag is written along with the mode, so a reader that knows only this key gets the
    // same choice.
    QCOMPARE(settings.value(QStringLiteral("ManualSampleRate")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("SampleRate")).toDouble(), 64.0);
    settings.endGroup();

    // What was written is what the next dialog starts with.
    FftAnalysisDlg next;
    QCOMPARE(next.FftSizeChoice()->currentText(), QStringLiteral("256"));
    QCOMPARE(next.WindowChoice()->currentText(), QStringLiteral("Hamming"));
    QCOMPARE(next.SpectrumStyleChoice()->currentText(), QStringLiteral("曲线"));
    QVERIFY(next.ManualRateBox()->isEnabled());
}

// With the program's default settings file, the dialog keeps its settings where every other
// setting lives, beside what is there, and leaves nothing in the working folder.
void tst_FftAnalysisDlg::settingsInTheProgramsFile()
{
    // The working folder and the settings file belong to the whole process, so both must be put
    // back for the tests that follow.
    const QString home = QDir::currentPath();
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir::setCurrent(work.path()));
    SetIniFile(QString());
    const QString recent = QStringLiteral("/工程/电机.orvane");
    {
        CPubActions settings;
        // An entry from another section goes in first. It has to survive the dialog's writing to
        // the same file.
        settings.WriteStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), {recent}, GetIniFile());
    }
    {
        FftAnalysisDlg dialog;
        // The style switch is enough to make the dialog write; no curve or analysis is needed.
        Choose(dialog.SpectrumStyleChoice(), 1);
    }
    FftAnalysisDlg next;
    const QString style = next.SpectrumStyleChoice()->currentText();
    CPubActions settings;
    const QStringList projects =
        settings.GetStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), {}, GetIniFile());
    // The default of -1 tells a missing key from both styles, 0 and 1.
    const int plotType = settings.GetInt(QStringLiteral("FFTAnalysis"), QStringLiteral("FreqPlotType"), -1, GetIniFile());
    // A file made under a relative name would land in this folder, which is empty otherwise.
    const QStringList strays = QDir(work.path()).entryList(QDir::Files);
    // The clean-up comes before the comparisons, and the values to compare are read into variables
    // first. A failed QCOMPARE returns at once and would otherwise leave later tests with the
    // wrong folder and settings file. Leaving the temporary folder also lets it be deleted at the
    // end.
    QFile::remove(settings.SettingFilePath(GetIniFile()));
    QDir::setCurrent(home);
    SetIniFile(Ini());

    QCOMPARE(style, QStringLiteral("曲线"));
    QCOMPARE(plotType, 1);
    QCOMPARE(projects, QStringList{recent});
    QCOMPARE(strays, QStringList());
}

void tst_FftAnalysisDlg::englishTexts()
{
    // The language applies to the whole program and is loaded before the dialog is made, so that
    // its texts are created in it.
    CaptureTranslator::Load(1);
    QCOMPARE(CaptureTranslator::Language(), 1);
    {
        FftAnalysisDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("FFT spectrum analysis"));
        QCOMPARE(dialog.WindowChoice()->itemText(0), QStringLiteral("None"));
        // Seven samples are one short of the minimum, the quickest way to a message whose
        // translation can be checked.
        const Curve c = Sines(7, 100.0, {{5.0, 1.0}});
        dialog.SetCurveData(QStringLiteral("s"), c.x, c.y, 0, 1, true);
        QCOMPARE(m_prompter->Messages().last(), QStringLiteral("FFT analysis needs at least 8 samples"));
    }
    // The language is put back for whatever runs afterwards, and a new dialog shows that the
    // switch works in this direction too.
    CaptureTranslator::Load(0);
    QCOMPARE(CaptureTranslator::Language(), 0);
    FftAnalysisDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("FFT频谱分析"));
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code of the test class, as a class with Q_OBJECT defined in a .cpp file requires.
QTEST_MAIN(tst_FftAnalysisDlg)
#include "tst_fftanalysisdlg.moc"
