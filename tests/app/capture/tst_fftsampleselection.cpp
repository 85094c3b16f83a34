// The choice of samples for an FFT analysis: the four interval modes, the closed interval, the
// refusals and the settings carried over.
#include "fftsampleselection.h"

#include <QTest>

namespace {

// X = 0, 1, ..., count − 1; Y = 10·X.
void Ramp(int count, QVector<double> &x, QVector<double> &y)
{
    // Emptied first, so the caller gets exactly count points whatever the vectors held before.
    x.clear();
    y.clear();
    for (int i = 0; i < count; ++i) {
        x.append(i);
        y.append(10.0 * i);
    }
}

} // namespace

// Qt Test runs interval() once for each row of interval_data(), pairing them by the _data suffix.
// settings() runs once and checks what is copied from the choice into the parameters.
class tst_FftSampleSelection : public QObject
{
    Q_OBJECT

private slots:
    void interval_data();
    void interval();
    void settings();
};

// The values of a row must follow the order and types of the columns, since interval() fetches
// them by name and type. Each row is registered twice, with X not declared rising and declared
// rising, and both must choose the same samples.
void tst_FftSampleSelection::interval_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("lower");  // of the range the mode reads
    QTest::addColumn<double>("upper");
    QTest::addColumn<bool>("viewValid");
    QTest::addColumn<double>("firstX"); // of the samples chosen
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("rising");   // the caller says X rises: the same samples, by bisection

    // An empty message marks a row that must succeed; interval() derives the expected return value
    // from it.
    const QString none;
    for (const bool rising : {false, true}) {
        // The suffix keeps the names of the two passes distinct. newRow copies the name, so the
        // temporary string behind qPrintable may end with the return statement.
        const auto newRow = [rising](const char *name) -> QTestData & {
            return QTest::newRow(rising ? qPrintable(QStringLiteral("%1, X rising").arg(QLatin1String(name))) : name);
        };
        newRow("all") << 20 << int(FFT_INTERVAL_ALL) << 5.0 << 9.0 << true << 0.0 << 20 << none << rising;
        newRow("unknown mode: all") << 20 << 9 << 5.0 << 9.0 << true << 0.0 << 20 << none << rising;
        // The ends lie off and on a sample: 2.5 to 12 takes X = 3 to 12, ten samples.
        newRow("source view") << 20 << int(FFT_INTERVAL_SOURCE_VIEW) << 2.5 << 12.0 << true << 3.0 << 10 << none << rising;
        newRow("source view not reported") << 20 << int(FFT_INTERVAL_SOURCE_VIEW) << 2.0 << 12.0 << false << 0.0 << 0
                                                  << QStringLiteral("源曲线当前视野不可用") << rising;
        newRow("source view empty") << 20 << int(FFT_INTERVAL_SOURCE_VIEW) << 12.0 << 12.0 << true << 0.0 << 0
                                           << QStringLiteral("源曲线当前视野不可用") << rising;
        // Both ends count: 4 to 11 is eight samples, exactly the minimum. Dropping either end
        // would leave seven and a refusal.
        newRow("range, ends included") << 20 << int(FFT_INTERVAL_RANGE) << 4.0 << 11.0 << false << 4.0 << 8 << none << rising;
        newRow("range beyond the data") << 20 << int(FFT_INTERVAL_RANGE) << -100.0 << 100.0 << false << 0.0 << 20 << none << rising;
        newRow("range reversed") << 20 << int(FFT_INTERVAL_RANGE) << 11.0 << 4.0 << false << 0.0 << 0
                                        << QStringLiteral("分析区间起止X无效") << rising;
        // X = 4 is a sample, yet a range without width is refused as invalid and not as too short.
        newRow("range of one point") << 20 << int(FFT_INTERVAL_RANGE) << 4.0 << 4.0 << false << 0.0 << 0
                                            << QStringLiteral("分析区间起止X无效") << rising;
        // 4 to 10.5 takes X = 4 to 10, one short of eight. The message is about the interval,
        // unlike the last row, where the curve itself is too short.
        newRow("range with 7 samples") << 20 << int(FFT_INTERVAL_RANGE) << 4.0 << 10.5 << false << 0.0 << 0
                                              << QStringLiteral("当前分析区间内采样点不足8个") << rising;
        newRow("time plot view") << 20 << int(FFT_INTERVAL_TIME_VIEW) << 10.0 << 19.0 << false << 10.0 << 10 << none << rising;
        newRow("7 samples in the curve") << 7 << int(FFT_INTERVAL_ALL) << 0.0 << 0.0 << false << 0.0 << 0
                                                << QStringLiteral("FFT分析至少需要8个采样点") << rising;
    }
}

