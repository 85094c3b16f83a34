#include "agentlinkcancellationstate.h"
#include "mcpserver.h"
#include "mcptestsupport.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <thread>
#include <vector>

namespace {

enum Setup {
    Plain = 0,
    WithContext = 1,   // resource epoch 42 with kDigest
    NoHandler = 2
};

// The session a request names, and the one its answer names.
enum Session {
    None = 0,     // no Mcp-Session-Id
    Current = 1,  // the fixture's session
    Opened = 2    // answer only: a session the request opened
};

const QByteArray kDigest = QByteArray("0123456789abcdef").repeated(4);
const QByteArray kContext = "x-vyt_ai_resource_epoch: 42\r\nx-vyt_ai_resource_digest: " + kDigest + "\r\n";
const QByteArray kDuplicate =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"JSON_DUPLICATE_KEY"}})";

QByteArray Compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray Echo(const QJsonValue &id, const QString &tool, const QJsonObject &arguments = {},
                bool reconcileOnly = false)
{
    return Compact(CFakeToolHandler::EchoResult(id, tool, arguments, reconcileOnly));
}

QByteArray Error(const QByteArray &id, int code, const QByteArray &message)
{
    return R"({"error":{"code":)" + QByteArray::number(code) + R"(,"message":")" + message
           + R"("},"id":)" + id + R"(,"jsonrpc":"2.0"})";
}

QByteArray ToolCall(const QByteArray &id, const QByteArray &params)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":)" + params + "}";
}

} // namespace

class TestMcpRpc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void methods_data();
    void methods();
    void handlerThreads();
    void invalidContextIsDroppedWithWarning_data();
    void invalidContextIsDroppedWithWarning();
    void cancellationPhases_data();
    void cancellationPhases();
    void cancelledCallIsAnsweredAndNeverStarts();
    void stopCancelsPendingCalls();
    void resultQueuedBeforeStopIsDropped();
    void resultForOtherIdIsDropped();
    void sameIdOnTwoConnections();
    void resultsPostedFromManyThreadsReachTheirCalls();
    void eachInitializeOpensItsOwnSession();
    void idleSessionsEndOldestFirst();
    void deleteEndsTheSession();
    void sessionsEndAfterTheirIdleTime();
    void sameIdInTwoSessions();
    void projectClientEndsItsSessions();

private:
    std::unique_ptr<QTcpSocket> SendCall(const QByteArray &id, const QByteArray &session = {});
    void SetHandler(bool withReceiver);
    QString Sid() const;

    std::unique_ptr<CServerFixture> m_fixture;
    std::unique_ptr<CFakeToolHandler> m_handler;
};

void TestMcpRpc::initTestCase()
{
    m_fixture = std::make_unique<CServerFixture>();
    m_handler = std::make_unique<CFakeToolHandler>(m_fixture->Server());
    McpServer *server = m_fixture->Server();
    m_fixture->Invoke([=]() {
        server->InitTools(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("echo")}}});
    });
    QVERIFY(m_fixture->StartSession(0));
}

void TestMcpRpc::cleanupTestCase()
{
    m_fixture->Stop();
    m_fixture.reset();
    m_handler.reset();
}

void TestMcpRpc::init()
{
    m_handler->SetHoldCalls(false);
    SetHandler(true);
    McpServer *server = m_fixture->Server();
    m_fixture->Invoke([=]() { server->SetResourceContext(0, {}); });
    if (!m_fixture->IsListening())
        QVERIFY(m_fixture->StartSession());
}

QString TestMcpRpc::Sid() const
{
    return QString::fromLatin1(m_fixture->SessionId());
}

void TestMcpRpc::SetHandler(bool withReceiver)
{
    McpServer *server = m_fixture->Server();
    CFakeToolHandler *handler = m_handler.get();
    m_fixture->Invoke([=]() { server->SetToolHandler(handler, withReceiver ? handler : nullptr); });
}

// Opens a connection that sends a tool call of the session (the fixture's by default) and
// waits until the handler has it.
std::unique_ptr<QTcpSocket> TestMcpRpc::SendCall(const QByteArray &id, const QByteArray &session)
{
    const int before = m_handler->CallCount();
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, m_fixture->BoundPort());
    if (!socket->waitForConnected(5000))
        return nullptr;
    socket->write(PostRequest(m_fixture->BoundPort(), ToolCall(id, R"({"name":"echo"})"),
                              SessionHeader(session.isEmpty() ? m_fixture->SessionId() : session)));
    socket->waitForBytesWritten(5000);
    QElapsedTimer timer;
    timer.start();
    while (m_handler->CallCount() == before && timer.elapsed() < 5000)
        QTest::qWait(5);
    return m_handler->CallCount() == before ? nullptr : std::move(socket);
}

