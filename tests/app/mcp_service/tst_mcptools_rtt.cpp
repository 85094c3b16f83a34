// The sequence ticket, RTT channel and dynamic-RTT tools over real HTTP against the
// simulated target: tickets saved, listed, read, run (connecting first) and deleted in the
// project's ticket folder and nowhere else, the console's lines read by sequence number, and
// dynamic RTT started and stopped on the firmware through the RTT window.
#include "cflowrunner.h"
#include "frmcmd.h"
#include "simboard.h"
#include "cplotgraph.h"
#include "mcptoolfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using C = McpToolClient;

namespace {

// The program's runner with ticket seconds of 20 ms.
class QuickRunner : public CFlowRunner
{
public:
    QuickRunner() { SetSecondLength(20); }
};

} // namespace

// Each test function, and each data row, runs between its own init() and cleanup(), with a fresh
// window, server, project folder, runner and console. Tests may therefore clear the project path
// or unplug the board without affecting the next one.
class tst_McpToolsRtt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ticketFiles();
    void savedTicketIsNamedAbsolutely();
    void ticketNamesStayInTheFolder_data();
    void ticketNamesStayInTheFolder();
    void runConnectsFirst();
    void withoutProject();
    void rttLog();
    void rttValues();
    void dynamicRtt();
    void malformedArguments_data();
    void malformedArguments();

private:
    // Not a slot, so QTest does not run it by itself: dynamicRtt() calls it while g_counter is
    // streaming, which it depends on.
    void DynamicHistoryIsBounded(FrmRTT *rtt);

    // The fixture's window holds plain pointers to the runner and the console below, so the
    // fixture has to be destroyed before them. cleanup() does this explicitly.
    std::unique_ptr<McpToolFixture> m_f;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QuickRunner> m_runner;
    FrmCmd *m_console = nullptr;
};

void tst_McpToolsRtt::initTestCase()
{
    // The returned instance is not used; the call makes sure it exists before the first fixture is
    // built.
    VarHandle::instance();
}

void tst_McpToolsRtt::init()
{
    m_f = std::make_unique<McpToolFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_runner = std::make_unique<QuickRunner>();
    m_console = new FrmCmd;
    // No proj.vyt is written: the ticket tools work from the path's folder and keep their files in
    // "tickets" beside it. Project, runner and console are set before Start(), so the first
    // request finds them.
    m_f->window->projPath = m_dir->path() + QStringLiteral("/proj.vyt");
    m_f->window->flowRunner = m_runner.get();
    m_f->window->frmCmd = m_console;
    QVERIFY(m_f->Start());
}

