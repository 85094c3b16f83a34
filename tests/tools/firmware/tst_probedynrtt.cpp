// Dynamic RTT on the test firmware in QEMU, as an AI agent starts it: the real main window with
// the firmware's debug information, connected over the J-Link link through either probe back
// end, driven over MCP. The GDB remote back end talks to QEMU's GDB stub, which halts the core
// for each access; the OpenOCD back end talks to a Tcl server that reaches the firmware's
// memory while it runs, over its packet agent, as OpenOCD reaches a chip. Each start must bring
// the firmware to RUNNING and its stream must decode into the values the firmware sampled; a
// new configuration after a stop too. The control block is checked past the program, over a
// Tcl connection of the test's own.
#include "firmwarefixture.h"

#include "apppaths.h"
#include "dynrttblock.h"
#include "formtype.h"
#include "frmvarmap.h"
#include "frmvarset.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "mcpscope.h"
#include "mcptoolclient.h"
#include "mywidget.h"
#include "openocdprobe.h"
#include "pubactions.h"
#include "scriptedopenocd.h"
#include "varhandle.h"
#include "varitem.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <memory>

#include <csignal>
#include <sys/types.h>

namespace {

const QString kUnmapped = QStringLiteral("t_unmapped");
const QString kGdb = QStringLiteral("gdb");
const QString kOpenOcd = QStringLiteral("openocd");

double SineAt(quint32 t)
{
    return std::sin(2.0 * M_PI * double(t % 1000) / 1000.0);
}

// The raw values of one variable's points in a "read-dynamic-rtt-history" answer; empty when
// the answer has no such variable.
QList<double> HistoryValues(const QJsonObject &response, const QString &name)
{
    const QStringList texts = McpToolClient::Texts(response);
    for (int i = 1; i < texts.size(); ++i) {
        const QJsonObject variable = QJsonDocument::fromJson(texts.at(i).toUtf8()).object();
        if (variable.value(QStringLiteral("name")).toString() != name)
            continue;
        QList<double> values;
        for (const QJsonValue &point : variable.value(QStringLiteral("history")).toArray())
            values << point.toObject().value(QStringLiteral("rawValue")).toDouble();
        return values;
    }
    return {};
}

} // namespace

class tst_ProbeDynamicRtt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startStreams_data();
    void startStreams();
    void refusedConfigurationFails_data();
    void refusedConfigurationFails();
    void stopLeavesTheBlockWithoutError();
    void frozenTargetIsNamed();

private:
    MainWindow *window() const { return m_fixture->window(); }
    // Connects the main window through the back end, reconnecting when it used the other one.
    bool UseBackend(const QString &backend);

    CFirmwareFixture m_fw;
    // The firmware's memory over its packet agent, for the OpenOCD back end and the test.
    CScriptedOpenOcd m_tcl;
    std::unique_ptr<CAgentClient> m_tclAgent; // lives in the Tcl server's thread
    std::unique_ptr<COpenOcdProbe> m_memory;
    QString m_backend;
    std::unique_ptr<MainWindowFixture> m_fixture;
    McpToolClient m_client;
};