void TestMcpRpc::methods_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("sent");      // Session: what the request names
    QTest::addColumn<int>("answered");  // Session: what the answer names

    // Requests name the fixture's session and are answered in it unless a row says otherwise.
    auto row = [](const char *name, const QByteArray &body, int status, const QByteArray &expected,
                  bool session, const QByteArray &headers = {}, int setup = Plain) {
        QTest::newRow(name) << headers << body << setup << status << expected << int(Current)
                            << int(session ? Current : None);
    };
    auto outside = [](const char *name, const QByteArray &body, int status, const QByteArray &expected,
                      int answered, const QByteArray &headers = {}) {
        QTest::newRow(name) << headers << body << int(Plain) << status << expected << int(None) << answered;
    };
    const QByteArray list = R"({"tools":[{"name":"echo"}]})";
    auto listResult = [&](const QByteArray &id) -> QByteArray {
        return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":)" + list + "}";
    };

    // strict JSON and the envelope, judged before the session
    row("duplicate key, id given", R"({"jsonrpc":"2.0","id":5,"method":"tools/list","id":6})", 400, kDuplicate, false);
    outside("not JSON, no session", "{", 400, "{}", None);
    row("duplicate key in arguments", ToolCall("5", R"({"name":"echo","arguments":{"x":1,"x":2}})"), 400, kDuplicate, false);
    row("not JSON", "{", 400, "{}", false);
    row("array", "[]", 400, "{}", false);
    row("too deep", R"({"jsonrpc":"2.0","method":"tools/list","x":)" + QByteArray(130, '[') + QByteArray(130, ']') + "}", 400, "{}", false);
    row("jsonrpc 1.0", R"({"jsonrpc":"1.0","id":1,"method":"tools/list"})", 400, "{}", false);
    row("jsonrpc as number", R"({"jsonrpc":2.0,"id":1,"method":"tools/list"})", 400, "{}", false);
    row("no jsonrpc", R"({"id":1,"method":"tools/list"})", 400, "{}", false);
    row("method as number", R"({"jsonrpc":"2.0","id":1,"method":7})", 400, "{}", false);
    row("no method", R"({"jsonrpc":"2.0","id":1})", 400, "{}", false);
    row("params as array", R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":[]})", 400, "{}", false);
    row("params null", R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":null})", 400, "{}", false);

    // ids are not constrained and come back as sent
    row("no id", R"({"jsonrpc":"2.0","method":"tools/list"})", 200, listResult("null"), true);
    row("string id", R"({"jsonrpc":"2.0","id":"abc","method":"tools/list"})", 200, listResult(R"("abc")"), true);
    row("object id", R"({"jsonrpc":"2.0","id":{"k":[1]},"method":"tools/list"})", 200, listResult(R"({"k":[1]})"), true);
    row("whole-number id a double holds", R"({"jsonrpc":"2.0","id":-9007199254740992,"method":"tools/list"})", 200,
        listResult("-9007199254740992"), true);
    // a whole number beyond 2^53 could only come back as a neighbour of itself: refused
    row("whole-number id beyond doubles", R"({"jsonrpc":"2.0","id":9007199254740993,"method":"tools/list"})", 400,
        "{}", false);
    row("tool call with a negative whole-number id beyond doubles",
        ToolCall("-9007199254740995", R"({"name":"echo"})"), 400, "{}", false);
    // beyond 64 bits the parser keeps it as a double, which would come back as "1e+20"
    row("whole-number id beyond 64 bits", R"({"jsonrpc":"2.0","id":99999999999999999999,"method":"tools/list"})", 400,
        "{}", false);

    // methods and the session header: "initialize" opens a session, every other request names one
    outside("initialize", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"anything":[1]}})", 200,
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)"
            R"("protocolVersion":"2024-11-05","serverInfo":{"name":"vyt-mcp-server","version":"1.0.0"}}})",
            Opened);
    row("initialize with session header", R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", 400,
        Error("1", -32600, "MCP_SESSION_HEADER_UNEXPECTED"), false);
    row("session header of this session", R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", 200,
        listResult("2"), true);
    outside("session header of another session", R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", 404,
            "{}", None, "mcp-session-id: 0123456789abcdef0123456789abcdef\r\n");
    outside("session header in capitals", R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", 404,
            "{}", None, "mcp-session-id: {SID_UPPER}\r\n");
    const QByteArray missing = "MCP_SESSION_HEADER_MISSING";
    outside("tools/list without session", R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", 400,
            Error("2", -32600, missing), None);
    outside("tools/call without session", ToolCall("2", R"({"name":"echo"})"), 400, Error("2", -32600, missing),
            None);
    outside("notification without session", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 400,
            Error("null", -32600, missing), None);
    outside("ping without session", R"({"jsonrpc":"2.0","id":"p","method":"ping"})", 400,
            Error(R"("p")", -32600, missing), None);
    row("ping", R"({"jsonrpc":"2.0","id":"p","method":"ping"})", 200, R"({"id":"p","jsonrpc":"2.0","result":{}})",
        true);
    row("ping with params", R"({"jsonrpc":"2.0","id":7,"method":"ping","params":{"_meta":{}}})", 200,
        R"({"id":7,"jsonrpc":"2.0","result":{}})", true);
    row("notifications/initialized", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, {}, true);
    // Every notification is answered 202 without a body, as the transport says; one the server
    // does not act on included.
    row("cancellation of nothing pending", R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":77}})",
        202, {}, true);
    row("cancellation without params", R"({"jsonrpc":"2.0","method":"notifications/cancelled"})", 202, {}, true);
    row("other notification", R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})", 202, {}, true);
    row("unknown method", R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})", 200,
        Error("3", -32601, "不支持的方法"), true);
    row("reconcile-only on tools/list", R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})", 200,
        Error("4", -32600, "MCP_RECONCILIATION_METHOD_INVALID"), true, "x-vyt_ai_reconcile_only: 1\r\n");
    outside("reconcile-only on initialize", R"({"jsonrpc":"2.0","id":4,"method":"initialize"})", 200,
            Error("4", -32600, "MCP_RECONCILIATION_METHOD_INVALID"), None, "x-vyt_ai_reconcile_only: 1\r\n");

    // tools/call parameters
    const QByteArray invalid = "Invalid tools/call parameters";
    row("call without params", R"({"jsonrpc":"2.0","id":5,"method":"tools/call"})", 200, Error("5", -32602, invalid), true);
    row("call with empty name", ToolCall("5", R"({"name":""})"), 200, Error("5", -32602, invalid), true);
    row("call with numeric name", ToolCall("5", R"({"name":1})"), 200, Error("5", -32602, invalid), true);
    row("call with array arguments", ToolCall("5", R"({"name":"echo","arguments":[]})"), 200, Error("5", -32602, invalid), true);
    row("call with null arguments", ToolCall("5", R"({"name":"echo","arguments":null})"), 200, Error("5", -32602, invalid), true);
    row("call without arguments", ToolCall("6", R"({"name":"echo"})"), 200, Echo(6, "echo"), true);
    row("call with arguments", ToolCall(R"("c-7")", R"({"name":"read-var","arguments":{"n":3,"v":["a"]}})"), 200,
        Echo("c-7", "read-var", QJsonObject{{"n", 3}, {"v", QJsonArray{"a"}}}), true);
    row("reconcile-only call", ToolCall("8", R"({"name":"start-connect"})"), 200,
        Echo(8, "start-connect", {}, true), true, "x-vyt_ai_reconcile_only: 1\r\n");
    row("call without handler", ToolCall("9", R"({"name":"echo"})"), 200,
        Error("9", -32603, "未注册 ToolHandler"), true, {}, NoHandler);

    // the resource context
    const QByteArray stale = "MCP_TOOL_APPROVAL_STALE_CONTEXT";
    const QByteArray call = ToolCall("10", R"({"name":"echo"})");
    row("context: headers present", call, 200, Echo(10, "echo"), true, kContext, WithContext);
    row("context: no headers", call, 200, Error("10", -32041, stale), true, {}, WithContext);
    row("context: epoch only", call, 200, Error("10", -32041, stale), true, "x-vyt_ai_resource_epoch: 42\r\n", WithContext);
    row("context: digest only", call, 200, Error("10", -32041, stale), true, "x-vyt_ai_resource_digest: " + kDigest + "\r\n", WithContext);
    row("context: leading zero", call, 200, Error("10", -32041, stale), true,
        "x-vyt_ai_resource_epoch: 042\r\nx-vyt_ai_resource_digest: " + kDigest + "\r\n", WithContext);
    row("context: other epoch", call, 200, Error("10", -32041, stale), true,
        "x-vyt_ai_resource_epoch: 43\r\nx-vyt_ai_resource_digest: " + kDigest + "\r\n", WithContext);
    row("context: epoch beyond 64 bits", call, 200, Error("10", -32041, stale), true,
        "x-vyt_ai_resource_epoch: 18446744073709551658\r\nx-vyt_ai_resource_digest: " + kDigest + "\r\n", WithContext);
    row("context: upper-case digest", call, 200, Error("10", -32041, stale), true,
        "x-vyt_ai_resource_epoch: 42\r\nx-vyt_ai_resource_digest: " + kDigest.toUpper() + "\r\n", WithContext);
    row("context: other digest", call, 200, Error("10", -32041, stale), true,
        "x-vyt_ai_resource_epoch: 42\r\nx-vyt_ai_resource_digest: " + kDigest.chopped(1) + "e\r\n", WithContext);
    row("context: not asked of tools/list", R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", 200,
        listResult("2"), true, {}, WithContext);
    row("no context: headers not looked at", call, 200, Echo(10, "echo"), true,
        "x-vyt_ai_resource_epoch: 042\r\nx-vyt_ai_resource_digest: X\r\n");
}

