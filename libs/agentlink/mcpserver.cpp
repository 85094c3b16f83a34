#include "mcpserver.h"

#include "agentlinkcallevent.h"
#include "agentlinkcancellationstate.h"
#include "agentlinkresultevent.h"
#include "itoolhandler.h"
#include "secretcompare.h"
#include "securerandom.h"
#include "strictjson.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

#include <limits>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

const char kBodyEmpty[] = "{}";
const char kBodyDuplicateKey[] =
    "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"JSON_DUPLICATE_KEY\"}}";

const char *ReasonText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Bad Request";
    }
}

bool IsResourceDigest(const QByteArray &digest)
{
    if (digest.size() != 64)
        return false;
    for (char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Canonical decimal: digits only, no leading zero, fits in 64 bits, not 0.
bool ParseResourceEpoch(const QByteArray &text, quint64 *epoch)
{
    if (text.isEmpty() || text.at(0) == '0')
        return false;
    quint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const quint64 digit = static_cast<quint64>(c - '0');
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *epoch = value;
    return true;
}

// Requests and results name a call by its session and the same compact JSON text of its id, so
// equal ids of one session give equal keys. A session id has a fixed length, so the key cannot
// be read two ways.
QString CallKey(const QString &session, const QJsonValue &id)
{
    QJsonObject holder;
    holder.insert(QStringLiteral("id"), id.isUndefined() ? QJsonValue(QJsonValue::Null) : id);
    return session + QLatin1Char(' ')
           + QString::fromUtf8(QJsonDocument(holder).toJson(QJsonDocument::Compact));
}

} // namespace

McpServer::McpServer(QObject *parent)
    : QTcpServer(parent)
    , m_toolHandler(nullptr)
    , m_eventReceiver(nullptr)
    , m_resourceEpoch(0)
    , m_authRequired(false)
{
    m_clock.start();
}

McpServer::~McpServer()
{
    Stop();
}

bool McpServer::Start(quint16 port)
{
    if (isListening())
        return true;

    // Sessions are made as clients come; the generator must work before any is let in.
    QByteArray probe;
    QString randomError;
    if (!newSessionId(&probe, &randomError)) {
        qDebug().noquote() << "McpServer::Start" << "[ERROR] - MCP会话随机数生成失败" << randomError;
        return false;
    }
    QString listenError;
    if (!listenOnLoopback(port, &listenError)) {
        qDebug().noquote() << "McpServer::Start"
                           << QStringLiteral("[ERROR] - MCP服务启动失败: %1").arg(listenError);
        return false;
    }
    connect(this, &QTcpServer::newConnection, this, &McpServer::onNewConnection,
            Qt::UniqueConnection);
    qDebug().noquote() << "McpServer::Start"
                       << QStringLiteral("[INFO] - orvane MCP 网络服务已启动：http://%1:%2/mcp")
                              .arg(QHostAddress(QHostAddress::LocalHost).toString())
                              .arg(serverPort());
    return true;
}

// Listens on 127.0.0.1. Where the system allows, the queue of connections not yet taken is as
// long as the system allows, rather than Qt's 50: newcomers that wait while the server has no
// room keep their place instead of being dropped and retried by the kernel seconds later.
bool McpServer::listenOnLoopback(quint16 port, QString *error)
{
#ifdef Q_OS_UNIX
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        return false;
    }
    if (!setSocketDescriptor(fd)) {
        *error = errorString();
        ::close(fd);
        return false;
    }
    return true;
#else
    if (listen(QHostAddress::LocalHost, port))
        return true;
    *error = errorString();
    return false;
#endif
}

void McpServer::Stop()
{
    QCoreApplication::removePostedEvents(this, AgentLinkResultEventType);
    for (const PendingCall &call : qAsConst(m_pendingCalls))
        call.state->RequestCancel();
    close();
    // Aborting runs the disconnect clean-up, which edits the sets; work on a copy.
    const QList<QTcpSocket *> connections = m_openConnections.values();
    for (QTcpSocket *socket : connections) {
        socket->abort();
        socket->deleteLater();
    }
    m_openConnections.clear();
    m_unverified.clear();
    m_sessionConnections.clear();
    m_requestBuffers.clear();
    m_pendingCalls.clear();
    m_waitingForRoom = false;
    if (m_acceptTimer)
        m_acceptTimer->stop();
    m_nativeToken.clear();
    m_sessions.clear();
    m_resourceEpoch = 0;
    m_resourceDigest.clear();
}