void tst_McpToolsRtt::cleanup()
{
    // Every tool result the test received is one a standard MCP client takes.
    const QStringList problems = m_f ? m_f->client.SchemaProblems() : QStringList();
    // A test that failed halfway may leave a ticket running; it is stopped while the window it
    // works on still exists.
    if (m_runner->IsRunning())
        m_runner->StopTicket();
    // The window and its server go first, then the runner and console they point to. The schema
    // problems were copied out above because the client goes with the fixture.
    m_f.reset();
    m_runner.reset();
    delete m_console;
    m_dir.reset();
    // Checked last, since a failing QVERIFY2 returns at once and would skip the releases above.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_McpToolsRtt::ticketFiles()
{
    McpToolClient &c = m_f->client;
    QCOMPARE(C::Text(c.Call(QStringLiteral("get-seq-tickets"))), QStringLiteral("当前无序列化流程"));
    // One empty step is enough to save a ticket; the fields it lacks are filled with defaults,
    // checked below.
    const QJsonObject savedResponse = c.Call(QStringLiteral("save-seq-ticket"),
                                             Args({{"name", "t1"}, {"steps", QJsonArray{QJsonObject()}}}));
    QVERIFY2(C::ErrorCode(savedResponse) == 0, qPrintable(C::ErrorText(savedResponse)));
    const QJsonObject saved = C::Object(savedResponse);
    const QString path = m_dir->path() + QStringLiteral("/tickets/t1.ticket");
    // The outer parentheses keep the commas inside the braces from being taken as separate
    // arguments of the QCOMPARE macro.
    QCOMPARE(saved, (QJsonObject{{"name", "t1"}, {"path", path}, {"stepCount", 1}}));
    QVERIFY(QFile::exists(path));

    const QJsonObject ticket = C::Object(c.Call(QStringLiteral("get-seq-ticket"), Args({{"name", "t1"}})));
    QCOMPARE(ticket.value(QStringLiteral("appName")).toString(), QStringLiteral("orvane"));
    QCOMPARE(ticket.value(QStringLiteral("stepCount")).toInt(), 1);
    // Missing texts are stored as the string "null", not as a JSON null, and the type defaults to
    // 描述. The stored "no" counts from 0, while the error messages below count steps from 1.
    QCOMPARE(ticket.value(QStringLiteral("steps")).toArray().first().toObject(),
             (QJsonObject{{"no", 0}, {"desc", "null"}, {"actCondition", "null"}, {"actType", "描述"},
                          {"actObj", "null"}, {"timeOut", 0}, {"timeDelay", 1}}));

    const QJsonArray bad{QJsonObject{{"actType", "写值"}}, QJsonObject{{"actType", "write"}}};
    const QJsonObject refused = c.Call(QStringLiteral("save-seq-ticket"), Args({{"name", "t2"}, {"steps", bad}}));
    // -32602 is JSON-RPC's "invalid params", used here for arguments the caller can correct;
    // -32603, "internal error", appears below where the program's state stands in the way. The
    // second step, index 1, is reported as 步骤2.
    QCOMPARE(C::ErrorCode(refused), -32602);
    QCOMPARE(C::ErrorText(refused), QStringLiteral("步骤2的动作类型无效: write，支持: 写值/命令/描述"));
    // One bad step refuses the whole ticket, so the valid first step leaves no file behind.
    QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/tickets/t2.ticket")));
    // A condition's value is compared as a number: "g_counter>abc" would compare with 0.
    const QJsonArray notANumber{QJsonObject{{"actCondition", "g_counter>=1.5e3"}},
                                QJsonObject{{"actCondition", "g_counter>abc"}}};
    const QJsonObject refusedCondition =
        c.Call(QStringLiteral("save-seq-ticket"), Args({{"name", "t2"}, {"steps", notANumber}}));
    QCOMPARE(C::ErrorCode(refusedCondition), -32602);
    // The first condition passes with the operator >= and the exponent form 1.5e3, so the error
    // names step 2 and its value alone.
    QCOMPARE(C::ErrorText(refusedCondition), QStringLiteral("步骤2的条件比较值不是数值: abc"));
    QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/tickets/t2.ticket")));

    QCOMPARE(C::Texts(c.Call(QStringLiteral("get-seq-tickets"))), QStringList{QStringLiteral("t1")});
    const QJsonObject missing = c.Call(QStringLiteral("delete-seq-ticket"), Args({{"name", "nope"}}));
    QCOMPARE(C::ErrorCode(missing), -32602);
    QCOMPARE(C::ErrorText(missing), QStringLiteral("流程不存在: nope"));
    QCOMPARE(C::Text(c.Call(QStringLiteral("delete-seq-ticket"), Args({{"name", "t1"}}))),
             QStringLiteral("删除成功: t1"));
    QVERIFY(!QFile::exists(path));
}

// A project opened by a relative path (the program started in the project's folder with the
// file's name): the answer still names the ticket file absolutely.
void tst_McpToolsRtt::savedTicketIsNamedAbsolutely()
{
    const QString home = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_f->window->projPath = QStringLiteral("proj.vyt");
    const QJsonObject response = m_f->client.Call(QStringLiteral("save-seq-ticket"),
                                                  Args({{"name", "rel"}, {"steps", QJsonArray{QJsonObject()}}}));
    // The current directory belongs to the whole process. It is restored before the first check
    // that could return, so a failure here does not leave later tests in a deleted folder.
    QDir::setCurrent(home);
    QVERIFY2(C::ErrorCode(response) == 0, qPrintable(C::ErrorText(response)));
    const QString path = C::Object(response).value(QStringLiteral("path")).toString();
    QCOMPARE(path, m_dir->path() + QStringLiteral("/tickets/rel.ticket"));
    QVERIFY(QFileInfo(path).isFile());
}

// Names that could leave the ticket folder or make no usable file name. "a..b" climbs nowhere but
// is refused too: two dots in a row are enough.
void tst_McpToolsRtt::ticketNamesStayInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../x";
    QTest::newRow("sub folder") << "sub/x";
    QTest::newRow("backslash") << "sub\\x";
    QTest::newRow("two dots") << "a..b";
    QTest::newRow("blank") << "   ";
    QTest::newRow("control") << "a\x01";
}