void TestMcpRpc::methods()
{
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, body);
    QFETCH(int, setup);
    QFETCH(int, status);
    QFETCH(QByteArray, expected);
    QFETCH(int, sent);
    QFETCH(int, answered);

    McpServer *server = m_fixture->Server();
    if (setup & WithContext)
        m_fixture->Invoke([=]() { server->SetResourceContext(42, kDigest); });
    if (setup & NoHandler)
        m_fixture->Invoke([=]() { server->SetToolHandler(nullptr, nullptr); });
    headers.replace("{SID_UPPER}", m_fixture->SessionId().toUpper());
    const QByteArray response = m_fixture->Post(body, headers, sent == Current);
    QByteArray session;
    if (answered == Current) {
        session = m_fixture->SessionId();
    } else if (answered == Opened) {
        session = SessionIdOf(response);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromLatin1(session)).hasMatch());
        QVERIFY(session != m_fixture->SessionId());
    }
    QCOMPARE(response, Response(status, expected, session));
}

// Calls reach the handler in the receiver's thread, or in the server's thread without one.
void TestMcpRpc::handlerThreads()
{
    const QByteArray call = ToolCall("1", R"({"name":"echo"})");
    QCOMPARE(m_fixture->Post(call), Response(200, Echo(1, "echo"), m_fixture->SessionId()));
    QCOMPARE(m_handler->Calls().last().thread, m_handler->Thread());
    QCOMPARE(m_handler->Calls().last().session, QString::fromLatin1(m_fixture->SessionId()));

    SetHandler(false);
    QCOMPARE(m_fixture->Post(call), Response(200, Echo(1, "echo"), m_fixture->SessionId()));
    QCOMPARE(m_handler->Calls().last().thread, m_fixture->Thread());
    QCOMPARE(m_handler->Calls().last().session, QString::fromLatin1(m_fixture->SessionId()));
}

