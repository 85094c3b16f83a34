// A target that misbehaves behind the real main window: a proxy between the TCP-client link and
// the simulated target program answers garbage, stalls after half a frame, closes mid-frame,
// claims an oversized length, floods the link, breaks the check byte or the sequence number.
// The window shows the link dropped (status bar, tray tip, get-connection-status, all agreeing
// with the connected flag; how soon is the goal of build/bin/linkdrop_bench), no reader is
// given a value as the target's any more, and start-connect brings it back. Agents polling over
// MCP meanwhile never hold the GUI thread waiting for the failing link. A variable whose own
// reads fail on a live link is answered with its age and a stale mark; the value window greys
// what is stale, every value once the link is down, and clears the mark with the next fresh
// sample.
#include "accessarbiter.h"
#include "faultproxy.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "guistallprobe.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "linktype.h"
#include "loopbackpeers.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "mcpscope.h"
#include "mcpsettings.h"
#include "mcptoolclient.h"
#include "pollingagent.h"
#include "cflowrunner.h"
#include "qcustomevent.h"
#include "rwworker.h"
#include "sampleitem.h"
#include "simfirmware.h"
#include "simsymbols.h"
#include "simtargetrunner.h"
#include "traymessagedlg.h"
#include "treevarview.h"
#include "varhandle.h"
#include "varviewcolumn.h"

#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardItemModel>
#include <QScopeGuard>
#include <QTest>
#include <QTextBrowser>

#include <atomic>
#include <memory>

namespace {

const QString kCounter = QStringLiteral("g_counter");
const QString kGain = QStringLiteral("g_gain");
constexpr int kCounterMs = 100;
constexpr int kGainMs = 200;
constexpr int kWaitMs = 15000;
// The longest the GUI thread may sleep while its own work is due. Waiting at the gate for the
// failing transfers held it about 800 ms at a time; what is left is the odd short lock and, on
// a loaded machine, the timer thread's way out when the link is dropped.
constexpr int kHeldMs = 400;

QString TipText()
{
    TrayMessageDlg *tip = TrayMessageDlg::Current();
    return tip ? tip->Title() + QLatin1Char('|') + tip->Text() : QString();
}

QJsonObject FirstObject(const QJsonObject &response)
{
    const QJsonArray content = response.value(QStringLiteral("result")).toObject().value(QStringLiteral("content")).toArray();
    return QJsonDocument::fromJson(content.first().toObject().value(QStringLiteral("text")).toString().toUtf8()).object();
}

int ErrorCode(const QJsonObject &response)
{
    return response.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
}

} // namespace

class tst_LinkFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void faultIsShownAndStartConnectRecovers_data();
    void faultIsShownAndStartConnectRecovers();
    void agentsReadingAndWritingDoNotHoldTheGuiThread_data();
    void agentsReadingAndWritingDoNotHoldTheGuiThread();
    void valueNoLongerReadIsAnsweredAsStale();
    void afterADisconnectNoValueIsServed();
    void failureNoticeOfAnEarlierConnectionLeavesTheNextOneUp();

private:
    MainWindow *window() const { return m_fixture->window(); }
    QJsonObject Tool(const QString &name, const QJsonObject &arguments = QJsonObject());
    // read-var's value object (empty on an error answer).
    QJsonObject ReadVar(const QString &name) { return FirstObject(Tool(QStringLiteral("read-var"), {{QStringLiteral("name"), name}})); }
    bool Fresh(const QString &name);
    QString ConsoleReadVar(const QString &name, bool *failed = nullptr);
    void ConnectAndWaitFresh();
    // Whether the value window paints the value of its row (0 g_counter, 1 g_gain) as stale.
    bool Greyed(int row) const;
    // The status bar, the link description get-connection-status reports and the connected
    // flag tell the same.
    void CheckStateAgrees(bool connected);

    std::unique_ptr<CSimTargetRunner> m_target;
    std::unique_ptr<CFaultProxy> m_proxy;
    std::unique_ptr<MainWindowFixture> m_fixture;
    FrmVarView *m_view = nullptr;
    int m_callId = 0;
};

void tst_LinkFaults::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    TrayMessageDlg::SetDuration(60000);
    m_target = std::make_unique<CSimTargetRunner>();
    QString error;
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
    m_proxy = std::make_unique<CFaultProxy>();
    QVERIFY2(m_proxy->Start(QStringLiteral("127.0.0.1"), m_target->Port(), error), qPrintable(error));
}