void tst_McpToolsRtt::ticketNamesStayInTheFolder()
{
    QFETCH(QString, name);
    McpToolClient &c = m_f->client;
    // With tickets/sub in place, "sub/x" would be a writable path, so its refusal has to come from
    // the name check and not from a missing folder.
    QDir().mkpath(m_dir->path() + QStringLiteral("/tickets/sub"));
    const QJsonArray steps{QJsonObject()};
    for (const QString &tool : {QStringLiteral("get-seq-ticket"), QStringLiteral("save-seq-ticket"),
                                QStringLiteral("delete-seq-ticket"), QStringLiteral("run-seq-ticket")}) {
        // The steps are valid, so for save-seq-ticket the name is the one thing to refuse.
        const QJsonObject response = c.Call(tool, Args({{"name", name}, {"steps", steps}}));
        QCOMPARE(C::ErrorCode(response), -32602);
        QVERIFY2(C::ErrorText(response).contains(QStringLiteral("name")), qPrintable(C::ErrorText(response)));
    }
    // From the ticket folder, "../x" would land here, beside "tickets"; the next check looks for
    // files inside the folder itself.
    const QStringList left = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList{QStringLiteral("tickets")});
    QCOMPARE(QDir(m_dir->path() + QStringLiteral("/tickets")).entryList(QDir::Files), QStringList());
    // run-seq-ticket connects by itself when the name is good, so this shows that the name is
    // checked before the connection is made.
    QVERIFY(!m_f->window->IsConnected());
}

void tst_McpToolsRtt::runConnectsFirst()
{
    McpToolClient &c = m_f->client;
    // At 20 ms per ticket second, a delay of 50 takes about one real second, so the two steps run
    // for about two: long enough for the calls below to find the ticket still running.
    const QJsonArray steps{QJsonObject{{"desc", "a"}, {"timeDelay", 50}},
                           QJsonObject{{"desc", "b"}, {"timeDelay", 50}}};
    QVERIFY(C::ErrorCode(c.Call(QStringLiteral("save-seq-ticket"), Args({{"name", "run"}, {"steps", steps}}))) == 0);
    QVERIFY(!m_f->window->IsConnected());

    const QJsonObject started = c.Call(QStringLiteral("run-seq-ticket"),
                                       Args({{"name", "run"}, {"rounds", 0}, {"delay", -2}}));
    // Out-of-range numbers are raised to the lowest allowed value instead of refused: 0 rounds
    // become 1 and a delay of -2 becomes 0. The answer reports the values used.
    QCOMPARE(C::Object(started), (QJsonObject{{"name", "run"}, {"rounds", 1}, {"delay", 0}, {"running", true}}));
    QVERIFY(m_f->window->IsConnected());
    QCOMPARE(m_f->window->connectCalls, 1);
    QVERIFY(m_runner->IsRunning());

    const QJsonObject again = c.Call(QStringLiteral("run-seq-ticket"), Args({{"name", "run"}}));
    // The arguments are fine and the ticket exists; the running ticket is the obstacle, hence
    // -32603 and not -32602.
    QCOMPARE(C::ErrorCode(again), -32603);
    QCOMPARE(C::ErrorText(again), QStringLiteral("已有序列化流程正在执行，请先停止"));
    const QJsonObject status = C::Object(c.Call(QStringLiteral("get-seq-exec-status")));
    QCOMPARE(status.value(QStringLiteral("running")).toBool(), true);
    QCOMPARE(status.value(QStringLiteral("totalRounds")).toInt(), 1);
    QCOMPARE(status.value(QStringLiteral("stepCount")).toInt(), 2);
    // The gate is usable: a gated tool runs.
    QCOMPARE(C::Object(c.Call(QStringLiteral("get-connection-status"))).value(QStringLiteral("connected")).toBool(), true);

    QCOMPARE(C::Text(c.Call(QStringLiteral("stop-seq-ticket"))), QStringLiteral("序列化流程已停止"));
    QVERIFY(!m_runner->IsRunning());
    // Stopping when nothing runs is not an error, just a different text, so a client may repeat
    // the call.
    QCOMPARE(C::Text(c.Call(QStringLiteral("stop-seq-ticket"))), QStringLiteral("当前无序列化流程在执行"));
    const QJsonObject ended = C::Object(c.Call(QStringLiteral("get-seq-exec-status")));
    // The default of true makes a missing "running" field fail the check: it has to be present and
    // false.
    QCOMPARE(ended.value(QStringLiteral("running")).toBool(true), false);
    QCOMPARE(ended.value(QStringLiteral("lastRun")).toObject().value(QStringLiteral("result")).toString(),
             QStringLiteral("stopped"));
}