void McpServer::SetApiKey(const QString &apiKey)
{
    m_apiKeyUtf8 = apiKey.trimmed().toUtf8();
}

void McpServer::SetAuthRequired(bool required)
{
    m_authRequired = required;
}

void McpServer::SetAuthToken(const QByteArray &token)
{
    if (token == m_nativeToken)
        return;
    if (isListening()) {
        const quint64 epoch = m_resourceEpoch;
        const QByteArray digest = m_resourceDigest;
        Stop();
        m_resourceEpoch = epoch;
        m_resourceDigest = digest;
    }
    m_nativeToken = token;
}

void McpServer::SetResourceContext(quint64 epoch, const QByteArray &digest)
{
    if (epoch != 0 && IsResourceDigest(digest)) {
        m_resourceEpoch = epoch;
        m_resourceDigest = digest;
        return;
    }
    if (epoch != 0 || !digest.isEmpty()) {
        qWarning().noquote() << "McpServer::SetResourceContext"
                             << QStringLiteral("[WARNING] - 资源上下文无效（纪元 %1，摘要长度 %2），"
                                               "MCP工具调用不再要求资源上下文")
                                    .arg(epoch)
                                    .arg(digest.size());
    }
    m_resourceEpoch = 0;
    m_resourceDigest.clear();
}

void McpServer::SetToolHandler(IToolHandler *handler, QObject *receiver)
{
    m_toolHandler = handler;
    m_eventReceiver = receiver;
}

void McpServer::SetSessionLimits(int maxSessions, qint64 idleMs)
{
    m_maxSessions = qBound(1, maxSessions, kMaxSessions);
    m_sessionIdleMs = qBound<qint64>(1, idleMs, kSessionIdleMs);
}

void McpServer::InitTools(const QJsonArray &tools)
{
    m_tools = tools;
}

// The key and the bytes are made here, in the handler's thread, so that the server's thread
// only has to find the call and write.
void McpServer::PostToolResult(const QString &session, const QJsonObject &response)
{
    QCoreApplication::postEvent(
        this, new AgentLinkResultEvent(CallKey(session, response.value(QLatin1String("id"))),
                                       QJsonDocument(response).toJson(QJsonDocument::Compact)));
}

void McpServer::customEvent(QEvent *event)
{
    if (event->type() == AgentLinkResultEventType) {
        if (const auto *result = dynamic_cast<AgentLinkResultEvent *>(event))
            deliverToolResult(result->CallKey(), result->Body());
    } else {
        QTcpServer::customEvent(event);
    }
}

// 16 bytes of the system's cryptographic generator as 32 lower-case hexadecimal digits.
bool McpServer::newSessionId(QByteArray *id, QString *error)
{
    char bytes[16];
    if (!SecureRandomBytes(bytes, sizeof bytes, error))
        return false;
    *id = QByteArray(bytes, sizeof bytes).toHex();
    return true;
}

// A new live session, room made first by ending the sessions idle too long and then, when still
// full, the idlest one; empty when the generator fails or every session waits on a call.
QByteArray McpServer::openSession()
{
    QByteArray id;
    QString error;
    if (!newSessionId(&id, &error)) {
        qDebug().noquote() << "McpServer::initialize" << "[ERROR] - MCP会话随机数生成失败" << error;
        return QByteArray();
    }
    if (m_sessions.size() >= m_maxSessions)
        endIdleSessions();
    if (m_sessions.size() >= m_maxSessions && !endIdlestSession())
        return QByteArray();
    m_sessions.insert(id, SessionUse{++m_sessionUses, m_clock.elapsed()});
    return id;
}

// Ends the session without a pending call whose last request is oldest. False when there is
// none.
bool McpServer::endIdlestSession()
{
    auto idlest = m_sessions.end();
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if ((idlest == m_sessions.end() || it.value().order < idlest.value().order)
            && !hasPendingCall(it.key()))
            idlest = it;
    }
    if (idlest == m_sessions.end())
        return false;
    m_sessions.erase(idlest);
    return true;
}

