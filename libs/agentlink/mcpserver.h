#pragma once

#include "agentlink_global.h"
#include "mcprequestexaminer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QTcpServer>

class AgentLinkCancellationState;
class IToolHandler;
class QTcpSocket;
class QTimer;

// The MCP endpoint: HTTP/1.1 POST /mcp on 127.0.0.1, one request per connection, JSON-RPC 2.0
// inside. Tool calls go to an IToolHandler, as AgentLinkCallEvent to the receiver's thread or,
// without a receiver, straight from the request's handling in the server's thread; they come
// back through PostToolResult.
//
// Every "initialize" opens a session of its own, named by a random Mcp-Session-Id; every other
// request must name a live session in that header (400 without it, 404 for one that is unknown
// or ended). DELETE /mcp with the header ends that session. A session also ends after
// kSessionIdleMs without a request; beyond kMaxSessions a new one ends the session that has
// been idle longest.
//
// A standard client keeps a GET stream open beside its POSTs, so the limits count two
// connections per client. A connection first counts as unverified, until its header block has
// arrived and passed every check, the key included: kMaxUnverifiedConnections of them (beyond
// that a new one pushes out the oldest once that one has had kUnverifiedGraceMs, and at
// kMaxPendingHeaders once it has had kLeastHeaderMs) with kHeaderTimeoutMs to send their
// headers, so that connections without the key cannot hold the slots of clients that have it.
// What a connection sent is read before it is pushed out. Verified connections whose answer is
// still owed count against kMaxConnections; beyond it a request is answered 503.
//
// Every connection taken holds a descriptor until it is gone, the answered ones that still
// close included: at kMaxOpenSockets the server takes no more until one has gone, and the
// system's queue (as long as it allows) keeps the newcomers in their order meanwhile. A
// connection pushed out before it sent anything is closed at once after its 408.
//
// A notification ("notifications/...") is answered 202 without a body. With
// notifications/cancelled the client gives up a call of its session: one the handler has not
// started is answered MCP_TOOL_CALL_CANCELLED (-32049) at once and never runs.
//
// Everything but PostToolResult must be called in the thread that owns the server; callers in
// other threads use blocking queued invocations.
class AGENTLINK_EXPORT McpServer : public QTcpServer
{
    Q_OBJECT

public:
    // 32 standard clients with a GET stream and a POST each, twice over.
    static constexpr int kMaxConnections = 128;
    static constexpr int kMaxUnverifiedConnections = 32;
    // Clients write their request as soon as they are connected, but 32 of them starting
    // together open 64 connections before the first request has arrived: a connection this
    // young is not pushed out for a new one, up to the hard bound.
    static constexpr int kUnverifiedGraceMs = 1000;
    static constexpr int kMaxPendingHeaders = kMaxConnections;
    // At kMaxPendingHeaders, the least time a connection has to send its header block before a
    // newcomer pushes it out; the server takes no newcomer until then.
    static constexpr int kLeastHeaderMs = 100;
    // Descriptors of connections, from acceptance until the connection is gone.
    static constexpr int kMaxOpenSockets = kMaxConnections + kMaxPendingHeaders;
    // The whole request, from acceptance; the header block alone must come sooner.
    static constexpr int kRequestTimeoutMs = 5000;
    static constexpr int kHeaderTimeoutMs = 2000;
    // After a response the sending side is shut and what the peer still sends is read and
    // dropped for at most this long, so that the peer reads the response before the close.
    static constexpr int kLingerMs = 2000;
    // An agent may sit idle for hours between calls and some clients never open a session
    // again, so sessions end by idle time; the count bound is far above what clients that end
    // their sessions, or let them idle out, leave behind.
    static constexpr int kMaxSessions = 4096;
    static constexpr qint64 kSessionIdleMs = 24LL * 60 * 60 * 1000;

    explicit McpServer(QObject *parent = nullptr);
    ~McpServer() override;

    bool Start(quint16 port);
    void Stop();

    void SetApiKey(const QString &apiKey);
    void SetAuthRequired(bool required);
    // A changed token while listening stops the server; the caller starts it again.
    void SetAuthToken(const QByteArray &token);
    void SetResourceContext(quint64 epoch, const QByteArray &digest);
    void SetToolHandler(IToolHandler *handler, QObject *receiver);
    // Narrower session bounds than kMaxSessions and kSessionIdleMs, for a host that wants them.
    void SetSessionLimits(int maxSessions, qint64 idleMs);
    void InitTools(const QJsonArray &tools);