void tst_McpToolsRtt::withoutProject()
{
    McpToolClient &c = m_f->client;
    // Cleared after the server has started: the tools look at the project path on each call.
    m_f->window->projPath.clear();
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("get-seq-tickets"), QStringLiteral("未打开工程，无法获取序列化流程列表")},
        {QStringLiteral("get-seq-ticket"), QStringLiteral("未打开工程，无法获取序列化流程")},
        {QStringLiteral("save-seq-ticket"), QStringLiteral("未打开工程，无法保存序列化流程")},
        {QStringLiteral("delete-seq-ticket"), QStringLiteral("未打开工程，无法删除序列化流程")},
        {QStringLiteral("run-seq-ticket"), QStringLiteral("未打开工程，无法执行序列化流程")}};
    for (const auto &one : cases) {
        // The arguments carry both a name and steps, so the missing project is what gets refused.
        const QJsonObject response =
            c.Call(one.first, Args({{"name", "t"}, {"steps", QJsonArray{QJsonObject()}}}));
        QCOMPARE(C::ErrorCode(response), -32603);
        QCOMPARE(C::ErrorText(response), one.second);
    }
    QVERIFY(!m_f->window->IsConnected());
}

void tst_McpToolsRtt::rttLog()
{
    McpToolClient &c = m_f->client;
    QJsonObject empty = C::Object(c.Call(QStringLiteral("read-rtt-log")));
    // An empty log is given as oldest 1 and latest 0, that is, no range at all. Sequence numbers
    // travel as strings because a JSON number read as a double is exact only up to 2^53.
    QCOMPARE(empty.value(QStringLiteral("oldestSeq")).toString(), QStringLiteral("1"));
    QCOMPARE(empty.value(QStringLiteral("latestSeq")).toString(), QStringLiteral("0"));
    QCOMPARE(empty.value(QStringLiteral("nextAfterSeq")).toString(), QStringLiteral("0"));
    QCOMPARE(empty.value(QStringLiteral("resetRequired")).toBool(), false);
    QCOMPARE(m_f->window->consoleCaptureCalls, 1);
    // Position 5 lies beyond the latest number, 0, so it cannot come from this log; the client is
    // told to start over.
    QCOMPARE(C::Object(c.Call(QStringLiteral("read-rtt-log"), Args({{"afterSeq", 5}})))
                 .value(QStringLiteral("resetRequired")).toBool(),
             true);

    for (int i = 1; i <= 250; ++i)
        m_console->AppendConsoleLine(QStringLiteral("line %1").arg(i), 0);
    const QJsonObject first = C::Object(c.Call(QStringLiteral("read-rtt-log")));
    // Without a limit, 100 lines are returned: numbers 1 to 100 of 250, with more to come.
    // nextAfterSeq is the last number delivered, ready to be passed back as afterSeq.
    QCOMPARE(first.value(QStringLiteral("count")).toInt(), 100);
    QCOMPARE(first.value(QStringLiteral("hasMore")).toBool(), true);
    QCOMPARE(first.value(QStringLiteral("nextAfterSeq")).toString(), QStringLiteral("100"));
    QCOMPARE(first.value(QStringLiteral("entries")).toArray().first().toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("line 1"));
    const QJsonObject tail = C::Object(c.Call(QStringLiteral("read-rtt-log"), Args({{"afterSeq", "200"}, {"limit", 1000}})));
    QCOMPARE(tail.value(QStringLiteral("count")).toInt(), 50);
    QCOMPARE(tail.value(QStringLiteral("hasMore")).toBool(), false);
    const QJsonObject ahead = C::Object(c.Call(QStringLiteral("read-rtt-log"),
                                               Args({{"afterSeq", " 18446744073709551615 "}, {"limit", 10}})));
    QCOMPARE(ahead.value(QStringLiteral("resetRequired")).toBool(), true);
    QCOMPARE(ahead.value(QStringLiteral("entries")).toArray().first().toObject().value(QStringLiteral("seq")).toString(),
             QStringLiteral("1"));

    for (const QJsonValue &bad : {QJsonValue(1.5), QJsonValue(-1), QJsonValue(QStringLiteral("x")), QJsonValue(),
                                  QJsonValue(9007199254740992.0)}) {
        // An explicit null is refused, although leaving afterSeq out is fine. 9007199254740992 is
        // 2^53, where neighbouring integers share one double (2^53 + 1 rounds to it), so a number
        // that large is refused while the string form above is taken.
        const QJsonObject response = c.Call(QStringLiteral("read-rtt-log"), QJsonObject{{"afterSeq", bad}});
        QCOMPARE(C::ErrorCode(response), -32602);
        QCOMPARE(C::ErrorText(response), QStringLiteral("afterSeq必须是非负整数"));
    }
    for (const QJsonValue &bad : {QJsonValue(0), QJsonValue(1001), QJsonValue(2.5), QJsonValue(QStringLiteral("10"))}) {
        // 0 and 1001 lie just outside the range. Unlike afterSeq, limit does not accept a number
        // written as a string.
        const QJsonObject response = c.Call(QStringLiteral("read-rtt-log"), QJsonObject{{"limit", bad}});
        QCOMPARE(C::ErrorText(response), QStringLiteral("limit必须是1到1000之间的整数"));
    }
    // This removes just the window's pointer; the console stays in m_console and is deleted by
    // cleanup().
    m_f->window->frmCmd = nullptr;
    QCOMPARE(C::ErrorText(c.Call(QStringLiteral("read-rtt-log"))), QStringLiteral("RTT命令行窗口未创建"));
}