// A context that cannot be checked is not kept: tool calls then need none, and the log says so.
void TestMcpRpc::invalidContextIsDroppedWithWarning_data()
{
    QTest::addColumn<quint64>("epoch");
    QTest::addColumn<QByteArray>("digest");

    QTest::newRow("upper-case digest") << quint64(42) << kDigest.toUpper();
    QTest::newRow("short digest") << quint64(42) << kDigest.chopped(1);
    QTest::newRow("no digest") << quint64(42) << QByteArray();
    QTest::newRow("digest without epoch") << quint64(0) << kDigest;
}

void TestMcpRpc::invalidContextIsDroppedWithWarning()
{
    QFETCH(quint64, epoch);
    QFETCH(QByteArray, digest);

    McpServer *server = m_fixture->Server();
    m_fixture->Invoke([=]() { server->SetResourceContext(42, kDigest); });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^McpServer::SetResourceContext "));
    m_fixture->Invoke([=]() { server->SetResourceContext(epoch, digest); });
    QCOMPARE(m_fixture->Post(ToolCall("1", R"({"name":"echo"})")),
             Response(200, Echo(1, "echo"), m_fixture->SessionId()));
}

// The asking connection goes away while the call is queued, running or finished.
void TestMcpRpc::cancellationPhases_data()
{
    QTest::addColumn<QByteArray>("before");   // s = TryStartExecution, f = FinishExecution
    QTest::addColumn<int>("phase");

    QTest::newRow("queued") << QByteArray() << int(AgentLinkCancellationState::CancelledBeforeExecution);
    QTest::newRow("running") << QByteArray("s") << int(AgentLinkCancellationState::CancelledDuringExecution);
    QTest::newRow("finished") << QByteArray("sf") << int(AgentLinkCancellationState::CancelledAfterFinish);
}

void TestMcpRpc::cancellationPhases()
{
    QFETCH(QByteArray, before);
    QFETCH(int, phase);

    m_handler->SetHoldCalls(true);
    auto client = SendCall("11");
    QVERIFY(client);
    const auto state = m_handler->Calls().last().state;
    QCOMPARE(state->CurrentPhase(), AgentLinkCancellationState::Pending);
    if (before.contains('s'))
        QVERIFY(state->TryStartExecution());
    if (before.contains('f'))
        state->FinishExecution();

    client->abort();
    QTRY_COMPARE(int(state->CurrentPhase()), phase);
    QVERIFY(!state->TryStartExecution());
    state->FinishExecution();
    QCOMPARE(int(state->CurrentPhase()), phase);

    // The late result finds nothing pending; the server goes on serving.
    m_fixture->Server()->PostToolResult(Sid(), CFakeToolHandler::EchoResult(11, "echo", {}, false));
    m_handler->SetHoldCalls(false);
    QCOMPARE(m_fixture->Post(ToolCall("11", R"({"name":"echo"})")),
             Response(200, Echo(11, "echo"), m_fixture->SessionId()));
}