// Ends every session without a pending call whose last request lies longer ago than the idle
// limit.
void McpServer::endIdleSessions()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (now - it.value().lastMs > m_sessionIdleMs && !hasPendingCall(it.key()))
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

bool McpServer::hasPendingCall(const QByteArray &session) const
{
    for (const PendingCall &call : m_pendingCalls) {
        if (call.session == session)
            return true;
    }
    return false;
}

void McpServer::onNewConnection()
{
    if (m_waitingForRoom)
        return;
    while (hasPendingConnections()) {
        if (!makeRoom()) {
            // Newcomers wait in the system's queue; the server looks again when a connection
            // has gone or the oldest unverified one has had its least time.
            m_waitingForRoom = true;
            pauseAccepting();
            if (m_liveSockets < kMaxOpenSockets && !m_unverified.isEmpty())
                acceptLater(int(qMax<qint64>(1, kLeastHeaderMs - (m_clock.elapsed() - m_unverified.first().acceptedMs))));
            return;
        }
        QTcpSocket *socket = nextPendingConnection();
        if (socket)
            acceptConnection(socket);
    }
}

void McpServer::acceptLater(int ms)
{
    if (!m_acceptTimer) {
        m_acceptTimer = new QTimer(this);
        m_acceptTimer->setSingleShot(true);
        connect(m_acceptTimer, &QTimer::timeout, this, [this]() {
            if (!m_waitingForRoom || !isListening())
                return;
            m_waitingForRoom = false;
            resumeAccepting();
            onNewConnection();
        });
    }
    if (!m_acceptTimer->isActive() || m_acceptTimer->remainingTime() > ms)
        m_acceptTimer->start(ms);
}

// Connections that have not shown the key yet never keep a new one out for long: the oldest of
// them make room once they had their time to send a header. Nothing is taken beyond the
// descriptor bound.
bool McpServer::makeRoom()
{
    if (m_liveSockets >= kMaxOpenSockets)
        return false;
    while (!m_unverified.isEmpty()) {
        const qint64 age = m_clock.elapsed() - m_unverified.first().acceptedMs;
        const bool full = m_unverified.size() >= kMaxPendingHeaders;
        if (!(full && age >= kLeastHeaderMs)
            && !(m_unverified.size() >= kMaxUnverifiedConnections && age >= kUnverifiedGraceMs))
            return !full;
        pushOut(m_unverified.first().socket);
    }
    return true;
}

void McpServer::pushOut(QTcpSocket *socket)
{
    readWhatArrived(socket);
    if (!takeUnverified(socket))
        return;
    m_requestBuffers.remove(socket);
    sendResponse(socket, 408, kBodyEmpty, false);
}

// Qt reads for a connection already while it waits to be taken, and the readyRead of that reached
// nobody; what the system holds is read now rather than on a later turn of the event loop.
void McpServer::readWhatArrived(QTcpSocket *socket)
{
    if (socket->bytesAvailable() == 0 && hasUnreadInput(socket))
        socket->waitForReadyRead(0);
    if (socket->bytesAvailable() > 0)
        takeInput(socket);
}

void McpServer::takeInput(QTcpSocket *socket)
{
    const auto it = m_requestBuffers.find(socket);
    // Once the request is complete or refused, anything more is dropped as it comes, so a peer
    // that keeps sending while its call is pending cannot grow the server's memory.
    if (it == m_requestBuffers.end()) {
        discardInput(socket);
        return;
    }
    it->Append(socket->readAll());
    processRequest(socket);
}

