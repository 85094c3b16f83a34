// The recorder in the real main window against the test firmware in QEMU (the QEMU demo
// project's link: the probe link on QEMU's GDB stub): each channel comes back as the values
// its variable held, in the variable's own type (unsigned, signed, float, double, 8 bytes),
// checked against the firmware's formulas at the counter recorded beside them; and the trigger
// fires where the condition's variable, compared in its own width and sign, crossed the
// threshold.
#include "demoproject.h"
#include "firmwarefixture.h"
#include "formtype.h"
#include "frmrecorder.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "plotmarkers.h"
#include "recorderparam.h"
#include "recplotkit.h"
#include "traymessagedlg.h"
#include "varhandle.h"

#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

const QString kRecorderTitle = QStringLiteral("Recorder0");
const QString kCnt32 = QStringLiteral("g_cnt32");
constexpr int kDepth = 200; // samples the firmware keeps per channel
constexpr int kChannelBase = 2; // up buffers 0 and 1 carry the console and dynamic RTT

// What a variable of the firmware holds at millisecond t (tools/firmware/demovars.h), and how
// close a recorded value must come to it.
double Held(const QString &name, quint32 t, double &tolerance)
{
    constexpr double kPi = 3.14159265358979323846;
    const double sine = std::sin(2 * kPi * double(t % 1000u) / 1000.0);
    tolerance = 0;
    if (name == QLatin1String("g_cnt32"))
        return t;
    if (name == QLatin1String("g_cnt8"))
        return t & 0xFFu;
    if (name == QLatin1String("g_cnt64"))
        return double(0x500000000ull + t);
    if (name == QLatin1String("g_scnt8"))
        return qint8(quint8(0u - t));
    if (name == QLatin1String("g_scnt16"))
        return qint16(quint16(0u - t));
    if (name == QLatin1String("g_sineF32")) {
        tolerance = 1e-6;
        return double(float(sine));
    }
    if (name == QLatin1String("g_sineF64")) {
        tolerance = 1e-9;
        return sine;
    }
    return std::nan("");
}

bool Crosses(int oper, double thres, double prev, double cur)
{
    if (oper == CROSS_UP)
        return prev < thres && cur >= thres;
    return prev > thres && cur <= thres;
}

} // namespace

class tst_RecorderQemu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void recordingInTheVariablesTypes_data();
    void recordingInTheVariablesTypes();

private:
    MainWindow *window() const { return m_fixture->window(); }

    CFirmwareFixture m_fw;
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void tst_RecorderQemu::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    TrayMessageDlg::SetDuration(60000);
    m_fw.m_qemu.EnableGdbStub(true);
    FIRMWARE_BOOT_OR_SKIP(m_fw);
    QVERIFY(m_dir.isValid());

    m_fixture = std::make_unique<MainWindowFixture>();
    const QString project = m_dir.filePath(QStringLiteral("demo-qemu.orvane"));
    QString error;
    QVERIFY2(MakeQemuDemoProject(CQemuTarget::DefaultFirmwareElf(), m_fw.m_qemu.GdbPort(), project,
                                 m_fixture->settingsFile(), error),
             qPrintable(error));
    QVERIFY2(window()->LoadProj(project, &error), qPrintable(error));
    QVERIFY(window()->DoConnect());
}

void tst_RecorderQemu::cleanupTestCase()
{
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
}

void tst_RecorderQemu::recordingInTheVariablesTypes_data()
{
    QTest::addColumn<QStringList>("channels"); // from buffer kChannelBase on
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("oper");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<int>("postNum");

    // No channel records the condition's byte, whose neighbours in memory are another counter.
    QTest::newRow("float and double, on an unsigned byte")
        << QStringList{kCnt32, QStringLiteral("g_sineF32"), QStringLiteral("g_sineF64")}
        << QStringLiteral("g_cnt8") << int(CROSS_UP) << 100.0 << 50;
    QTest::newRow("signed, on a signed byte falling")
        << QStringList{kCnt32, QStringLiteral("g_scnt16"), QStringLiteral("g_scnt8")}
        << QStringLiteral("g_scnt8") << int(CROSS_DOWN) << -100.0 << 30;
    QTest::newRow("eight bytes, on a float")
        << QStringList{kCnt32, QStringLiteral("g_sineF32"), QStringLiteral("g_cnt64")}
        << QStringLiteral("g_sineF32") << int(CROSS_UP) << 0.5 << 120;
}

void tst_RecorderQemu::recordingInTheVariablesTypes()
{
    QFETCH(QStringList, channels);
    QFETCH(QString, condition);
    QFETCH(int, oper);
    QFETCH(double, threshold);
    QFETCH(int, postNum);

    auto *recorder = qobject_cast<FrmRecorder *>(window()->FindForm(FORM_RECORDER, kRecorderTitle));
    QVERIFY(recorder);
    QPushButton *button = recorder->findChild<QPushButton *>(QStringLiteral("btnStart"));
    // A recording an earlier row left waiting is stopped (and the recorder reset) first.
    if (recorder->IsRunning())
        button->click();
    VarHandle *engine = VarHandle::instance();
    RecorderParam param;
    TriggerCondition cond;
    cond.name = condition;
    cond.addr = engine->GetVarAddr(condition);
    cond.oper = oper;
    cond.thres = threshold;
    param.conds << cond;
    for (int i = 0; i < channels.size(); ++i) {
        RecorderChannel channel;
        channel.channel = kChannelBase + i;
        channel.name = channels.at(i);
        QVERIFY(engine->GetVarAddrLen(channel.name, channel.addr, channel.width));
        param.channels << channel;
    }
    param.timeBase = 1;
    param.postNum = postNum;
    recorder->SetRecorderConditions(param);

    button->click();
    QVERIFY(recorder->IsRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->IsRunning(), CFirmwareFixture::WAIT_MS);
    QCOMPARE(recorder->StatusText(), QStringLiteral("等待启动"));

    RecPlotKit *plot = recorder->GetPlot();
    CPlotGraph *counter = plot->FindGraph(kCnt32);
    QVERIFY(counter);
    QCOMPARE(counter->PointCount(), kDepth);
    for (const QString &name : channels) {
        CPlotGraph *graph = plot->FindGraph(name);
        QVERIFY2(graph && graph->PointCount() == kDepth, qPrintable(name));
        for (int i = 0; i < kDepth; ++i) {
            const quint32 t = quint32(counter->ValueAt(i));
            double tolerance = 0;
            const double held = Held(name, t, tolerance);
            QVERIFY2(std::abs(graph->ValueAt(i) - held) <= tolerance,
                     qPrintable(QStringLiteral("%1 at t = %2: %3, the firmware held %4")
                                    .arg(name).arg(t).arg(graph->ValueAt(i), 0, 'g', 17).arg(held, 0, 'g', 17)));
        }
    }

    // The trigger sample stands postNum samples before the last: the condition's variable
    // crossed the threshold there, read as the firmware holds it.
    const int at = kDepth - 1 - postNum;
    QCOMPARE(MarkerLineKeys(plot), QList<double>{double(at)});
    double tolerance = 0;
    const double before = Held(condition, quint32(counter->ValueAt(at - 1)), tolerance);
    const double now = Held(condition, quint32(counter->ValueAt(at)), tolerance);
    QVERIFY2(Crosses(oper, threshold, before, now),
             qPrintable(QStringLiteral("%1 went from %2 to %3").arg(condition).arg(before).arg(now)));
}

QTEST_MAIN(tst_RecorderQemu)
#include "tst_recorderqemu.moc"