// notifications/cancelled: a call the handler has not started is answered cancelled at once
// and never starts; its id stays taken until the handler has answered, whose answer is dropped.
// A call that runs goes on and is answered with what it did.
void TestMcpRpc::cancelledCallIsAnsweredAndNeverStarts()
{
    m_handler->SetHoldCalls(true);
    const QByteArray cancel =
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"q-1","reason":"user"}})";
    auto queued = SendCall(R"("q-1")");
    QVERIFY(queued);
    const auto queuedState = m_handler->Calls().last().state;
    QCOMPARE(m_fixture->Post(cancel), Response(202, {}, m_fixture->SessionId()));
    QCOMPARE(ReadUntilClosed(*queued), Response(200, Error(R"("q-1")", -32049, "MCP_TOOL_CALL_CANCELLED"),
                                                m_fixture->SessionId()));
    QCOMPARE(queuedState->CurrentPhase(), AgentLinkCancellationState::CancelledBeforeExecution);
    QVERIFY(!queuedState->TryStartExecution());
    // The id is still the cancelled call's until the handler answers it.
    QCOMPARE(m_fixture->Post(ToolCall(R"("q-1")", R"({"name":"echo"})")),
             Response(200, Error(R"("q-1")", -32043, "MCP_TOOL_CALL_IN_PROGRESS"), m_fixture->SessionId()));
    m_fixture->Server()->PostToolResult(Sid(), CFakeToolHandler::EchoResult("q-1", "echo", {}, false));

    auto running = SendCall("21");
    QVERIFY(running);
    const auto runningState = m_handler->Calls().last().state;
    QVERIFY(runningState->TryStartExecution());
    QCOMPARE(m_fixture->Post(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":21}})"),
             Response(202, {}, m_fixture->SessionId()));
    QCOMPARE(runningState->CurrentPhase(), AgentLinkCancellationState::CancelledDuringExecution);
    runningState->FinishExecution();
    m_fixture->Server()->PostToolResult(Sid(), CFakeToolHandler::EchoResult(21, "echo", {}, false));
    QCOMPARE(ReadUntilClosed(*running), Response(200, Echo(21, "echo"), m_fixture->SessionId()));

    // Another session cannot cancel the call.
    auto other = SendCall("22");
    QVERIFY(other);
    const auto otherState = m_handler->Calls().last().state;
    const QByteArray session = m_fixture->OpenSession();
    QCOMPARE(m_fixture->Post(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":22}})",
                             SessionHeader(session), false),
             Response(202, {}, session));
    QCOMPARE(otherState->CurrentPhase(), AgentLinkCancellationState::Pending);
    // A cancellation naming a whole number beyond 2^53 is not taken for its neighbour's call.
    const qint64 kNeighbour = qint64(1) << 53;
    auto neighbour = SendCall(QByteArray::number(kNeighbour));
    QVERIFY(neighbour);
    const auto neighbourState = m_handler->Calls().last().state;
    QCOMPARE(m_fixture->Post(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)"
                             + QByteArray::number(kNeighbour + 1) + "}}"),
             Response(202, {}, m_fixture->SessionId()));
    QCOMPARE(neighbourState->CurrentPhase(), AgentLinkCancellationState::Pending);
    m_fixture->Server()->PostToolResult(Sid(), CFakeToolHandler::EchoResult(kNeighbour, "echo", {}, false));
    QCOMPARE(ReadUntilClosed(*neighbour), Response(200, Echo(kNeighbour, "echo"), m_fixture->SessionId()));
    m_handler->SetHoldCalls(false);
    m_fixture->Server()->PostToolResult(Sid(), CFakeToolHandler::EchoResult(22, "echo", {}, false));
    QCOMPARE(ReadUntilClosed(*other), Response(200, Echo(22, "echo"), m_fixture->SessionId()));
    // Answered: the id is free again.
    QCOMPARE(m_fixture->Post(ToolCall(R"("q-1")", R"({"name":"echo"})")),
             Response(200, Echo("q-1", "echo"), m_fixture->SessionId()));
}

void TestMcpRpc::stopCancelsPendingCalls()
{
    m_handler->SetHoldCalls(true);
    auto client = SendCall("12");
    QVERIFY(client);
    const auto state = m_handler->Calls().last().state;
    m_fixture->Stop();
    QCOMPARE(state->CurrentPhase(), AgentLinkCancellationState::CancelledBeforeExecution);
    QCOMPARE(ReadUntilClosed(*client), QByteArray());
}