void tst_FftSampleSelection::interval()
{
    QFETCH(int, count);
    QFETCH(int, mode);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(bool, viewValid);
    QFETCH(double, firstX);
    QFETCH(int, chosen);
    QFETCH(QString, message);
    QFETCH(bool, rising);

    QVector<double> x;
    QVector<double> y;
    Ramp(count, x, y);
    // Each mode reads its own range; the others hold decoys.
    FftSampleChoice choice;
    choice.intervalMode = mode;
    choice.xRising = rising;
    // No X from Ramp lies between −1000 and −999, so a mode reading another's range would find no
    // samples. For the "all" rows and the unknown mode 9, all three pairs stay decoys.
    choice.startX = choice.sourceViewLower = choice.timeViewLower = -1000.0;
    choice.endX = choice.sourceViewUpper = choice.timeViewUpper = -999.0;
    switch (mode) {
    case FFT_INTERVAL_SOURCE_VIEW:
        choice.sourceViewLower = lower;
        choice.sourceViewUpper = upper;
        choice.sourceViewValid = viewValid;
        break;
    case FFT_INTERVAL_RANGE:
        choice.startX = lower;
        choice.endX = upper;
        break;
    case FFT_INTERVAL_TIME_VIEW:
        choice.timeViewLower = lower;
        choice.timeViewUpper = upper;
        break;
    }

    FftParams params;
    // Three old points show that a successful call replaces the samples: appending would make the
    // sizes below too large by three.
    params.x = {1, 2, 3};
    QString error;
    QCOMPARE(SelectFftSamples(x, y, choice, params, error), message.isEmpty());
    QCOMPARE(error, message);
    if (!message.isEmpty())
        return;
    QCOMPARE(params.x.size(), chosen);
    QCOMPARE(params.y.size(), chosen);
    for (int i = 0; i < chosen; ++i) {
        QCOMPARE(params.x[i], firstX + i);
        QCOMPARE(params.y[i], 10.0 * (firstX + i));
    }
}

void tst_FftSampleSelection::settings()
{
    QVector<double> x;
    QVector<double> y;
    Ramp(12, x, y);
    y.removeLast(); // the shorter of the two counts bounds the walk

    FftSampleChoice choice;
    choice.removeDc = false;
    choice.windowType = FFT_WINDOW_FLAT_TOP;
    choice.fftSize = 4096;
    choice.manualSampleRate = 250.0;
    FftParams params;
    QString error;

    choice.sampleRateMode = FFT_RATE_AUTO;
    QVERIFY(SelectFftSamples(x, y, choice, params, error));
    QCOMPARE(params.x.size(), 11);
    QCOMPARE(params.removeDc, false);
    QCOMPARE(params.windowType, int(FFT_WINDOW_FLAT_TOP));
    QCOMPARE(params.fftSize, 4096);
    // In automatic mode the 250 of the choice must not come through; a manual rate of 0 makes
    // ComputeSpectrum estimate the rate from X.
    QCOMPARE(params.manualSampleRate, 0.0);
    QCOMPARE(params.peakCount, 10);

    // Run again into the same params: still 11 samples, not 22, and now the manual rate is carried
    // over.
    choice.sampleRateMode = FFT_RATE_MANUAL;
    QVERIFY(SelectFftSamples(x, y, choice, params, error));
    QCOMPARE(params.manualSampleRate, 250.0);
    QCOMPARE(params.x.size(), 11);
}

QTEST_GUILESS_MAIN(tst_FftSampleSelection)
#include "tst_fftsampleselection.moc"