bool McpServer::hasUnreadInput(QTcpSocket *socket)
{
    if (socket->bytesAvailable() > 0)
        return true;
#ifdef Q_OS_UNIX
    char first = 0;
    return ::recv(int(socket->socketDescriptor()), &first, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
#else
    return false;
#endif
}

bool McpServer::isUnverified(QTcpSocket *socket) const
{
    for (const Unverified &entry : m_unverified) {
        if (entry.socket == socket)
            return true;
    }
    return false;
}

bool McpServer::takeUnverified(QTcpSocket *socket)
{
    for (int i = 0; i < m_unverified.size(); ++i) {
        if (m_unverified.at(i).socket == socket) {
            m_unverified.removeAt(i);
            return true;
        }
    }
    return false;
}

void McpServer::acceptConnection(QTcpSocket *socket)
{
    ++m_liveSockets;
    connect(socket, &QObject::destroyed, this, [this]() {
        --m_liveSockets;
        if (m_waitingForRoom && isListening())
            acceptLater(0);
    });
    m_openConnections.insert(socket);
    m_unverified.append(Unverified{socket, m_clock.elapsed()});
    m_requestBuffers.insert(socket, CMcpRequestExaminer());
    // Qt buffers whatever arrives; while the request is read it holds at most what the
    // examiner takes before it refuses.
    socket->setReadBufferSize(CMcpRequestExaminer::kMaxBufferBytes + 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { takeInput(socket); });
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket]() { onConnectionDisconnected(socket); });
    // Both run from acceptance and are not restarted by arriving data. Children of the
    // connection, so they go away with it instead of lingering for the full time under load.
    auto startTimer = [this, socket](int ms, bool headerOnly) {
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, socket, headerOnly]() {
            if (headerOnly && !isUnverified(socket))
                return;
            // A connection that never showed a whole header block goes at once.
            const bool verified = !isUnverified(socket);
            if (m_requestBuffers.remove(socket) > 0)
                sendResponse(socket, 408, kBodyEmpty, verified);
        });
        timer->start(ms);
    };
    startTimer(kHeaderTimeoutMs, true);
    startTimer(kRequestTimeoutMs, false);
    // A peer that went while its connection waited to be taken left no signal to clean it up.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        onConnectionDisconnected(socket);
        return;
    }
    // A client writes its request as soon as it is connected, so the request has mostly arrived
    // by the time the connection is taken: it is read now, not on the next turn of the event
    // loop, which comes after every other connection's work of this turn.
    readWhatArrived(socket);
}

// The connection's header block passed: it leaves the unverified ones and takes a place among
// the connections whose answer is owed, or is refused with 503 when they are all taken.
bool McpServer::admit(QTcpSocket *socket)
{
    if (!takeUnverified(socket))
        return true;
    if (m_openConnections.size() - m_unverified.size() > kMaxConnections) {
        m_requestBuffers.remove(socket);
        sendResponse(socket, 503, kBodyEmpty);
        return false;
    }
    return true;
}

void McpServer::onConnectionDisconnected(QTcpSocket *socket)
{
    m_requestBuffers.remove(socket);
    m_openConnections.remove(socket);
    takeUnverified(socket);
    m_sessionConnections.remove(socket);
    for (auto it = m_pendingCalls.begin(); it != m_pendingCalls.end();) {
        if (it->connection == socket) {
            it->state->RequestCancel();
            it = m_pendingCalls.erase(it);
        } else {
            ++it;
        }
    }
    socket->deleteLater();
}

void McpServer::processRequest(QTcpSocket *socket)
{
    const auto it = m_requestBuffers.find(socket);
    if (it == m_requestBuffers.end())
        return;
    McpRequestPolicy policy;
    policy.port = serverPort();
    policy.authRequired = m_authRequired;
    policy.apiKey = m_apiKeyUtf8;
    policy.nativeToken = m_nativeToken;
    const CMcpRequestExaminer::Result result = it->Examine(policy);
    // A full server says so before anything about the body.
    if (it->HeaderAccepted() && !admit(socket))
        return;
    if (result.verdict == CMcpRequestExaminer::Wait)
        return;
    m_requestBuffers.remove(socket);
    if (result.verdict == CMcpRequestExaminer::Refuse)
        sendResponse(socket, result.status, result.responseBody);
    else if (result.request.endSession)
        endSessionRequest(socket, result.request);
    else
        handleRpcRequest(socket, result.request);
}

