#include "agentlinkcancellationstate.h"
#include "mcpserver.h"
#include "mcptestsupport.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

enum Setup {
    Plain = 0,
    WithContext = 1,   // resource epoch 42 with kDigest
    NoHandler = 2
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
    void stopCancelsPendingCalls();
    void resultQueuedBeforeStopIsDropped();
    void resultForOtherIdIsDropped();
    void sameIdOnTwoConnections();

private:
    std::unique_ptr<QTcpSocket> SendCall(const QByteArray &id);
    void SetHandler(bool withReceiver);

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

void TestMcpRpc::SetHandler(bool withReceiver)
{
    McpServer *server = m_fixture->Server();
    CFakeToolHandler *handler = m_handler.get();
    m_fixture->Invoke([=]() { server->SetToolHandler(handler, withReceiver ? handler : nullptr); });
}

// Opens a connection that sends a tool call and waits until the handler has it.
std::unique_ptr<QTcpSocket> TestMcpRpc::SendCall(const QByteArray &id)
{
    const int before = m_handler->CallCount();
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, m_fixture->BoundPort());
    if (!socket->waitForConnected(5000))
        return nullptr;
    socket->write(PostRequest(m_fixture->BoundPort(), ToolCall(id, R"({"name":"echo"})")));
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
    QTest::addColumn<bool>("session");

    auto row = [](const char *name, const QByteArray &body, int status, const QByteArray &expected,
                  bool session, const QByteArray &headers = {}, int setup = Plain) {
        QTest::newRow(name) << headers << body << setup << status << expected << session;
    };
    const QByteArray list = R"({"tools":[{"name":"echo"}]})";
    auto listResult = [&](const QByteArray &id) -> QByteArray {
        return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":)" + list + "}";
    };

    // strict JSON and the envelope
    row("duplicate key, id given", R"({"jsonrpc":"2.0","id":5,"method":"tools/list","id":6})", 400, kDuplicate, false);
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

    // methods and the session header
    row("initialize", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"anything":[1]}})", 200,
        R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)"
        R"("protocolVersion":"2024-11-05","serverInfo":{"name":"vyt-mcp-server","version":"1.0.0"}}})",
        true);
    row("initialize with session header", R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", 400,
        Error("1", -32600, "MCP_SESSION_HEADER_UNEXPECTED"), false, "mcp-session-id: {SID}\r\n");
    row("session header of this session", R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", 200,
        listResult("2"), true, "mcp-session-id: {SID}\r\n");
    row("session header of another session", R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", 404,
        "{}", false, "mcp-session-id: 0123456789abcdef0123456789abcdef\r\n");
    row("notifications/initialized", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, {}, true);
    row("other notification", R"({"jsonrpc":"2.0","method":"notifications/cancelled"})", 200,
        Error("null", -32601, "不支持的方法"), true);
    row("unknown method", R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})", 200,
        Error("3", -32601, "不支持的方法"), true);
    row("reconcile-only on tools/list", R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})", 200,
        Error("4", -32600, "MCP_RECONCILIATION_METHOD_INVALID"), true, "x-vyt_ai_reconcile_only: 1\r\n");
    row("reconcile-only on initialize", R"({"jsonrpc":"2.0","id":4,"method":"initialize"})", 200,
        Error("4", -32600, "MCP_RECONCILIATION_METHOD_INVALID"), true, "x-vyt_ai_reconcile_only: 1\r\n");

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
    QFETCH(bool, session);

    McpServer *server = m_fixture->Server();
    if (setup & WithContext)
        m_fixture->Invoke([=]() { server->SetResourceContext(42, kDigest); });
    if (setup & NoHandler)
        m_fixture->Invoke([=]() { server->SetToolHandler(nullptr, nullptr); });
    headers.replace("{SID}", m_fixture->SessionId());
    QCOMPARE(m_fixture->Post(body, headers),
             Response(status, expected, session ? m_fixture->SessionId() : QByteArray()));
}

// Calls reach the handler in the receiver's thread, or in the server's thread without one.
void TestMcpRpc::handlerThreads()
{
    const QByteArray call = ToolCall("1", R"({"name":"echo"})");
    QCOMPARE(m_fixture->Post(call), Response(200, Echo(1, "echo"), m_fixture->SessionId()));
    QCOMPARE(m_handler->Calls().last().thread, m_handler->Thread());

    SetHandler(false);
    QCOMPARE(m_fixture->Post(call), Response(200, Echo(1, "echo"), m_fixture->SessionId()));
    QCOMPARE(m_handler->Calls().last().thread, m_fixture->Thread());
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
    m_fixture->Server()->PostToolResult(CFakeToolHandler::EchoResult(11, "echo", {}, false));
    m_handler->SetHoldCalls(false);
    QCOMPARE(m_fixture->Post(ToolCall("11", R"({"name":"echo"})")),
             Response(200, Echo(11, "echo"), m_fixture->SessionId()));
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
    // Both run in the server's thread, so the result is still queued when Stop runs.
    m_fixture->Invoke([=]() {
        server->PostToolResult(CFakeToolHandler::EchoResult(13, "echo", {}, false));
        server->Stop();
    });
    QCOMPARE(ReadUntilClosed(*client), QByteArray());
}

void TestMcpRpc::resultForOtherIdIsDropped()
{
    m_handler->SetHoldCalls(true);
    auto client = SendCall("14");
    QVERIFY(client);
    m_fixture->Server()->PostToolResult(CFakeToolHandler::EchoResult(15, "echo", {}, false));
    m_fixture->Server()->PostToolResult(CFakeToolHandler::EchoResult(14.0, "echo", {}, false));
    QCOMPARE(ReadUntilClosed(*client), Response(200, Echo(14, "echo"), m_fixture->SessionId()));
}

// A second call with the same id takes the pending entry over; the first connection is answered
// at once instead of holding a connection slot, and its call is not cancelled.
void TestMcpRpc::sameIdOnTwoConnections()
{
    m_handler->SetHoldCalls(true);
    auto first = SendCall(R"("dup")");
    QVERIFY(first);
    const auto firstState = m_handler->Calls().last().state;
    auto second = SendCall(R"("dup")");
    QVERIFY(second);

    QCOMPARE(ReadUntilClosed(*first),
             Response(200, Error(R"("dup")", -32043, "MCP_TOOL_CALL_IN_PROGRESS"), m_fixture->SessionId()));
    QCOMPARE(firstState->CurrentPhase(), AgentLinkCancellationState::Pending);

    m_fixture->Server()->PostToolResult(CFakeToolHandler::EchoResult("dup", "first", {}, false));
    QCOMPARE(ReadUntilClosed(*second), Response(200, Echo("dup", "first"), m_fixture->SessionId()));
}

QTEST_GUILESS_MAIN(TestMcpRpc)
#include "tst_mcprpc.moc"