    // Any thread. `response` is a complete JSON-RPC response whose "id" names the call of
    // `session`.
    void PostToolResult(const QString &session, const QJsonObject &response);

protected:
    void customEvent(QEvent *event) override;

private slots:
    void onNewConnection();

private:
    struct PendingCall
    {
        QTcpSocket *connection = nullptr;
        QSharedPointer<AgentLinkCancellationState> state;
        QByteArray session;
    };

    static bool newSessionId(QByteArray *id, QString *error);
    bool listenOnLoopback(quint16 port, QString *error);
    QByteArray openSession();
    bool endIdlestSession();
    void endIdleSessions();
    bool admit(QTcpSocket *socket);
    // Room for one more connection: false when the server must wait before it takes one.
    bool makeRoom();
    // Reads what has arrived on the connection, which may verify it, then answers it 408 if it
    // is still unverified.
    void pushOut(QTcpSocket *socket);
    void acceptLater(int ms);
    bool isUnverified(QTcpSocket *socket) const;
    bool takeUnverified(QTcpSocket *socket);
    void endSessionRequest(QTcpSocket *socket, const McpRequestFacts &request);
    bool hasPendingCall(const QByteArray &session) const;
    void acceptConnection(QTcpSocket *socket);
    void onConnectionDisconnected(QTcpSocket *socket);
    void processRequest(QTcpSocket *socket);
    // linger: the peer is given time to read the answer before the close (closePolitely);
    // else the connection is closed as soon as the answer is written.
    void sendResponse(QTcpSocket *socket, int status, const QByteArray &body, bool linger = true);
    static void closePolitely(QTcpSocket *socket);
    // Whether the peer has sent bytes the server has not taken yet.
    static bool hasUnreadInput(QTcpSocket *socket);
    void readWhatArrived(QTcpSocket *socket);
    // Appends what arrived to the connection's request and examines it; drops it once the
    // request is complete or refused.
    void takeInput(QTcpSocket *socket);
    static void discardInput(QTcpSocket *socket);
    void sendJson(QTcpSocket *socket, int status, const QJsonObject &object);

    void handleRpcRequest(QTcpSocket *socket, const McpRequestFacts &request);
    bool hasCurrentResourceContext(const McpRequestFacts &request) const;
    static QJsonObject makeError(const QJsonValue &id, int code, const QString &message);
    static QJsonObject makeResult(const QJsonValue &id, const QJsonObject &result);
    void handleToolCallAsync(QTcpSocket *socket, const QByteArray &session, const QJsonValue &id,
                             const QJsonObject &params, bool reconcileOnly);
    void handleToolCall(QTcpSocket *socket, const QJsonValue &id, const QJsonObject &params,
                        bool reconcileOnly);
    void deliverToolResult(const QString &callKey, const QByteArray &body);
    void cancelCall(const QByteArray &session, const QJsonValue &requestId);

    QJsonArray m_tools;
    IToolHandler *m_toolHandler;
    QObject *m_eventReceiver;
    QByteArray m_nativeToken;
    struct SessionUse
    {
        quint64 order = 0;   // grows with every request of any session
        qint64 lastMs = 0;   // m_clock at the session's last request
    };
    // Live sessions: id (32 lower-case hexadecimal digits) to its last request.
    QHash<QByteArray, SessionUse> m_sessions;
    quint64 m_sessionUses = 0;
    QElapsedTimer m_clock;
    int m_maxSessions = kMaxSessions;
    qint64 m_sessionIdleMs = kSessionIdleMs;
    quint64 m_resourceEpoch;
    QByteArray m_resourceDigest;
    QHash<QTcpSocket *, CMcpRequestExaminer> m_requestBuffers;
    // Accepted connections not answered yet; the unverified ones also in m_unverified, oldest
    // first.
    QSet<QTcpSocket *> m_openConnections;
    struct Unverified
    {
        QTcpSocket *socket = nullptr;
        qint64 acceptedMs = 0;   // m_clock at acceptance
    };
    QList<Unverified> m_unverified;
    // Connections taken and not yet deleted; while the server waits for room it takes none.
    int m_liveSockets = 0;
    bool m_waitingForRoom = false;
    QTimer *m_acceptTimer = nullptr;
    // Connections whose answer carries Mcp-Session-Id, with that session.
    QHash<QTcpSocket *, QByteArray> m_sessionConnections;
    // Keyed by session and call id.
    QMap<QString, PendingCall> m_pendingCalls;
    QByteArray m_apiKeyUtf8; // the configured key, trimmed
    bool m_authRequired;
};