void McpServer::sendResponse(QTcpSocket *socket, int status, const QByteArray &body, bool linger)
{
    if (!socket)
        return;
    // A connection whose peer has gone is only cleaned up.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        onConnectionDisconnected(socket);
        return;
    }
    // Answered: the connection no longer counts against the limits while it closes.
    const QByteArray session = m_sessionConnections.take(socket);
    m_openConnections.remove(socket);
    takeUnverified(socket);
    QByteArray head;
    head.reserve(256);
    head += "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonText(status) + "\r\n";
    head += "Content-Type: application/json\r\n";
    head += "Cache-Control: no-store\r\n";
    head += "X-Content-Type-Options: nosniff\r\n";
    if (status == 405)
        head += "Allow: POST, DELETE\r\n";
    if (!session.isEmpty())
        head += "Mcp-Session-Id: " + session + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    if (linger) {
        closePolitely(socket);
    } else {
        // Closed once the answer is written: the descriptor goes at once.
        socket->disconnectFromHost();
    }
}

// Closing a socket that still has unread input makes the system reset the connection, and
// a reset can reach the peer before it has read the response. So the sending side is shut
// once everything is written, further input is dropped until the peer closes, and after
// kLingerMs the socket is closed whatever the peer does.
void McpServer::closePolitely(QTcpSocket *socket)
{
    auto halfClose = [socket]() {
        if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
            return false;
#ifdef Q_OS_UNIX
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
#else
        socket->disconnectFromHost();
#endif
        return true;
    };
    socket->flush();
    // An answer mostly leaves whole at once; the rest is shut once its last bytes are written.
    if (!halfClose())
        connect(socket, &QTcpSocket::bytesWritten, socket, halfClose);
    discardInput(socket);
    // A child of the connection, so it ends with it: a peer that closes at once leaves no
    // timer waiting out the full time (under load, thousands of them).
    auto *linger = new QTimer(socket);
    linger->setSingleShot(true);
    connect(linger, &QTimer::timeout, socket, [socket]() { socket->abort(); });
    linger->start(kLingerMs);
}

// Reads until nothing is left: the last, empty read lets the socket take in more again
// when its capped buffer had filled up.
void McpServer::discardInput(QTcpSocket *socket)
{
    char scratch[16384];
    while (socket->read(scratch, sizeof scratch) > 0) {
    }
}