void TestMcpRpc::resultQueuedBeforeStopIsDropped()
{
    m_handler->SetHoldCalls(true);
    auto client = SendCall("13");
    QVERIFY(client);
    McpServer *server = m_fixture->Server();
    const QString sid = Sid();
    // Both run in the server's thread, so the result is still queued when Stop runs.
    m_fixture->Invoke([=]() {
        server->PostToolResult(sid, CFakeToolHandler::EchoResult(13, "echo", {}, false));
        server->Stop();
    });
    QCOMPARE(ReadUntilClosed(*client), QByteArray());
}

void TestMcpRpc::resultForOtherIdIsDropped()
{
    m_handler->SetHoldCalls(true);
    auto client = SendCall("14");
    QVERIFY(client);
    m_fixture->Server()->PostToolResult(Sid(), CFakeToolHandler::EchoResult(15, "echo", {}, false));
    // The right id of another session, or of no session, is another call.
    m_fixture->Server()->PostToolResult(QString(), CFakeToolHandler::EchoResult(14, "echo", {}, false));
    m_fixture->Server()->PostToolResult(QString(32, QLatin1Char('0')), CFakeToolHandler::EchoResult(14, "echo", {}, false));
    m_fixture->Server()->PostToolResult(Sid(), CFakeToolHandler::EchoResult(14.0, "echo", {}, false));
    QCOMPARE(ReadUntilClosed(*client), Response(200, Echo(14, "echo"), m_fixture->SessionId()));
}

// A second call of the session with an id whose call is still pending runs nothing: it is
// answered at once that the call is in progress, and the first connection keeps waiting for
// its own answer.
void TestMcpRpc::sameIdOnTwoConnections()
{
    m_handler->SetHoldCalls(true);
    auto first = SendCall(R"("dup")");
    QVERIFY(first);
    const int calls = m_handler->CallCount();
    const auto firstState = m_handler->Calls().last().state;
    QCOMPARE(m_fixture->Post(ToolCall(R"("dup")", R"({"name":"echo"})"), "x-vyt_ai_reconcile_only: 1\r\n"),
             Response(200, Error(R"("dup")", -32043, "MCP_TOOL_CALL_IN_PROGRESS"), m_fixture->SessionId()));
    QCOMPARE(m_fixture->Post(ToolCall(R"("dup")", R"({"name":"other"})")),
             Response(200, Error(R"("dup")", -32043, "MCP_TOOL_CALL_IN_PROGRESS"), m_fixture->SessionId()));
    QCOMPARE(m_handler->CallCount(), calls);
    QCOMPARE(firstState->CurrentPhase(), AgentLinkCancellationState::Pending);

    m_fixture->Server()->PostToolResult(Sid(), CFakeToolHandler::EchoResult("dup", "first", {}, false));
    QCOMPARE(ReadUntilClosed(*first), Response(200, Echo("dup", "first"), m_fixture->SessionId()));
    // Answered, the id is free for the next call.
    m_handler->SetHoldCalls(false);
    QCOMPARE(m_fixture->Post(ToolCall(R"("dup")", R"({"name":"echo"})")),
             Response(200, Echo("dup", "echo"), m_fixture->SessionId()));
}

// Every "initialize" opens a session of its own; each is answered under its own id, and a
// session that was never opened, or ended with a stop, is not found.
void TestMcpRpc::eachInitializeOpensItsOwnSession()
{
    const QByteArray a = m_fixture->OpenSession();
    const QByteArray b = m_fixture->OpenSession();
    QVERIFY(a.size() == 32 && b.size() == 32);
    QVERIFY(a != b && a != m_fixture->SessionId());
    const QByteArray list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    for (const QByteArray &session : {a, b})
        QCOMPARE(SessionIdOf(m_fixture->Post(list, SessionHeader(session), false)), session);

    m_fixture->Stop();
    QVERIFY(m_fixture->StartSession());
    QCOMPARE(m_fixture->Post(list, SessionHeader(a), false), Response(404, "{}"));
    QCOMPARE(SessionIdOf(m_fixture->Post(list)), m_fixture->SessionId());
}