void tst_ProbeDynamicRtt::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    m_fw.m_qemu.EnableGdbStub(true);
    FIRMWARE_BOOT_OR_SKIP(m_fw);

    // The agent's one connection goes to the Tcl server.
    m_fw.m_agent.Close();
    const quint16 uart = m_fw.m_qemu.Port();
    const auto agent = [this, uart]() -> CAgentClient * {
        if (!m_tclAgent) {
            m_tclAgent = std::make_unique<CAgentClient>();
            QString error;
            if (!m_tclAgent->Connect(uart, error))
                qWarning() << "agent:" << error;
        }
        return m_tclAgent->IsConnected() ? m_tclAgent.get() : nullptr;
    };
    m_tcl.ServeMemory(
        [agent](quint32 addr, int size, QByteArray &out) {
            QString error;
            CAgentClient *client = agent();
            return client && client->Read(addr, size, out, error);
        },
        [agent](quint32 addr, const QByteArray &bytes) {
            QString error;
            CAgentClient *client = agent();
            return client && client->Write(addr, bytes, error);
        });
    QString error;
    QVERIFY2(m_tcl.Start(error), qPrintable(error));
    m_memory = std::make_unique<COpenOcdProbe>(QStringLiteral("127.0.0.1"), m_tcl.Port());
    QVERIFY2(m_memory->Open(0, 0, error) && m_memory->Connect(4000000, error), qPrintable(error));

    m_fixture = std::make_unique<MainWindowFixture>();
    g_globalParams = GlobalParams();
    g_globalParams.linkType = LINK_JLINK;
    window()->GetFrmVarMap()->slotMapFileSelected(CQemuTarget::DefaultFirmwareElf(), false, true);
    // A user-defined variable where the emulated board has no memory.
    VarItemInfo unmapped;
    unmapped.name = kUnmapped;
    unmapped.addr = QStringLiteral("30000000");
    unmapped.size = QStringLiteral("4");
    unmapped.type = QStringLiteral("uint32_t");
    window()->GetFrmVarSet()->AddVarItem(unmapped);
    VarHandle::instance()->ReloadVars();
    QVERIFY(VarHandle::instance()->FindVar(QStringLiteral("g_vytRttScope")));

    // The RTT data window is open, as the user opens it before an agent streams through it.
    window()->RaiseWindow(FORM_RTT_DATA, QString());
    MyWidget *rtt = window()->FindForm(FORM_RTT_DATA, QString());
    QVERIFY(rtt && rtt->IsDockVisible());

    QVERIFY(window()->GetMcpScope().Start(0));
    QVERIFY(m_client.Open(window()->GetMcpScope().ServerPort()));
}

void tst_ProbeDynamicRtt::cleanupTestCase()
{
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
    VarHandle::instance()->ReloadVars();
    m_memory.reset();
    m_tcl.quit();
    m_tcl.wait();
    m_tclAgent.reset();
}

bool tst_ProbeDynamicRtt::UseBackend(const QString &backend)
{
    if (m_backend == backend && window()->IsConnected())
        return true;
    if (window()->IsConnected())
        window()->DoDisConnect();
    const quint16 port = backend == kGdb ? m_fw.m_qemu.GdbPort() : m_tcl.Port();
    CPubActions settings(false);
    settings.WriteString(QStringLiteral("PROBE"), QStringLiteral("BACKEND"), backend, GetIniFile());
    settings.WriteString(QStringLiteral("PROBE"), QStringLiteral("PORT"), QString::number(port), GetIniFile());
    m_backend = backend;
    if (!window()->DoConnect()) {
        qWarning().noquote() << m_fw.m_qemu.Log();
        return false;
    }
    MyWidget *rtt = window()->FindForm(FORM_RTT_DATA, QString());
    return rtt && rtt->IsActive() && window()->GetDebugLibType() == 2;
}

void tst_ProbeDynamicRtt::startStreams_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("sampleDiv");
    QTest::addColumn<int>("crcMode");
    // In this order: each second start changes a configuration the firmware has taken before.
    for (const QString &backend : {kGdb, kOpenOcd}) {
        QTest::addRow("%s, first start, framed", qPrintable(backend)) << backend << QStringLiteral("g_sineF32") << 5 << 1;
        QTest::addRow("%s, another configuration after a stop, bare", qPrintable(backend))
            << backend << QStringLiteral("g_scnt16") << 2 << 0;
    }
}