void tst_McpToolsRtt::rttValues()
{
    McpToolClient &c = m_f->client;
    QCOMPARE(C::ErrorText(c.Call(QStringLiteral("read-rtt"))), QStringLiteral("RTT数据未就绪，请先刷新通道"));
    // The old fixture is released first; assigning straight away would build the second one while
    // the first still existed. The reference c is dangling from here on, so the rest uses static_.
    // The project, runner and console from init() are not set on the new window, and these tools
    // do not need them.
    m_f.reset();
    m_f = std::make_unique<McpToolFixture>(QStringLiteral("JScope_u4f4"));
    QVERIFY(m_f->Start());
    McpToolClient &static_ = m_f->client;
    QVERIFY(m_f->window->DoConnect());
    m_f->window->StartFirmware();
    FrmRTT *rtt = m_f->window->rtt;
    // The variables appear first, then their curves, then the points; the && order keeps each
    // look-up from using something that is not there yet. More than 5 points leaves enough for the
    // history of 3 below.
    QTRY_VERIFY_WITH_TIMEOUT(!rtt->RttVars().isEmpty()
                                 && rtt->GetPlot()->FindGraph(rtt->RttVars().first()->name)
                                 && rtt->GetPlot()->FindGraph(rtt->RttVars().first()->name)->PointCount() > 5,
                             10000);
    const QJsonObject values = static_.Call(QStringLiteral("read-rtt"));
    // The answer has one text entry per variable, and the structured content repeats the same list
    // under "items".
    QCOMPARE(C::Texts(values).size(), rtt->RttVars().size());
    QVERIFY(rtt->RttVars().size() >= 2);
    QCOMPARE(C::Structured(values).toObject().value(QStringLiteral("items")).toArray().size(), rtt->RttVars().size());
    QCOMPARE(C::Object(values).value(QStringLiteral("name")).toString(), rtt->RttVars().first()->name);
    const QJsonObject history = C::Object(static_.Call(QStringLiteral("read-rtt-history"), Args({{"n", 3}})));
    QCOMPARE(history.value(QStringLiteral("count")).toInt(), 3);
    QCOMPARE(history.value(QStringLiteral("history")).toArray().size(), 3);
}