// Sessions are bounded: a new one ends the session idle longest, never one whose call is
// still pending, and a session in use stays.
void TestMcpRpc::idleSessionsEndOldestFirst()
{
    const int limit = 32;
    McpServer *server = m_fixture->Server();
    m_fixture->Invoke([=]() { server->SetSessionLimits(limit, McpServer::kSessionIdleMs); });
    m_fixture->Stop();
    QVERIFY(m_fixture->StartSession()); // the fixture's session is the oldest
    const QByteArray list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    m_handler->SetHoldCalls(true);
    const QByteArray busy = m_fixture->OpenSession();
    auto pending = SendCall("1", busy);
    QVERIFY(pending);
    const QByteArray used = m_fixture->OpenSession();
    QList<QByteArray> opened{m_fixture->SessionId(), busy, used};
    while (opened.size() < limit)
        opened << m_fixture->OpenSession();
    QVERIFY(!opened.contains(QByteArray()));
    QCOMPARE(SessionIdOf(m_fixture->Post(list, SessionHeader(used), false)), used);

    // Full: the next session ends the fixture's, the next after it the oldest idle one after
    // that, passing over the busy session and the one just used.
    const QByteArray next = m_fixture->OpenSession();
    QCOMPARE(m_fixture->Post(list), Response(404, "{}"));
    QCOMPARE(SessionIdOf(m_fixture->Post(list, SessionHeader(opened.at(3)), false)), opened.at(3));
    m_fixture->OpenSession();
    QCOMPARE(m_fixture->Post(list, SessionHeader(opened.at(4)), false), Response(404, "{}"));
    for (const QByteArray &alive : {busy, used, opened.at(3), next})
        QCOMPARE(SessionIdOf(m_fixture->Post(list, SessionHeader(alive), false)), alive);

    m_fixture->Server()->PostToolResult(QString::fromLatin1(busy), CFakeToolHandler::EchoResult(1, "echo", {}, false));
    QCOMPARE(ReadUntilClosed(*pending), Response(200, Echo(1, "echo"), busy));
    m_handler->SetHoldCalls(false);
    m_fixture->Invoke([=]() { server->SetSessionLimits(McpServer::kMaxSessions, McpServer::kSessionIdleMs); });
    m_fixture->Stop();
}

// A client done with its session ends it with DELETE: 200, then the session is unknown; a call
// it still had running is answered all the same; a second DELETE gets 404. The sessions a
// client ended leave room, so more clients than the session limit come and go without ending
// the session of one that stays idle.
void TestMcpRpc::deleteEndsTheSession()
{
    const int limit = 8;
    McpServer *server = m_fixture->Server();
    m_fixture->Invoke([=]() { server->SetSessionLimits(limit, McpServer::kSessionIdleMs); });
    const QByteArray list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    auto end = [this](const QByteArray &session) {
        return Exchange(m_fixture->BoundPort(),
                        "DELETE /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_fixture->BoundPort())
                            + "\r\n" + SessionHeader(session) + "\r\n");
    };

    m_handler->SetHoldCalls(true);
    const QByteArray leaving = m_fixture->OpenSession();
    auto pending = SendCall("5", leaving);
    QVERIFY(pending);
    QTRY_COMPARE(m_handler->CallCount() > 0, true);
    QCOMPARE(end(leaving), Response(200, "{}"));
    QCOMPARE(m_fixture->Post(list, SessionHeader(leaving), false), Response(404, "{}"));
    QCOMPARE(end(leaving), Response(404, "{}"));
    m_fixture->Server()->PostToolResult(QString::fromLatin1(leaving), CFakeToolHandler::EchoResult(5, "echo", {}, false));
    QCOMPARE(ReadUntilClosed(*pending), Response(200, Echo(5, "echo"), leaving));
    m_handler->SetHoldCalls(false);

    for (int client = 0; client < 4 * limit; ++client) {
        const QByteArray session = m_fixture->OpenSession();
        QCOMPARE(SessionIdOf(m_fixture->Post(list, SessionHeader(session), false)), session);
        QCOMPARE(end(session), Response(200, "{}"));
    }
    QCOMPARE(SessionIdOf(m_fixture->Post(list)), m_fixture->SessionId());
    m_fixture->Invoke([=]() { server->SetSessionLimits(McpServer::kMaxSessions, McpServer::kSessionIdleMs); });
}

// A session without a request for longer than the idle time is ended; one in use stays.
void TestMcpRpc::sessionsEndAfterTheirIdleTime()
{
    const qint64 idleMs = 3000;
    McpServer *server = m_fixture->Server();
    m_fixture->Invoke([=]() { server->SetSessionLimits(McpServer::kMaxSessions, idleMs); });
    const QByteArray list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    const QByteArray idle = m_fixture->OpenSession();
    const QByteArray busy = m_fixture->OpenSession();
    QElapsedTimer clock;
    clock.start();
    // Used every 100 ms (far within its idle time) while the other one idles out.
    QByteArray answer;
    while (clock.elapsed() < 20000) {
        QCOMPARE(SessionIdOf(m_fixture->Post(list, SessionHeader(busy), false)), busy);
        if (clock.elapsed() > idleMs) {
            answer = m_fixture->Post(list, SessionHeader(idle), false);
            break;
        }
        QTest::qWait(100);
    }
    QCOMPARE(answer, Response(404, "{}"));
    QCOMPARE(SessionIdOf(m_fixture->Post(list, SessionHeader(busy), false)), busy);
    m_fixture->Invoke([=]() { server->SetSessionLimits(McpServer::kMaxSessions, McpServer::kSessionIdleMs); });
}

