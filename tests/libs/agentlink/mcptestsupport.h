#pragma once

#include "agentlinkcancellationstate.h"
#include "itoolhandler.h"
#include "mcpserver.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QThread>

#include <atomic>

// A McpServer living in a thread of its own, driven from the test thread by blocking queued
// invocations, as the program drives it.
class CServerFixture
{
public:
    CServerFixture();
    ~CServerFixture();

    template <typename Function>
    void Invoke(Function function)
    {
        QMetaObject::invokeMethod(m_server, function, Qt::BlockingQueuedConnection);
    }

    McpServer *Server() const { return m_server; }
    QThread *Thread() { return &m_thread; }
    bool Start(quint16 port = 0);
    void Stop();
    bool IsListening();
    quint16 Port();

    // Starts on `port` (0 for any the first time, then the same port again), then opens a
    // session by an "initialize" that carries every credential the tests configure.
    bool StartSession(quint16 port);
    bool StartSession() { return StartSession(m_boundPort); }
    // A further session by an "initialize" as above; empty when none was opened.
    QByteArray OpenSession();
    quint16 BoundPort() const { return m_boundPort; }
    QByteArray SessionId() const { return m_sessionId; }

    // A POST with the usual headers, the session's Mcp-Session-Id unless told otherwise, and
    // `extraHeaders`; returns the raw response.
    QByteArray Post(const QByteArray &body, const QByteArray &extraHeaders = {}, bool inSession = true);

private:
    QThread m_thread;
    McpServer *m_server;
    quint16 m_boundPort = 0;
    QByteArray m_sessionId;
};

// One raw exchange: connect, send `request`, read until the server closes (or `timeoutMs`).
QByteArray Exchange(quint16 port, const QByteArray &request, int timeoutMs = 10000);

// Reads what is left on a connected socket until the server closes it.
QByteArray ReadUntilClosed(class QTcpSocket &socket, int timeoutMs = 10000);

// "POST /mcp" with Host, Content-Type, Content-Length and `extraHeaders` (each ending CR LF).
QByteArray PostRequest(quint16 port, const QByteArray &body, const QByteArray &extraHeaders = {});

// The header line that names a session.
QByteArray SessionHeader(const QByteArray &sessionId);

// The exact response the server writes.
QByteArray Response(int status, const QByteArray &body, const QByteArray &sessionId = {});

// The value of "Mcp-Session-Id" in a raw response, or empty.
QByteArray SessionIdOf(const QByteArray &response);

// A tool handler whose receiver lives in its own thread. It records every call and, unless
// told to hold calls, answers at once with a result that echoes the call.
class CFakeToolHandler : public QObject, public IToolHandler
{
    Q_OBJECT

public:
    struct Call
    {
        QJsonValue id;
        QString toolName;
        QJsonObject arguments;
        bool reconcileOnly = false;
        QSharedPointer<AgentLinkCancellationState> state;
        QThread *thread = nullptr;
        QString session;
    };

    explicit CFakeToolHandler(McpServer *server);
    ~CFakeToolHandler() override;

    void SetHoldCalls(bool hold) { m_hold = hold; }
    QList<Call> Calls() const;
    int CallCount() const;
    QThread *Thread() { return &m_thread; }

    static QJsonObject EchoResult(const QJsonValue &id, const QString &toolName,
                                  const QJsonObject &arguments, bool reconcileOnly);

    void onToolCallAsync(const QJsonValue &id, const QString &toolName, const QJsonObject &arguments,
                         const bool &reconcileOnly,
                         const QSharedPointer<AgentLinkCancellationState> &state,
                         const QString &session) override;

protected:
    void customEvent(QEvent *event) override;

private:
    McpServer *m_server;
    QThread m_thread;
    std::atomic<bool> m_hold{false};
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};