void tst_LinkFaults::init()
{
    m_proxy->SetFault(CFaultProxy::PASS);
    g_globalParams = GlobalParams();
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(m_proxy->Port());
    m_fixture = std::make_unique<MainWindowFixture>();
    AddSimSymbols(window());
    window()->CreateDock(FORM_VALUE, QStringLiteral("数值1"), Qt::RightDockWidgetArea, -1);
    m_view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, QStringLiteral("数值1")));
    QVERIFY(m_view);
    m_view->AddVars({kCounter, kGain});
    QStandardItemModel *model = m_view->Tree()->Model();
    QCOMPARE(model->rowCount(), 2);
    model->item(0, VIEW_COL_INTERVAL)->setText(QString::number(kCounterMs));
    model->item(1, VIEW_COL_INTERVAL)->setText(QString::number(kGainMs));
}

void tst_LinkFaults::cleanup()
{
    m_proxy->SetFault(CFaultProxy::PASS);
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
    VarHandle::instance()->ReloadVars();
    AccessArbiter::instance().ReleaseReservations(~0u);
    AccessArbiter::instance().ClearStopping();
}

QJsonObject tst_LinkFaults::Tool(const QString &name, const QJsonObject &arguments)
{
    return window()->GetMcpScope().onToolCall(QStringLiteral("call-%1").arg(++m_callId), name, arguments, false);
}

bool tst_LinkFaults::Fresh(const QString &name)
{
    const QJsonObject value = ReadVar(name);
    return !value.isEmpty() && !value.contains(QStringLiteral("stale"));
}

QString tst_LinkFaults::ConsoleReadVar(const QString &name, bool *failed)
{
    QString message;
    const bool ok = window()->GetFrmCmd()->ExecuteLine(QStringLiteral("read-var ") + name, message);
    if (failed)
        *failed = !ok;
    return message;
}

void tst_LinkFaults::ConnectAndWaitFresh()
{
    QVERIFY(window()->DoConnect());
    // Values the cyclic reads brought (before them read-var reads the target directly).
    QStandardItemModel *model = m_view->Tree()->Model();
    QTRY_VERIFY_WITH_TIMEOUT(!model->item(0, VIEW_COL_VALUE)->text().isEmpty()
                                 && !model->item(1, VIEW_COL_VALUE)->text().isEmpty(),
                             kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(Fresh(kCounter) && Fresh(kGain), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!Greyed(0) && !Greyed(1), kWaitMs);
    CheckStateAgrees(true);
}

bool tst_LinkFaults::Greyed(int row) const
{
    const QStandardItem *cell = m_view->Tree()->Model()->item(row, VIEW_COL_VALUE);
    return cell && cell->foreground().color() == CSampleItem::StaleColor();
}

void tst_LinkFaults::CheckStateAgrees(bool connected)
{
    QCOMPARE(window()->IsConnected(), connected);
    const QJsonObject status = FirstObject(Tool(QStringLiteral("get-connection-status")));
    QCOMPARE(status.value(QStringLiteral("connected")).toBool(), connected);
    const QString linkDesc = status.value(QStringLiteral("linkDesc")).toString();
    const QString shown = window()->StatusText();
    const QString connectedWord = QCoreApplication::translate("LinkState", "已连接");
    QVERIFY2(shown.contains(connectedWord) == connected, qPrintable(shown));
    if (connected) {
        QVERIFY2(shown.startsWith(linkDesc) && linkDesc.contains(connectedWord), qPrintable(linkDesc + " | " + shown));
        QCOMPARE(window()->findChild<QAction *>(QStringLiteral("actionconnect"))->text(), MainWindow::tr("关闭连接"));
    } else {
        QCOMPARE(linkDesc, QString());
        QCOMPARE(window()->findChild<QAction *>(QStringLiteral("actionconnect"))->text(), MainWindow::tr("启动连接"));
    }
}

void tst_LinkFaults::faultIsShownAndStartConnectRecovers_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("repeats"); // the fault meets every reply, so the link tries again
    QTest::newRow("garbage replies") << int(CFaultProxy::GARBAGE) << true;
    QTest::newRow("stall after half a frame") << int(CFaultProxy::STALL_HALF) << false;
    QTest::newRow("close mid-frame") << int(CFaultProxy::CLOSE_MID_FRAME) << false;
    QTest::newRow("oversized length") << int(CFaultProxy::OVERSIZED) << true;
    QTest::newRow("flood of bytes") << int(CFaultProxy::FLOOD) << true;
    QTest::newRow("bad checksum") << int(CFaultProxy::BAD_CHECKSUM) << true;
    QTest::newRow("wrong sequence number") << int(CFaultProxy::WRONG_SEQUENCE) << true;
}