void McpServer::sendJson(QTcpSocket *socket, int status, const QJsonObject &object)
{
    sendResponse(socket, status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject McpServer::makeError(const QJsonValue &id, int code, const QString &message)
{
    QJsonObject error;
    error.insert(QStringLiteral("code"), code);
    error.insert(QStringLiteral("message"), message);
    QJsonObject response;
    response.insert(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
    response.insert(QStringLiteral("id"), id);
    response.insert(QStringLiteral("error"), error);
    return response;
}

QJsonObject McpServer::makeResult(const QJsonValue &id, const QJsonObject &result)
{
    QJsonObject response;
    response.insert(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
    response.insert(QStringLiteral("id"), id);
    response.insert(QStringLiteral("result"), result);
    return response;
}

void McpServer::handleRpcRequest(QTcpSocket *socket, const McpRequestFacts &request)
{
    QJsonDocument document;
    const StrictJsonScanResult scan = ScanStrictJson(request.body, &document);
    if (scan == StrictJsonDuplicateKey) {
        sendResponse(socket, 400, kBodyDuplicateKey);
        return;
    }
    if (scan != StrictJsonOk || !document.isObject()) {
        sendResponse(socket, 400, kBodyEmpty);
        return;
    }
    const QJsonObject envelope = document.object();
    if (envelope.value(QLatin1String("jsonrpc")).toString() != QLatin1String("2.0")
        || !envelope.value(QLatin1String("method")).isString()
        || (envelope.contains(QLatin1String("params"))
            && !envelope.value(QLatin1String("params")).isObject())) {
        sendResponse(socket, 400, kBodyEmpty);
        return;
    }

    // An id the answer could not carry as it came (the client would wait for its own answer for
    // ever, and two such ids would name one call) is refused with the envelope.
    if (IsWholeBeyondDoubles(envelope.value(QLatin1String("id")))) {
        sendResponse(socket, 400, kBodyEmpty);
        return;
    }

    const QString method = envelope.value(QLatin1String("method")).toString();
    const QJsonValue id = envelope.contains(QLatin1String("id"))
                              ? envelope.value(QLatin1String("id"))
                              : QJsonValue(QJsonValue::Null);
    const QJsonObject params = envelope.value(QLatin1String("params")).toObject();

    const auto reconcileInvalid = [&id]() {
        return makeError(id, -32600, QStringLiteral("MCP_RECONCILIATION_METHOD_INVALID"));
    };
    if (method == QLatin1String("initialize")) {
        if (request.hasSessionId) {
            sendJson(socket, 400, makeError(id, -32600, QStringLiteral("MCP_SESSION_HEADER_UNEXPECTED")));
            return;
        }
        if (request.reconcileOnly) {
            sendJson(socket, 200, reconcileInvalid());
            return;
        }
        const QByteArray session = openSession();
        if (session.isEmpty()) {
            sendResponse(socket, 503, kBodyEmpty);
            return;
        }
        m_sessionConnections.insert(socket, session);
        QJsonObject serverInfo;
        serverInfo.insert(QStringLiteral("name"), QStringLiteral("vyt-mcp-server"));
        serverInfo.insert(QStringLiteral("version"), QStringLiteral("1.0.0"));
        QJsonObject tools;
        tools.insert(QStringLiteral("listChanged"), false);
        QJsonObject capabilities;
        capabilities.insert(QStringLiteral("tools"), tools);
        QJsonObject result;
        result.insert(QStringLiteral("protocolVersion"), QStringLiteral("2024-11-05"));
        result.insert(QStringLiteral("capabilities"), capabilities);
        result.insert(QStringLiteral("serverInfo"), serverInfo);
        sendJson(socket, 200, makeResult(id, result));
        return;
    }

    // Every other request belongs to a session that an "initialize" opened.
    if (!request.hasSessionId) {
        sendJson(socket, 400, makeError(id, -32600, QStringLiteral("MCP_SESSION_HEADER_MISSING")));
        return;
    }
    auto session = m_sessions.find(request.sessionId);
    if (session != m_sessions.end() && m_clock.elapsed() - session.value().lastMs > m_sessionIdleMs
        && !hasPendingCall(session.key())) {
        m_sessions.erase(session);
        session = m_sessions.end();
    }
    if (session == m_sessions.end()) {
        sendResponse(socket, 404, kBodyEmpty);
        return;
    }
    session.value() = SessionUse{++m_sessionUses, m_clock.elapsed()};
    m_sessionConnections.insert(socket, session.key());

    if (request.reconcileOnly && method != QLatin1String("tools/call")) {
        sendJson(socket, 200, reconcileInvalid());
        return;
    }

    // MCP's notifications are answered 202 without a body, those the server does not act on
    // included.
    if (method.startsWith(QLatin1String("notifications/"))) {
        if (method == QLatin1String("notifications/cancelled"))
            cancelCall(session.key(), params.value(QLatin1String("requestId")));
        sendResponse(socket, 202, QByteArray());
    } else if (method == QLatin1String("ping")) {
        sendJson(socket, 200, makeResult(id, QJsonObject()));
    } else if (method == QLatin1String("tools/list")) {
        QJsonObject result;
        result.insert(QStringLiteral("tools"), m_tools);
        sendJson(socket, 200, makeResult(id, result));
    } else if (method == QLatin1String("tools/call")) {
        const QJsonValue name = params.value(QLatin1String("name"));
        if (!name.isString() || name.toString().isEmpty()
            || (params.contains(QLatin1String("arguments"))
                && !params.value(QLatin1String("arguments")).isObject())) {
            sendJson(socket, 200, makeError(id, -32602, QStringLiteral("Invalid tools/call parameters")));
            return;
        }
        if (!hasCurrentResourceContext(request)) {
            sendJson(socket, 200, makeError(id, -32041, QStringLiteral("MCP_TOOL_APPROVAL_STALE_CONTEXT")));
            return;
        }
        handleToolCallAsync(socket, session.key(), id, params, request.reconcileOnly);
    } else {
        sendJson(socket, 200, makeError(id, -32601, QStringLiteral("不支持的方法")));
    }
}

// DELETE /mcp: the client is done with the session its header names. A call of the session
// still running is answered all the same; later requests naming the session get 404.
void McpServer::endSessionRequest(QTcpSocket *socket, const McpRequestFacts &request)
{
    if (!request.hasSessionId) {
        sendResponse(socket, 400, kBodyEmpty);
        return;
    }
    if (m_sessions.remove(request.sessionId) == 0) {
        sendResponse(socket, 404, kBodyEmpty);
        return;
    }
    sendResponse(socket, 200, kBodyEmpty);
}

bool McpServer::hasCurrentResourceContext(const McpRequestFacts &request) const
{
    if (m_resourceEpoch == 0)
        return true;
    if (!request.hasResourceEpoch || !request.hasResourceDigest)
        return false;
    quint64 epoch = 0;
    if (!ParseResourceEpoch(request.resourceEpoch, &epoch) || epoch != m_resourceEpoch)
        return false;
    return IsResourceDigest(request.resourceDigest)
           && SecretEquals(request.resourceDigest, m_resourceDigest);
}

void McpServer::handleToolCallAsync(QTcpSocket *socket, const QByteArray &session,
                                    const QJsonValue &id, const QJsonObject &params,
                                    bool reconcileOnly)
{
    if (!m_toolHandler) {
        sendJson(socket, 200, makeError(id, -32603, QStringLiteral("未注册 ToolHandler")));
        return;
    }

    const QString sessionText = QString::fromLatin1(session);
    const QString key = CallKey(sessionText, id);
    // The session's call of that id has not been answered yet: it keeps running and keeps its
    // connection; the new request learns so at once and runs nothing.
    if (m_pendingCalls.contains(key)) {
        sendJson(socket, 200, makeError(id, -32043, QStringLiteral("MCP_TOOL_CALL_IN_PROGRESS")));
        return;
    }
    const auto state = QSharedPointer<AgentLinkCancellationState>::create();
    m_pendingCalls.insert(key, PendingCall{socket, state, session});

    const QString toolName = params.value(QLatin1String("name")).toString();
    const QJsonObject arguments = params.value(QLatin1String("arguments")).toObject();
    // Without a receiver the handler takes the call here, in the server's thread, rather than
    // one more turn of the server's event loop later.
    if (!m_eventReceiver) {
        m_toolHandler->onToolCallAsync(id, toolName, arguments, reconcileOnly, state, sessionText);
        return;
    }
    QCoreApplication::postEvent(m_eventReceiver, new AgentLinkCallEvent(id, toolName, arguments,
                                                                        reconcileOnly, state, sessionText));
}

void McpServer::handleToolCall(QTcpSocket *socket, const QJsonValue &id, const QJsonObject &params,
                               bool reconcileOnly)
{
    if (!m_toolHandler) {
        sendJson(socket, 200, makeError(id, -32603, QStringLiteral("未注册 ToolHandler")));
        return;
    }
    sendJson(socket, 200,
             m_toolHandler->onToolCall(id, params.value(QLatin1String("name")).toString(),
                                       params.value(QLatin1String("arguments")).toObject(),
                                       reconcileOnly));
}

void McpServer::deliverToolResult(const QString &callKey, const QByteArray &body)
{
    const auto it = m_pendingCalls.find(callKey);
    if (it == m_pendingCalls.end())
        return;
    QTcpSocket *socket = it->connection;
    m_pendingCalls.erase(it);
    if (socket && m_openConnections.contains(socket))
        sendResponse(socket, 200, body);
}

// notifications/cancelled: the client no longer waits for the session's call of that id. A
// call the handler has not started is not run and is answered as cancelled now; the entry
// stays until the handler's own answer (which is dropped), so that the id cannot be taken by a
// new call before then. A call that runs goes on, and its answer says what it did.
void McpServer::cancelCall(const QByteArray &session, const QJsonValue &requestId)
{
    // No call has an id beyond 2^53 (refused), and its key would be a neighbour's.
    if ((!requestId.isString() && !requestId.isDouble()) || IsWholeBeyondDoubles(requestId))
        return;
    const auto it = m_pendingCalls.find(CallKey(QString::fromLatin1(session), requestId));
    if (it == m_pendingCalls.end() || !it->connection)
        return;
    it->state->RequestCancel();
    if (!it->state->WasCancelledBeforeExecution())
        return;
    QTcpSocket *socket = it->connection;
    it->connection = nullptr;
    if (m_openConnections.contains(socket))
        sendJson(socket, 200, makeError(requestId, -32049, QStringLiteral("MCP_TOOL_CALL_CANCELLED")));
}
