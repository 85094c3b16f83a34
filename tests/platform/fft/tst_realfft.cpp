// The real-input FFT layer: bins against closed forms for even, odd and tiny lengths, from
// objects constructed, taken and made ahead, refused lengths, and plans made and used from
// several threads at once.
#include "realfft.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);

// Transforms a + b·cos(2π·k·i/n + phase) and returns the largest deviation from the closed
// form: bin 0 = a·n, bin k = b·n/2·e^(j·phase) (b·n·cos(phase) at the Nyquist bin), else 0.
double Deviation(CRealFft &fft, double a, double b, int k, double phase)
{
    const int n = fft.Size();
    for (int i = 0; i < n; ++i)
        fft.Input()[i] = a + b * std::cos(2.0 * kPi * k * i / n + phase);
    fft.Forward();
    double worst = 0.0;
    for (int bin = 0; bin < fft.BinCount(); ++bin) {
        std::complex<double> expected;
        if (bin == 0)
            expected += a * n;
        if (bin == k && k > 0)
            expected += (2 * k == n) ? std::complex<double>(b * n * std::cos(phase), 0.0)
                                     : std::polar(b * n / 2.0, phase);
        worst = std::max(worst, std::abs(fft.Output()[bin] - expected));
    }
    return worst;
}

} // namespace

class tst_RealFft : public QObject
{
    Q_OBJECT

private slots:
    void bins_data();
    void bins();
    void refusedLengths();
    void inputKept();
    void threads();
};

enum Made { Constructed, Taken, MadeAhead };

void tst_RealFft::bins_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("made");

    QTest::newRow("1") << 1 << 0 << int(Constructed);
    QTest::newRow("2, Nyquist") << 2 << 1 << int(Constructed);
    QTest::newRow("7, top bin") << 7 << 3 << int(Constructed);
    QTest::newRow("8") << 8 << 3 << int(Constructed);
    QTest::newRow("1000") << 1000 << 123 << int(Constructed);
    QTest::newRow("1024, Nyquist") << 1024 << 512 << int(Constructed);
    QTest::newRow("65536") << 65536 << 4321 << int(Constructed);
    // Lengths nothing made before: taken without being asked for ahead, and made ahead (the
    // object made ahead has been through one transform of zeros and keeps no trace of it).
    QTest::newRow("taken, 3001") << 3001 << 17 << int(Taken);
    QTest::newRow("made ahead, 4097") << 4097 << 2048 << int(MadeAhead);
    QTest::newRow("made ahead, 131072, Nyquist") << 131072 << 65536 << int(MadeAhead);
    QTest::newRow("made ahead twice, 4097") << 4097 << 5 << int(MadeAhead);
}

void tst_RealFft::bins()
{
    QFETCH(int, n);
    QFETCH(int, k);
    QFETCH(int, made);

    if (made == MadeAhead)
        CRealFft::PlanAhead(n);
    std::unique_ptr<CRealFft> fft = made == Constructed ? std::make_unique<CRealFft>(n) : CRealFft::Take(n);
    QVERIFY(fft && fft->IsValid());
    QCOMPARE(fft->Size(), n);
    QCOMPARE(fft->BinCount(), n / 2 + 1);
    const double deviation = Deviation(*fft, 0.75, k > 0 ? 2.0 : 0.0, k, 0.3);
    QVERIFY2(deviation <= 1e-9 * n, qPrintable(QString::number(deviation)));
}

void tst_RealFft::refusedLengths()
{
    for (int n : {0, -1, -4096}) {
        CRealFft fft(n);
        QVERIFY(!fft.IsValid());
        CRealFft::PlanAhead(n);
        const std::unique_ptr<CRealFft> taken = CRealFft::Take(n);
        QVERIFY(taken && !taken->IsValid());
    }
}

void tst_RealFft::inputKept()
{
    CRealFft fft(100);
    std::vector<double> samples(100);
    for (int i = 0; i < 100; ++i)
        fft.Input()[i] = samples[i] = std::sin(0.1 * i * i);
    fft.Forward();
    QVERIFY(std::equal(samples.begin(), samples.end(), fft.Input()));
}

void tst_RealFft::threads()
{
    // Each thread makes lengths nobody made before, interleaved with lengths every thread
    // shares, and a length all threads ask to be made ahead and then take at once; every
    // transform is checked.
    const int threadCount = 6;
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back(QThread::create([t, &failures, &go] {
            while (!go.load())
                QThread::yieldCurrentThread();
            for (int round = 0; round < 20; ++round) {
                const int lengths[] = {3000 + 37 * (round * threadCount + t), 512, 777};
                for (int n : lengths) {
                    CRealFft fft(n);
                    if (!fft.IsValid() || Deviation(fft, -1.5, 0.5, 5, 1.0) > 1e-9 * n)
                        failures.fetch_add(1);
                }
                const int ahead = 6000 + 11 * round;
                CRealFft::PlanAhead(ahead);
                const std::unique_ptr<CRealFft> taken = CRealFft::Take(ahead);
                if (!taken || !taken->IsValid() || taken->Size() != ahead
                    || Deviation(*taken, 0.25, 1.0, 7, -0.4) > 1e-9 * ahead)
                    failures.fetch_add(1);
            }
        }));
        threads.back()->start();
    }
    go.store(true);
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));
    QCOMPARE(failures.load(), 0);
}

QTEST_GUILESS_MAIN(tst_RealFft)
#include "tst_realfft.moc"