void tst_LinkFaults::faultIsShownAndStartConnectRecovers()
{
    QFETCH(int, fault);
    QFETCH(bool, repeats);
    ConnectAndWaitFresh();

    m_proxy->SetFault(CFaultProxy::Fault(fault));
    QTRY_VERIFY_WITH_TIMEOUT(!window()->IsConnected(), kWaitMs);
    QVERIFY2(m_proxy->MsToFirstFault() >= 0, "the fault met no reply");
    // The link tried again within its budget before it gave up.
    if (repeats)
        QVERIFY2(m_proxy->Faulted() >= 2, qPrintable(QString::number(m_proxy->Faulted())));
    QCOMPARE(TipText(), MainWindow::tr("读值错误") + QLatin1Char('|')
                            + MainWindow::tr("因连续读值失败，主动关闭连接。\n请确认JLink及目标板工作状态是否正常。"));
    CheckStateAgrees(false);
    // The window keeps the last values, greyed.
    QVERIFY(Greyed(0) && Greyed(1));
    QVERIFY(!m_view->Tree()->Model()->item(0, VIEW_COL_VALUE)->text().isEmpty());

    // Even with the target answering again, no reader takes a value through the dropped link:
    // not the last values for the target's, not a fresh read.
    m_proxy->SetFault(CFaultProxy::PASS);
    const QJsonObject refused = Tool(QStringLiteral("read-var"), {{QStringLiteral("name"), kCounter}});
    QCOMPARE(ErrorCode(refused), -32603);
    bool failed = false;
    QCOMPARE(ConsoleReadVar(kCounter, &failed), QCoreApplication::translate("LocalCommand", "命令执行失败，请先启动连接"));
    QVERIFY(failed);
    QString condition = kCounter + QStringLiteral(">=0");
    QVERIFY(!window()->GetFlowRunner()->CheckActCondition(condition));

    // start-connect brings the link back.
    const QJsonObject started = Tool(QStringLiteral("start-connect"));
    QCOMPARE(started.value(QStringLiteral("result")).toObject().value(QStringLiteral("content")).toArray()
                 .first().toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("启动连接成功"));
    QTRY_VERIFY_WITH_TIMEOUT(Fresh(kCounter), kWaitMs);
    CheckStateAgrees(true);
    QVERIFY(!ConsoleReadVar(kCounter).contains(QLatin1Char('<')));
    QTRY_VERIFY_WITH_TIMEOUT(!Greyed(0) && !Greyed(1), kWaitMs);
}

void tst_LinkFaults::agentsReadingAndWritingDoNotHoldTheGuiThread_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("garbage replies") << int(CFaultProxy::GARBAGE);
    QTest::newRow("stall after half a frame") << int(CFaultProxy::STALL_HALF);
    QTest::newRow("wrong sequence number") << int(CFaultProxy::WRONG_SEQUENCE);
}