void tst_McpToolsRtt::dynamicRtt()
{
    McpToolClient &c = m_f->client;
    // Without a connection the names cannot be checked, so even "nope" is saved for later. The
    // whole text is compared: QJsonObject writes its keys in sorted order, which makes the string
    // stable.
    QCOMPARE(C::Text(c.Call(QStringLiteral("start-dynamic-rtt"), Args({{"names", QJsonArray{"nope"}}}))),
             QStringLiteral(R"({"crcMode":0,"message":"动态RTT配置已保存，启动连接后将自动下发","sampleDiv":1,"saved":true})"));
    QCOMPARE(m_f->window->rtt->GetVarNames(), QStringList{QStringLiteral("nope")});
    QCOMPARE(C::Text(c.Call(QStringLiteral("stop-dynamic-rtt"))), QStringLiteral("动态RTT已停止"));
    QCOMPARE(C::ErrorText(c.Call(QStringLiteral("read-dynamic-rtt"))),
             QStringLiteral("动态RTT未启用，请先调用 start-dynamic-rtt 配置并启动"));

    QVERIFY(m_f->window->DoConnect());
    m_f->window->StartFirmware();
    QCOMPARE(C::Object(c.Call(QStringLiteral("get-dynamic-rtt-support"))).value(QStringLiteral("supported")).toBool(), true);
    // The same name that was saved while unconnected is now refused, since with a connection it is
    // checked. With no usable name left, nothing starts.
    const QJsonObject alone = c.Call(QStringLiteral("start-dynamic-rtt"), Args({{"names", QJsonArray{"nope"}}}));
    QCOMPARE(C::ErrorCode(alone), -32603);
    QCOMPARE(C::ErrorText(alone), QStringLiteral("没有可用的动态RTT变量。以下变量无效或不支持动态RTT: nope"));

    // A mixed list starts with what is valid: g_counter becomes the single item, and "nope" comes
    // back in invalidNames.
    const QJsonObject started = C::Object(c.Call(QStringLiteral("start-dynamic-rtt"),
                                                 Args({{"names", QJsonArray{"g_counter", "nope"}}, {"sampleDiv", 4}})));
    QCOMPARE(started.value(QStringLiteral("sampleDiv")).toInt(), 4);
    QCOMPARE(started.value(QStringLiteral("mcuRunning")).toBool(), true);
    QCOMPARE(started.value(QStringLiteral("invalidNames")).toArray(), QJsonArray{"nope"});
    QCOMPARE(started.value(QStringLiteral("items")).toArray().size(), 1);
    // With sampleDiv 4 a sample is taken on every fourth tick, so the rate is a quarter of
    // TICK_RATE.
    QCOMPARE(started.value(QStringLiteral("sampleRateHz")).toDouble(), RttShellWindow::TICK_RATE / 4.0);
    FrmRTT *rtt = m_f->window->rtt;
    QVERIFY(rtt->IsDynamicRtt());
    // Ten points are waited for because the status check below expects at least 10 and the history
    // read asks for 5.
    QTRY_VERIFY_WITH_TIMEOUT(rtt->GetPlot()->FindGraph(QStringLiteral("g_counter"))
                                 && rtt->GetPlot()->FindGraph(QStringLiteral("g_counter"))->PointCount() >= 10,
                             10000);

    const QJsonObject status = C::Object(c.Call(QStringLiteral("get-dynamic-rtt-status")));
    QCOMPARE(status.value(QStringLiteral("dynamicRttEnabled")).toBool(), true);
    QCOMPARE(status.value(QStringLiteral("configuredNames")).toArray().first().toString(), QStringLiteral("g_counter"));
    QCOMPARE(status.value(QStringLiteral("sampleDiv")).toInt(), 4);
    QVERIFY(status.value(QStringLiteral("curveDataCounts")).toObject().value(QStringLiteral("g_counter")).toInt() >= 10);
    const QJsonObject read = c.Call(QStringLiteral("read-dynamic-rtt"));
    // A general entry comes first and the variables follow, so g_counter is at index 1 here and in
    // the history answers.
    QCOMPARE(C::Texts(read).size(), 2);
    QCOMPARE(C::Structured(read).toObject().value(QStringLiteral("items")).toArray().size(), 2);
    QCOMPARE(C::Object(read, 1).value(QStringLiteral("name")).toString(), QStringLiteral("g_counter"));
    const QJsonObject history = c.Call(QStringLiteral("read-dynamic-rtt-history"), Args({{"n", 5}, {"name", "g_counter"}}));
    QCOMPARE(C::Object(history, 1).value(QStringLiteral("count")).toInt(), 5);
    // g_sine is not among the started names, and a read does not add it.
    const QJsonObject noVar = c.Call(QStringLiteral("read-dynamic-rtt-history"), Args({{"name", "g_sine"}}));
    QCOMPARE(C::ErrorText(noVar), QStringLiteral("动态RTT中未找到变量: g_sine"));
    // Here a number written as a string is refused, unlike read-rtt-log's afterSeq.
    QCOMPARE(C::ErrorText(c.Call(QStringLiteral("read-dynamic-rtt-history"), Args({{"afterTimestamp", "1"}}))),
             QStringLiteral("afterTimestamp必须是非负数"));
    DynamicHistoryIsBounded(rtt);

    // The stop that cannot reach the firmware is an error, and no box is shown.
    m_f->window->firmware->Board()->SetUnplugged(true);
    const QJsonObject unreached = c.Call(QStringLiteral("stop-dynamic-rtt"));
    QCOMPARE(C::ErrorCode(unreached), -32603);
    // asked records what the prompter was asked; it has to stay empty, since a message box would
    // wait for a person while the MCP client waits for its answer.
    QVERIFY(m_f->prompter.asked.isEmpty());
    m_f->window->firmware->Board()->SetUnplugged(false);

    // The failed stop can be repeated: with the board plugged in again the same call succeeds and
    // dynamic RTT ends.
    QCOMPARE(C::Text(c.Call(QStringLiteral("stop-dynamic-rtt"))), QStringLiteral("动态RTT已停止"));
    QVERIFY(!rtt->IsDynamicRtt());
    QVERIFY(m_f->prompter.asked.isEmpty());
}

