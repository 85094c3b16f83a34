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

    // Any thread. `response` is a complete JSON-RPC response whose "id" names the call.
    void PostToolResult(const QJsonObject &response);

protected:
    void customEvent(QEvent *event) override;

private slots:
    void onNewConnection();

private:
    struct PendingCall
    {
        QTcpSocket *connection = nullptr;
        QSharedPointer<AgentLinkCancellationState> state;
    };

    bool generateSessionId(QString *error);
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
    void handleToolCallAsync(QTcpSocket *socket, const QJsonValue &id, const QJsonObject &params,
                             bool reconcileOnly);
    void handleToolCall(QTcpSocket *socket, const QJsonValue &id, const QJsonObject &params,
                        bool reconcileOnly);
    void deliverToolResult(const QJsonObject &response);

    QJsonArray m_tools;
    IToolHandler *m_toolHandler;
    QObject *m_eventReceiver;
    QByteArray m_nativeToken;
    QByteArray m_sessionId;
    quint64 m_resourceEpoch;
    QByteArray m_resourceDigest;
    QHash<QTcpSocket *, CMcpRequestExaminer> m_requestBuffers;
    QSet<QTcpSocket *> m_openConnections;
    QSet<QTcpSocket *> m_sessionConnections;
    QMap<QString, PendingCall> m_pendingCalls;
    QByteArray m_apiKeyUtf8; // the configured key, trimmed
    bool m_authRequired;
};