// Agents poll the connection state and watched values, and write a variable, from clients of
// their own while the link fails and is dropped: the GUI thread is never held waiting for the
// link (the reads and writes, their resends and read-backs included, run off the GUI thread),
// the connection state is always answered, and the drop shows. Before, each write held the
// window for the failing transfer.
void tst_LinkFaults::agentsReadingAndWritingDoNotHoldTheGuiThread()
{
    QFETCH(int, fault);
    if (!CGuiStallProbe::Available())
        QSKIP("the system keeps no per-thread scheduling accounting (/proc/thread-self/schedstat)");
    const quint16 port = FreePort();
    CMcpSettings settings(m_fixture->settingsFile());
    settings.SetEnabled(true);
    settings.SetPort(port);
    const QByteArray key = settings.ApiKey().toUtf8();
    window()->StartMcpFromSettings();
    QCOMPARE(window()->GetMcpScope().ServerPort(), port);
    ConnectAndWaitFresh();

    const QJsonObject one{{QStringLiteral("name"), kCounter}};
    const QJsonObject list{{QStringLiteral("names"), QJsonArray{kCounter, kGain}}};
    const QJsonObject info{{QStringLiteral("name"), kGain}};
    CPollingAgent status(port, key, [](McpToolClient &client) {
        return client.Call(QStringLiteral("get-connection-status")).contains(QStringLiteral("error")) ? 1 : 0;
    });
    CPollingAgent values(port, key, [&](McpToolClient &client) {
        client.Call(QStringLiteral("read-var"), one);
        client.Call(QStringLiteral("read-var-list"), list);
        client.Call(QStringLiteral("get-var-info"), info);
        return 0;
    });
    CPollingAgent writer(port, key, [](McpToolClient &client) {
        static int value = 0;
        client.Call(QStringLiteral("write-var"),
                    {{QStringLiteral("name"), QStringLiteral("g_setpoint")}, {QStringLiteral("value"), QString::number(++value % 100)}});
        return 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(status.Rounds() > 3 && values.Rounds() > 3 && writer.Rounds() > 3, kWaitMs);
    QVERIFY(status.Opened() && values.Opened() && writer.Opened());
    QCOMPARE(status.Errors(), 0);

    CGuiStallProbe probe;
    probe.Start();
    m_proxy->SetFault(CFaultProxy::Fault(fault));
    QTRY_VERIFY_WITH_TIMEOUT(!window()->IsConnected(), kWaitMs);
    // The agents go on through the drop and after it.
    const int statusRounds = status.Rounds();
    const int valueRounds = values.Rounds();
    const int writeRounds = writer.Rounds();
    QTRY_VERIFY_WITH_TIMEOUT(status.Rounds() > statusRounds + 3 && values.Rounds() > valueRounds + 3
                                 && writer.Rounds() > writeRounds + 3,
                             kWaitMs);
    probe.Stop();
    QVERIFY(m_proxy->Faulted() > 0);
    QVERIFY(probe.Beats() > 0);
    QVERIFY2(probe.LongestHeldMs() < kHeldMs,
             qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(probe.LongestHeldMs())));
    QCOMPARE(status.Errors(), 0);
    CheckStateAgrees(false);
}

// g_gain's own reads fail while g_counter's go on: the link stays up, g_gain is answered with
// its age and a stale mark until a read gets through again.
void tst_LinkFaults::valueNoLongerReadIsAnsweredAsStale()
{
    ConnectAndWaitFresh();
    m_proxy->SetFault(CFaultProxy::GARBAGE, -1, CFaultProxy::READS, m_target->Address(kGain));
    QElapsedTimer clock;
    clock.start();
    QJsonObject value;
    QTRY_VERIFY_WITH_TIMEOUT((value = ReadVar(kGain)).value(QStringLiteral("stale")).toBool(), kWaitMs);
    QVERIFY(m_proxy->Faulted() > 0);
    const qint64 age = value.value(QStringLiteral("ageMs")).toVariant().toLongLong();
    QVERIFY2(age > kGainMs + 1500 && age <= clock.elapsed() + kGainMs, qPrintable(QString::number(age)));
    QVERIFY(value.contains(QStringLiteral("value")));
    // The structured content carries the same.
    const QJsonObject response = Tool(QStringLiteral("read-var"), {{QStringLiteral("name"), kGain}});
    QJsonObject structured = response.value(QStringLiteral("result")).toObject().value(QStringLiteral("structuredContent")).toObject();
    QVERIFY2(structured.value(QStringLiteral("stale")).toBool(), qPrintable(QJsonDocument(response).toJson()));
    QVERIFY(structured.contains(QStringLiteral("ageMs")));
    const QJsonObject list = Tool(QStringLiteral("read-var-list"), {{QStringLiteral("names"), QJsonArray{kCounter, kGain}}});
    const QJsonArray content = list.value(QStringLiteral("result")).toObject().value(QStringLiteral("content")).toArray();
    QCOMPARE(content.size(), 2);
    QVERIFY(!content.at(0).toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("stale")));
    QVERIFY(content.at(1).toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("\"stale\":true")));
    bool failed = true;
    const QString line = ConsoleReadVar(kGain, &failed);
    QVERIFY2(line.contains(QRegularExpression(QStringLiteral("^g_gain = \\S+ ")
                                              + QCoreApplication::translate("LocalCommand", "<已过期 %1 ms>").arg(QStringLiteral("\\d+"))
                                              + QStringLiteral("$"))),
             qPrintable(line));
    QVERIFY(!failed);
    QVERIFY(Fresh(kCounter));
    CheckStateAgrees(true);
    // The value window greys g_gain alone.
    QTRY_VERIFY_WITH_TIMEOUT(Greyed(1), kWaitMs);
    QVERIFY(!Greyed(0));

    m_proxy->SetFault(CFaultProxy::PASS);
    QTRY_VERIFY_WITH_TIMEOUT(Fresh(kGain), kWaitMs);
    QVERIFY(!ConsoleReadVar(kGain).contains(QLatin1Char('<')));
    QTRY_VERIFY_WITH_TIMEOUT(!Greyed(1), kWaitMs);
    QVERIFY(!Greyed(0));
}