// Streaming variables whose curves hold more than one answer takes, read with the default of
// 5,000 points each: the answer holds the bound of every list, shared by the variables, each
// its newest points, and says it was cut; read on from a timestamp, each gives its earliest
// points after it within its share, and nextAfterTimestamp goes on without a gap. Before,
// every variable answered 5,000 points (7.7 MB for nine).
void tst_McpToolsRtt::DynamicHistoryIsBounded(FrmRTT *rtt)
{
    McpToolClient &c = m_f->client;
    CPlotGraph *curve = rtt->GetPlot()->FindGraph(QStringLiteral("g_counter"));
    QVERIFY(curve);
    constexpr int kPoints = 20000;
    QVector<double> keys(kPoints);
    QVector<double> values(kPoints);
    // The new keys begin one past the curve's last key and rise by 1, so the appended points
    // continue the curve in ascending order.
    const double start = curve->LastKey() + 1;
    for (int i = 0; i < kPoints; ++i) {
        keys[i] = start + i;
        values[i] = i;
    }
    curve->AppendPoints(keys, values);
    // The firmware goes on streaming meanwhile: the checks hold whatever it adds.
    const int before = curve->PointCount();
    const QJsonObject history = c.Call(QStringLiteral("read-dynamic-rtt-history"));
    const QByteArray bytes = QJsonDocument(history).toJson(QJsonDocument::Compact);
    // 0x40000 is 262,144 bytes, measured on the compact JSON of what Call returned, not just on
    // the list of points.
    QVERIFY2(bytes.size() < 0x40000, qPrintable(QString::number(bytes.size())));
    const QJsonObject query = C::Object(history, 0);
    QCOMPARE(query.value(QStringLiteral("truncated")).toBool(), true);
    // total is the number of points asked for, here the default of 5,000, not the 20,000 and more
    // on the curve; returned is what was left after the cut. With a single variable it equals the
    // length of that one list.
    QCOMPARE(query.value(QStringLiteral("total")).toInt(), 5000);
    const QJsonObject counter = C::Object(history, 1);
    const QJsonArray points = counter.value(QStringLiteral("history")).toArray();
    QCOMPARE(counter.value(QStringLiteral("truncated")).toBool(), true);
    QCOMPARE(counter.value(QStringLiteral("count")).toInt(), points.size());
    QCOMPARE(query.value(QStringLiteral("returned")).toInt(), points.size());
    QVERIFY2(points.size() > 0 && points.size() <= 1000, qPrintable(QString::number(points.size())));
    const int newest = points.last().toObject().value(QStringLiteral("index")).toInt();
    // Points may have arrived between taking "before" and the answer, so the newest index is
    // checked against a range: at least the last point known then, and below the present count.
    QVERIFY2(newest >= before - 1 && newest < curve->PointCount(), qPrintable(QString::number(newest)));

    // Read on from a timestamp: the earliest points after it, then on from where it ended.
    const double after = curve->KeyAt(before - 3000);
    const QJsonObject first = C::Object(c.Call(QStringLiteral("read-dynamic-rtt-history"),
                                               Args({{"name", "g_counter"}, {"afterTimestamp", after}})), 1);
    const QJsonArray early = first.value(QStringLiteral("history")).toArray();
    // The timestamp itself is excluded. If before is 20010, it is the key of index 17010, and the
    // first point returned is 17011. At least 2,999 points follow it, more than one answer holds,
    // hence hasMore.
    QCOMPARE(early.first().toObject().value(QStringLiteral("index")).toInt(), before - 2999);
    QCOMPARE(first.value(QStringLiteral("hasMore")).toBool(), true);
    const double next = first.value(QStringLiteral("nextAfterTimestamp")).toDouble();
    // The next position is the time of the last point delivered, not of the newest on the curve;
    // passing it back gives the following index, with no point skipped or repeated.
    QCOMPARE(next, early.last().toObject().value(QStringLiteral("timestamp")).toDouble());
    const QJsonArray later = C::Object(c.Call(QStringLiteral("read-dynamic-rtt-history"),
                                              Args({{"name", "g_counter"}, {"afterTimestamp", next}})), 1)
                                 .value(QStringLiteral("history")).toArray();
    QCOMPARE(later.first().toObject().value(QStringLiteral("index")).toInt(),
             early.last().toObject().value(QStringLiteral("index")).toInt() + 1);
}

