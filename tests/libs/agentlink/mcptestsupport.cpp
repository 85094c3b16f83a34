/*
 * Runs an MCP server on a thread of its own and plays both of its neighbours: the HTTP client on
 * one side, the tool handler on the other. Calls to the server are queued to its thread and block
 * the test until done, while requests travel over plain loopback sockets and come back as raw
 * bytes to compare with a response built here. Tool calls reach the fake handler as events on a
 * third thread; it records them under a mutex and posts an echo back to the server.
 */
#include "mcptestsupport.h"

#include "agentlinkcallevent.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTcpSocket>

CServerFixture::CServerFixture()
    : m_server(new McpServer)
{
    m_server->moveToThread(&m_thread);
    // The server is deleted in its own thread as that thread finishes, so the wait in the
    // destructor also covers the deletion.
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
}

CServerFixture::~CServerFixture()
{
    m_thread.quit();
    m_thread.wait();
}

bool CServerFixture::Start(quint16 port)
{
    bool started = false;
    // Capturing a local by reference works because Invoke returns only after the lambda has run;
    // calling this from the server's own thread would deadlock.
    Invoke([&]() { started = m_server->Start(port); });
    return started;
}

void CServerFixture::Stop()
{
    Invoke([&]() { m_server->Stop(); });
}

bool CServerFixture::IsListening()
{
    bool listening = false;
    Invoke([&]() { listening = m_server->isListening(); });
    return listening;
}

quint16 CServerFixture::Port()
{
    quint16 port = 0;
    Invoke([&]() { port = m_server->serverPort(); });
    return port;
}

bool CServerFixture::StartSession(quint16 port)
{
    if (!Start(port))
        return false;
    // Port 0 lets the system choose, so the real port is read back, and before OpenSession, whose
    // Post connects to m_boundPort. Start alone leaves m_boundPort as it was.
    m_boundPort = Port();
    m_sessionId = OpenSession();
    return m_sessionId.size() == 32;
}

QByteArray CServerFixture::OpenSession()
{
    return SessionIdOf(Post(R"({"jsonrpc":"2.0","id":0,"method":"initialize"})",
                            "x-api-key: s3cret-key\r\nx-vyt_ai_native_token: tok-123\r\n", false));
}

QByteArray CServerFixture::Post(const QByteArray &body, const QByteArray &extraHeaders, bool inSession)
{
    const QByteArray headers = inSession ? SessionHeader(m_sessionId) + extraHeaders : extraHeaders;
    return Exchange(m_boundPort, PostRequest(m_boundPort, body, headers));
}

QByteArray SessionHeader(const QByteArray &sessionId)
{
    return "mcp-session-id: " + sessionId + "\r\n";
}

QByteArray ReadUntilClosed(QTcpSocket &socket, int timeoutMs)
{
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < timeoutMs) {
        // Time passes between the loop test and this line: at 10001 of 10000 ms the difference is
        // -1, which Qt takes as no time limit, hence the lower bound of 1.
        if (!socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, timeoutMs - timer.elapsed()))))
            break;
        received += socket.readAll();
    }
    // Picks up bytes still buffered when the peer closed, also when the socket was already
    // disconnected on entry and the loop never ran.
    received += socket.readAll();
    return received;
}

QByteArray Exchange(quint16 port, const QByteArray &request, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return QByteArrayLiteral("<no connection>");
    socket.write(request);
    return ReadUntilClosed(socket, timeoutMs);
}

QByteArray PostRequest(quint16 port, const QByteArray &body, const QByteArray &extraHeaders)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
           + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

QByteArray Response(int status, const QByteArray &body, const QByteArray &sessionId)
{
    // A status missing from this table yields an empty reason. Tests compare whole responses, so
    // the order of the header lines below matters too.
    static const QHash<int, QByteArray> reasons = {
        {200, "OK"}, {202, "Accepted"}, {400, "Bad Request"}, {401, "Unauthorized"},
        {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
        {408, "Request Timeout"}, {411, "Length Required"}, {413, "Payload Too Large"},
        {415, "Unsupported Media Type"}, {431, "Request Header Fields Too Large"},
        {503, "Service Unavailable"}};
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status)
                      + "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n"
                        "X-Content-Type-Options: nosniff\r\n";
    if (status == 405)
        text += "Allow: POST, DELETE\r\n";
    if (!sessionId.isEmpty())
        text += "Mcp-Session-Id: " + sessionId + "\r\n";
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    return text + body;
}

QByteArray SessionIdOf(const QByteArray &response)
{
    // The leading CR LF ties the match to the start of a header line. The marker is 18 bytes, so a
    // match at 100 puts the value at 118, and a CR LF at 150 ends a 32-character id.
    const QByteArray marker = "\r\nMcp-Session-Id: ";
    const int start = response.indexOf(marker);
    if (start < 0)
        return {};
    const int valueStart = start + marker.size();
    return response.mid(valueStart, response.indexOf("\r\n", valueStart) - valueStart);
}

CFakeToolHandler::CFakeToolHandler(McpServer *server)
    : m_server(server)
{
    // Events posted to this object are now handled in m_thread, which the destructor stops before
    // the members go away.
    moveToThread(&m_thread);
    m_thread.start();
}

CFakeToolHandler::~CFakeToolHandler()
{
    m_thread.quit();
    m_thread.wait();
}

QList<CFakeToolHandler::Call> CFakeToolHandler::Calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

int CFakeToolHandler::CallCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls.size();
}

QJsonObject CFakeToolHandler::EchoResult(const QJsonValue &id, const QString &toolName,
                                         const QJsonObject &arguments, bool reconcileOnly)
{
    QJsonObject text{{QStringLiteral("type"), QStringLiteral("text")},
                     {QStringLiteral("text"), toolName}};
    QJsonObject echo{{QStringLiteral("arguments"), arguments},
                     {QStringLiteral("reconcileOnly"), reconcileOnly}};
    QJsonObject result{{QStringLiteral("content"), QJsonArray{text}},
                       {QStringLiteral("structuredContent"), echo}};
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("result"), result}};
}

void CFakeToolHandler::onToolCallAsync(const QJsonValue &id, const QString &toolName,
                                       const QJsonObject &arguments, const bool &reconcileOnly,
                                       const QSharedPointer<AgentLinkCancellationState> &state,
                                       const QString &session)
{
    {
        // The lock ends with this block, so it is not held while answering. Recording comes before
        // the hold check, so held calls count in CallCount too; the test then posts their results
        // itself.
        QMutexLocker locker(&m_mutex);
        m_calls.append(Call{id, toolName, arguments, reconcileOnly, state, QThread::currentThread(),
                            session});
    }
    if (m_hold)
        return;
    // A call cancelled before this point fails to start and is not finished, yet its result is
    // still posted.
    if (state->TryStartExecution())
        state->FinishExecution();
    m_server->PostToolResult(session, EchoResult(id, toolName, arguments, reconcileOnly));
}

void CFakeToolHandler::customEvent(QEvent *event)
{
    if (event->type() != AgentLinkCallEventType)
        return;
    const auto *call = static_cast<AgentLinkCallEvent *>(event);
    onToolCallAsync(call->Id(), call->ToolName(), call->Arguments(), call->IsReconcileOnly(),
                    call->State(), call->Session());
}