// Two sessions with a call of the same id at once: each result reaches its own connection, and
// one session's client leaving cancels only its own call.
void TestMcpRpc::sameIdInTwoSessions()
{
    m_handler->SetHoldCalls(true);
    const QByteArray other = m_fixture->OpenSession();
    auto mine = SendCall("1");
    QVERIFY(mine);
    const auto mineState = m_handler->Calls().last().state;
    auto theirs = SendCall("1", other);
    QVERIFY(theirs);
    const CFakeToolHandler::Call theirCall = m_handler->Calls().last();
    QCOMPARE(theirCall.session, QString::fromLatin1(other));

    m_fixture->Server()->PostToolResult(QString::fromLatin1(other),
                                        CFakeToolHandler::EchoResult(1, "theirs", {}, false));
    QCOMPARE(ReadUntilClosed(*theirs), Response(200, Echo(1, "theirs"), other));
    QCOMPARE(mine->state(), QAbstractSocket::ConnectedState);

    auto third = SendCall("1", other);
    QVERIFY(third);
    const auto thirdState = m_handler->Calls().last().state;
    mine->abort();
    QTRY_COMPARE(mineState->CurrentPhase(), AgentLinkCancellationState::CancelledBeforeExecution);
    QCOMPARE(thirdState->CurrentPhase(), AgentLinkCancellationState::Pending);
    m_fixture->Server()->PostToolResult(QString::fromLatin1(other),
                                        CFakeToolHandler::EchoResult(1, "third", {}, false));
    QCOMPARE(ReadUntilClosed(*third), Response(200, Echo(1, "third"), other));
    m_handler->SetHoldCalls(false);
}

// The project's own client (tools/mcpclient/mcp_client.py) ends each session it opens: one-shot
// calls, twice as many as the server keeps sessions, leave the session of a client that stays
// idle, and the fixture's own, alone. Before, each call left its session behind.
void TestMcpRpc::projectClientEndsItsSessions()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    const int limit = 4;
    McpServer *server = m_fixture->Server();
    m_fixture->Invoke([=]() { server->SetSessionLimits(limit, McpServer::kSessionIdleMs); });
    const QByteArray idle = m_fixture->OpenSession();
    const QByteArray list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    for (int i = 0; i < 2 * limit; ++i) {
        QProcess client;
        client.start(python, {QStringLiteral(ORVANE_MCP_CLIENT_SCRIPT), QStringLiteral("--settings"),
                              QStringLiteral("/nonexistent/orvane.ini"), QStringLiteral("--port"),
                              QString::number(m_fixture->BoundPort()), QStringLiteral("call"),
                              QStringLiteral("echo"), QStringLiteral("{\"n\": %1}").arg(i)});
        QVERIFY(client.waitForFinished(30000));
        QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
        QVERIFY(client.readAllStandardOutput().contains("echo"));
    }
    for (const QByteArray &session : {idle, m_fixture->SessionId()})
        QCOMPARE(SessionIdOf(m_fixture->Post(list, SessionHeader(session), false)), session);
    m_fixture->Invoke([=]() { server->SetSessionLimits(McpServer::kMaxSessions, McpServer::kSessionIdleMs); });
}

// A handler without a receiver takes the calls in the server's thread and answers them from
// threads of its own, all at once: each connection gets the answer to its own call, whatever the
// kind of its id.
void TestMcpRpc::resultsPostedFromManyThreadsReachTheirCalls()
{
    SetHandler(false);
    m_handler->SetHoldCalls(true);
    const QList<QByteArray> ids{"1", "2", "3.5", "-4", R"("s-5")", R"("读-6")", R"("7")", R"("")"};
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (const QByteArray &id : ids) {
        clients.push_back(SendCall(id));
        QVERIFY2(clients.back(), id.constData());
        QCOMPARE(m_handler->Calls().last().thread, m_fixture->Thread());
    }
    const QList<CFakeToolHandler::Call> calls = m_handler->Calls().mid(m_handler->CallCount() - ids.size());
    McpServer *server = m_fixture->Server();
    std::vector<std::thread> answering;
    // Last call first, so that no answer finds its call by order.
    for (int i = calls.size() - 1; i >= 0; --i) {
        const CFakeToolHandler::Call call = calls.at(i);
        answering.emplace_back([server, call]() {
            server->PostToolResult(call.session, CFakeToolHandler::EchoResult(call.id, call.toolName, {}, false));
        });
    }
    for (std::thread &thread : answering)
        thread.join();
    for (int i = 0; i < ids.size(); ++i) {
        const QJsonValue id = QJsonDocument::fromJson("[" + ids.at(i) + "]").array().at(0);
        QCOMPARE(ReadUntilClosed(*clients.at(size_t(i))),
                 Response(200, Echo(id, "echo"), m_fixture->SessionId()));
    }
}

QTEST_GUILESS_MAIN(TestMcpRpc)
#include "tst_mcprpc.moc"