void tst_McpToolsRtt::malformedArguments_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QString>("message");
    // A value of the wrong type, such as the number 1 or an array as the name, is reported in the
    // same words as a missing one. No row needs a connection, because the arguments are checked
    // first.
    QTest::newRow("get ticket number") << "get-seq-ticket" << Args({{"name", 1}}) << "缺少参数: name";
    QTest::newRow("save no steps") << "save-seq-ticket" << Args({{"name", "t"}, {"steps", QJsonObject()}})
                                   << "缺少参数: steps 或步骤为空";
    QTest::newRow("delete missing") << "delete-seq-ticket" << QJsonObject() << "缺少参数: name";
    QTest::newRow("run array") << "run-seq-ticket" << Args({{"name", QJsonArray()}}) << "缺少参数: name";
    QTest::newRow("start no names") << "start-dynamic-rtt" << Args({{"names", "g_counter"}}) << "缺少参数: names";
    QTest::newRow("start empty") << "start-dynamic-rtt" << Args({{"names", QJsonArray()}}) << "缺少参数: names";

    QJsonArray names;
    // Eleven is one over the limit of 10. The names are all the same, so the message's 11 shows
    // that items are counted as sent, before duplicates could be merged.
    for (int i = 0; i < 11; ++i)
        names.append(QStringLiteral("g_counter"));
    QJsonArray steps;
    // The steps are well formed, so their number, one over 1000, is the reason for the refusal.
    for (int i = 0; i < 1001; ++i)
        steps.append(QJsonObject{{"desc", "d"}, {"actType", "描述"}, {"actObj", "x"}});
    QTest::newRow("start 11 names") << "start-dynamic-rtt" << Args({{"names", names}})
                                    << "参数 names 最多 10 项，收到 11 项";
    QTest::newRow("save 1001 steps") << "save-seq-ticket" << Args({{"name", "t"}, {"steps", steps}})
                                     << "参数 steps 最多 1000 项，收到 1001 项";
}

void tst_McpToolsRtt::malformedArguments()
{
    QFETCH(QString, tool);
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, message);
    m_f->client.ExpectInvalidParams(tool, arguments, message);
}

QTEST_MAIN(tst_McpToolsRtt)
#include "tst_mcptools_rtt.moc"