void tst_ProbeDynamicRtt::startStreams()
{
    QFETCH(QString, backend);
    QFETCH(QString, second);
    QFETCH(int, sampleDiv);
    QFETCH(int, crcMode);
    const QString counter = QStringLiteral("g_cnt32");
    QVERIFY(UseBackend(backend));

    QCOMPARE(McpToolClient::Text(m_client.Call(QStringLiteral("stop-dynamic-rtt"))), QStringLiteral("动态RTT已停止"));
    const QJsonObject started = m_client.Call(
        QStringLiteral("start-dynamic-rtt"),
        Args({{"names", QJsonArray{counter, second}}, {"sampleDiv", sampleDiv}, {"crcMode", crcMode}}));
    QVERIFY2(!started.contains(QStringLiteral("error")), qPrintable(McpToolClient::ErrorText(started)));
    const QJsonObject answer = McpToolClient::Object(started);
    QCOMPARE(answer.value(QStringLiteral("mcuRunning")).toBool(), true);
    QCOMPARE(answer.value(QStringLiteral("crcMode")).toInt(), crcMode);
    const QJsonObject status = McpToolClient::Object(m_client.Call(QStringLiteral("get-dynamic-rtt-status")));
    QCOMPARE(status.value(QStringLiteral("mcuRunning")).toBool(), true);

    // The firmware took the configuration: state RUNNING, with the two items.
    QByteArray block(DynRttLayout::BLOCK_SIZE, '\0');
    QVERIFY2(m_memory->ReadMem(m_fw.Addr(QStringLiteral("g_vytRttScope")), block.size(),
                               reinterpret_cast<quint8 *>(block.data())),
             qPrintable(m_memory->LastError()));
    QCOMPARE(int(quint8(block.at(DynRttLayout::OFF_STATE))), int(DynRttLayout::STATE_RUNNING));
    QCOMPARE(int(block.at(DynRttLayout::OFF_ITEM_COUNT)), 2);
    QCOMPARE(int(block.at(DynRttLayout::OFF_SAMPLE_DIV)), sampleDiv);

    // The stream decodes into what the firmware sampled together: its millisecond counter
    // every sampleDiv-th tick, and the second variable at that tick.
    QList<double> t;
    QList<double> values;
    const auto enough = [&] {
        const QJsonObject history =
            m_client.Call(QStringLiteral("read-dynamic-rtt-history"), Args({{"n", 5000}}));
        t = HistoryValues(history, counter);
        values = HistoryValues(history, second);
        return t.size() >= 50;
    };
    QTRY_VERIFY_WITH_TIMEOUT(enough(), CFirmwareFixture::WAIT_MS);
    QCOMPARE(values.size(), t.size());
    for (int i = 0; i < t.size(); ++i) {
        const quint32 ms = quint32(t.at(i));
        const QString at = QStringLiteral("t=%1").arg(ms);
        if (second == QLatin1String("g_sineF32"))
            QVERIFY2(std::fabs(values.at(i) - SineAt(ms)) < 1e-6, qPrintable(at));
        else
            QVERIFY2(values.at(i) == double(qint16(quint16(0u - ms))), qPrintable(at));
        if (i > 0) {
            const quint32 step = ms - quint32(t.at(i - 1));
            QVERIFY2(step > 0 && step % quint32(sampleDiv) == 0, qPrintable(at));
        }
    }
}

// The firmware refuses an item it cannot read: the start fails with the firmware's reason.
void tst_ProbeDynamicRtt::refusedConfigurationFails_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("gdb") << kGdb;
    QTest::newRow("openocd") << kOpenOcd;
}

void tst_ProbeDynamicRtt::refusedConfigurationFails()
{
    QFETCH(QString, backend);
    QVERIFY(UseBackend(backend));
    const QJsonObject started =
        m_client.Call(QStringLiteral("start-dynamic-rtt"), Args({{"names", QJsonArray{kUnmapped}}}));
    QCOMPARE(McpToolClient::ErrorCode(started), -32603);
    QCOMPARE(McpToolClient::ErrorText(started),
             QStringLiteral("动态RTT启动失败: MCU进入ERROR状态，配置校验失败 — 变量地址为0(ERR_ITEM_ADDR)。配置信息已保存"));
    const QJsonObject status = McpToolClient::Object(m_client.Call(QStringLiteral("get-dynamic-rtt-status")));
    QCOMPARE(status.value(QStringLiteral("mcuRunning")).toBool(), false);
}

