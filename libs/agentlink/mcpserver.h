#pragma once

#include "agentlink_global.h"
#include "mcprequestexaminer.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QTcpServer>

class AgentLinkCancellationState;
class IToolHandler;
class QTcpSocket;

// The MCP endpoint: HTTP/1.1 POST /mcp on 127.0.0.1, one request per connection, at most 16
// connections, JSON-RPC 2.0 inside. Tool calls go to an IToolHandler as AgentLinkCallEvent and
// come back through PostToolResult.
//
// Every "initialize" opens a session of its own, named by a random Mcp-Session-Id; every other
// request must name a live session in that header (400 without it, 404 for one that is unknown
// or ended). At most kMaxSessions live at once: a new one ends the session that has been idle
// longest. A tool call is known by its session and its id, so clients that number their calls
// alike never meet.
//
// Everything but PostToolResult must be called in the thread that owns the server; callers in
// other threads use blocking queued invocations.
class AGENTLINK_EXPORT McpServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int kMaxConnections = 16;
    static constexpr int kRequestTimeoutMs = 5000;
    // After a response the sending side is shut and what the peer still sends is read and
    // dropped for at most this long, so that the peer reads the response before the close.
    static constexpr int kLingerMs = 2000;
    // Twice the connections: each connection can wait on a call of its own session while as
    // many idle sessions are kept for clients that come back.
    static constexpr int kMaxSessions = 2 * kMaxConnections;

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
    QByteArray openSession();
    bool endIdlestSession();
    bool hasPendingCall(const QByteArray &session) const;
    void acceptConnection(QTcpSocket *socket);
    void onConnectionDisconnected(QTcpSocket *socket);
    void processRequest(QTcpSocket *socket);
    void sendResponse(QTcpSocket *socket, int status, const QByteArray &body);
    static void closePolitely(QTcpSocket *socket);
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
    void deliverToolResult(const QString &session, const QJsonObject &response);

    QJsonArray m_tools;
    IToolHandler *m_toolHandler;
    QObject *m_eventReceiver;
    QByteArray m_nativeToken;
    // Live sessions: id (32 lower-case hexadecimal digits) to the stamp of its last request.
    QHash<QByteArray, quint64> m_sessions;
    quint64 m_sessionUses = 0;
    quint64 m_resourceEpoch;
    QByteArray m_resourceDigest;
    QHash<QTcpSocket *, CMcpRequestExaminer> m_requestBuffers;
    QSet<QTcpSocket *> m_openConnections;
    // Connections whose answer carries Mcp-Session-Id, with that session.
    QHash<QTcpSocket *, QByteArray> m_sessionConnections;
    // Keyed by session and call id.
    QMap<QString, PendingCall> m_pendingCalls;
    QByteArray m_apiKeyUtf8; // the configured key, trimmed
    bool m_authRequired;
};