// After stop-connect the last values stay in the windows, greyed, but no reader outside them
// gets one as the target's: read-var, read-var-list, the console and the navigator's read-once all say
// the link is down.
void tst_LinkFaults::afterADisconnectNoValueIsServed()
{
    ConnectAndWaitFresh();
    QVERIFY(window()->DoDisConnect());
    CheckStateAgrees(false);
    QVERIFY(Greyed(0) && Greyed(1));

    QCOMPARE(ErrorCode(Tool(QStringLiteral("read-var"), {{QStringLiteral("name"), kCounter}})), -32603);
    QCOMPARE(ErrorCode(Tool(QStringLiteral("read-var-list"), {{QStringLiteral("names"), QJsonArray{kCounter}}})), -32603);
    bool failed = false;
    QCOMPARE(ConsoleReadVar(kCounter, &failed), QCoreApplication::translate("LocalCommand", "命令执行失败，请先启动连接"));
    QVERIFY(failed);

    FrmCmd *console = window()->GetFrmCmd();
    console->ClearOutput();
    QCoreApplication::postEvent(window(), QCustomEvent::WithOwned(EVENT_READ_NOW, new QStringList{kCounter}));
    QCoreApplication::sendPostedEvents(window());
    const QString output = console->findChild<QTextBrowser *>()->toPlainText();
    QVERIFY2(output.contains(MainWindow::tr("命令执行失败，请先启动连接")), qPrintable(output));
}

// The reads of a failing link post their notice to the window while the window may already be
// connecting again (the watchdog dropped the link first, or the user or an agent started the
// connection anew): the notice of the connection before must not drop the new one.
void tst_LinkFaults::failureNoticeOfAnEarlierConnectionLeavesTheNextOneUp()
{
    ConnectAndWaitFresh();
    // Each failed read says so in the log; the notice goes when FAIL_LIMIT failed in a row.
    static std::atomic<int> failedReads;
    static QtMessageHandler previous;
    failedReads = 0;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (text.startsWith(QLatin1String("read value failed")))
            ++failedReads;
        previous(type, context, text);
    });
    // The failed reads say so at the debug level, which the suite turns off.
    static QLoggingCategory::CategoryFilter previousFilter;
    previousFilter = QLoggingCategory::installFilter([](QLoggingCategory *category) {
        // Null while the filter is put in: then the categories keep what they have.
        if (previousFilter)
            previousFilter(category);
        if (qstrcmp(category->categoryName(), "default") == 0)
            category->setEnabled(QtDebugMsg, true);
    });
    const auto restore = qScopeGuard([] {
        QLoggingCategory::installFilter(previousFilter);
        qInstallMessageHandler(previous);
    });
    // The GUI thread handles nothing meanwhile: the reads fail until their notice is posted,
    // and it waits in the queue.
    const auto failUntilNoticed = [] {
        failedReads = 0;
        QElapsedTimer clock;
        clock.start();
        while (failedReads < RWWorker::FAIL_LIMIT && clock.elapsed() < 4 * kWaitMs)
            QTest::qSleep(20);
        return failedReads >= RWWorker::FAIL_LIMIT;
    };
    m_proxy->SetFault(CFaultProxy::BAD_CHECKSUM);
    QVERIFY(failUntilNoticed());

    m_proxy->SetFault(CFaultProxy::PASS);
    QVERIFY(window()->DoConnect());
    QTest::qWait(2 * CLinkAdaptor::FAIL_BUDGET_MS);
    CheckStateAgrees(true);
    QTRY_VERIFY_WITH_TIMEOUT(Fresh(kCounter) && Fresh(kGain), kWaitMs);

    // The notice of the session in use drops it, before the watchdog's look.
    m_proxy->SetFault(CFaultProxy::BAD_CHECKSUM);
    QVERIFY(failUntilNoticed());
    QCoreApplication::sendPostedEvents(window(), EVENT_FAIL_DISCONNECT);
    CheckStateAgrees(false);
}

QTEST_MAIN(tst_LinkFaults)
#include "tst_linkfaults.moc"