// stop-dynamic-rtt ends the stream as the block defines it: state as the host writes it and the
// apply flag down, the items kept; before, it applied an empty configuration, which the
// firmware refused and left the block in its error state.
void tst_ProbeDynamicRtt::stopLeavesTheBlockWithoutError()
{
    QVERIFY(UseBackend(kGdb));
    const QJsonObject started =
        m_client.Call(QStringLiteral("start-dynamic-rtt"), Args({{"names", QJsonArray{"g_cnt32"}}}));
    QVERIFY2(!started.contains(QStringLiteral("error")), qPrintable(McpToolClient::ErrorText(started)));
    QCOMPARE(McpToolClient::Text(m_client.Call(QStringLiteral("stop-dynamic-rtt"))), QStringLiteral("动态RTT已停止"));
    QByteArray block(DynRttLayout::BLOCK_SIZE, '\0');
    QVERIFY2(m_memory->ReadMem(m_fw.Addr(QStringLiteral("g_vytRttScope")), block.size(),
                               reinterpret_cast<quint8 *>(block.data())),
             qPrintable(m_memory->LastError()));
    QCOMPARE(int(quint8(block.at(DynRttLayout::OFF_STATE))), int(DynRttLayout::STATE_HOST));
    QCOMPARE(int(block.at(DynRttLayout::OFF_APPLY)), 0);
    QCOMPARE(int(block.at(DynRttLayout::OFF_ITEM_COUNT)), 1);
    const QJsonObject status = McpToolClient::Object(m_client.Call(QStringLiteral("get-dynamic-rtt-status")));
    QCOMPARE(status.value(QStringLiteral("mcuRunning")).toBool(), false);
    QCOMPARE(status.value(QStringLiteral("dynamicRttEnabled")).toBool(), false);
    // A start after the stop streams again.
    const QJsonObject again =
        m_client.Call(QStringLiteral("start-dynamic-rtt"), Args({{"names", QJsonArray{"g_cnt32"}}}));
    QVERIFY2(!again.contains(QStringLiteral("error")), qPrintable(McpToolClient::ErrorText(again)));
    QCOMPARE(McpToolClient::Object(again).value(QStringLiteral("mcuRunning")).toBool(), true);
    QCOMPARE(McpToolClient::Text(m_client.Call(QStringLiteral("stop-dynamic-rtt"))), QStringLiteral("动态RTT已停止"));
}

// The emulator stopped by a signal: start-dynamic-rtt says the target did not answer (the
// firmware has the block), and the connection status never says connected without a link.
void tst_ProbeDynamicRtt::frozenTargetIsNamed()
{
    QVERIFY(UseBackend(kGdb));
    const qint64 pid = m_fw.m_qemu.ProcessId();
    QVERIFY(pid > 0);
    struct Thaw
    {
        qint64 pid;
        ~Thaw() { ::kill(pid_t(pid), SIGCONT); }
    } thaw{pid};
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    const QJsonObject started =
        m_client.Call(QStringLiteral("start-dynamic-rtt"), Args({{"names", QJsonArray{"g_cnt32"}}}));
    const QString text = McpToolClient::ErrorText(started);
    QVERIFY2(text.startsWith(QStringLiteral("目标无应答")), qPrintable(text));
    const QJsonObject status = McpToolClient::Object(m_client.Call(QStringLiteral("get-connection-status")));
    QCOMPARE(status.value(QStringLiteral("connected")).toBool(), !status.value(QStringLiteral("linkDesc")).toString().isEmpty());
}

QTEST_MAIN(tst_ProbeDynamicRtt)
#include "tst_probedynrtt.moc"
