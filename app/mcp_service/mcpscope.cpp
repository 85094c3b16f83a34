/*
 * Runs the tool server in a thread of its own and brings its calls to where they can execute. A
 * call gets its arrival time, then goes to a worker or, as a posted event, to this object's
 * thread, where it starts at once or is put aside while another is executing. Settings and start
 * or stop requests go the other way, as blocking calls into the server thread. The guard is shared
 * between threads and is used here under m_guardMutex. Stopping closes the guard first, then
 * empties the queues, then stops the server.
 */
#include "mcpscope.h"

#include "agentlinkcallevent.h"
#include "freshreads.h"
#include "agentlinkevents.h"
#include "mcpserver.h"
#include "mcptoolcatalogue.h"
#include "accessarbiter.h"
#include "toolaccesspolicy.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <QtDebug>

// A call on its way to the GUI thread.
class McpScope::GuiCallEvent : public QEvent
{
public:
    // The event keeps its own copy of the call, since it is delivered after the poster has moved
    // on.
    explicit GuiCallEvent(const Call &call) : QEvent(Type()), m_call(call) {}
    static QEvent::Type Type()
    {
        // Registered once, at first use; every later call must return the same number, or
        // customEvent would not recognise the event.
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    const Call &GetCall() const { return m_call; }

private:
    Call m_call;
};

namespace {

// Calls that wait for nothing but their turn may run side by side. Calls that take the arbiter
// run one at a time per kind, reads apart from changes, as the arbiter would let them through:
// more threads would only wait in its queue, all woken at each turn.
constexpr int kQuickWorkers = 4;

// The digest form the server accepts: 64 lower-case hexadecimal characters.
bool IsLowerHexDigest(const QByteArray &digest)
{
    // The anchors make the pattern cover the whole text, so 64 good characters inside a longer
    // string do not match.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return form.match(QString::fromLatin1(digest)).hasMatch();
}

} // namespace

McpScope::McpScope(QObject *parent)
    : QObject(parent)
    , m_guard(kGuardCapacity, kGuardTtlMs, kGuardMaxResultBytes)
    , m_server(new McpServer)
{
    m_quickWorkers.setMaxThreadCount(kQuickWorkers);
    m_readWorker.setMaxThreadCount(1);
    m_changeWorker.setMaxThreadCount(1);
    // The server hands each call over in its own thread (no receiver), where it is routed.
    m_server->SetToolHandler(this, nullptr);
    // Still a direct call, as the server belongs to this thread until moveToThread. It is made
    // without a parent because Qt does not move an object that has one.
    m_server->InitTools(BuildToolList());
    m_server->moveToThread(&m_serverThread);
    connect(&m_serverThread, &QThread::finished, m_server, &QObject::deleteLater);
    m_serverThread.start();
    connect(&m_parkTimer, &QTimer::timeout, this, [this] { ServeParkedCalls(); });
}

McpScope::~McpScope()
{
    // The order matters: stopping the server needs its thread's event loop, so the thread may quit
    // only afterwards. The server is then deleted through the finished signal, and the pointer is
    // just cleared here.
    StopAndWait();
    m_serverThread.quit();
    m_serverThread.wait();
    m_server = nullptr;
}

template <typename Function>
void McpScope::RunInServerThread(Function function)
{
    // Without a running thread the function is skipped, so a caller that wants an answer must
    // preset the value for that case, as IsListening does with false.
    if (!m_server || !m_serverThread.isRunning())
        return;
    // The caller waits until the function has run, which is why the lambdas may write to its
    // locals by reference. Calling this from the server thread itself would deadlock.
    QMetaObject::invokeMethod(m_server, function, Qt::BlockingQueuedConnection);
}

void McpScope::SetApiKey(const QString &key)
{
    McpServer *server = m_server;
    RunInServerThread([server, key]() { server->SetApiKey(key); });
}

void McpScope::SetAuthRequired(bool required)
{
    McpServer *server = m_server;
    RunInServerThread([server, required]() { server->SetAuthRequired(required); });
}

void McpScope::SetAuthToken(const QByteArray &token)
{
    m_authToken = token;
    McpServer *server = m_server;
    RunInServerThread([server, token]() { server->SetAuthToken(token); });
}

void McpScope::SetResourceContext(quint64 epoch, const QByteArray &digest)
{
    m_resourceEpoch = epoch;
    m_resourceDigest = digest;
    McpServer *server = m_server;
    RunInServerThread([server, epoch, digest]() { server->SetResourceContext(epoch, digest); });
}

void McpScope::SetEmbeddedMode(bool embedded)
{
    m_embedded = embedded;
}

bool McpScope::HasHostCredentials() const
{
    // An epoch of 0 counts as not set.
    return !m_authToken.isEmpty() && m_resourceEpoch != 0 && IsLowerHexDigest(m_resourceDigest);
}

bool McpScope::Start(quint16 port)
{
    if (m_embedded && !HasHostCredentials()) {
        qWarning().noquote() << QStringLiteral("McpScope::Start [ERROR] - 嵌入模式下缺少宿主令牌或资源上下文，MCP服务不启动");
        QMutexLocker lock(&m_guardMutex);
        m_guard.StopAll();
        return false;
    }

    {
        // The guard is reset before the server listens, since calls can arrive as soon as it does.
        // The lock ends with this block and is not held during the blocking call below.
        QMutexLocker lock(&m_guardMutex);
        m_guard.Reset();
    }
    bool started = false;
    McpServer *server = m_server;
    const QByteArray token = m_authToken;
    const quint64 epoch = m_resourceEpoch;
    const QByteArray digest = m_resourceDigest;
    RunInServerThread([&started, server, token, epoch, digest, port]() {
        // The server forgets token and context when it stops; a start gets them back first.
        server->SetAuthToken(token);
        server->SetResourceContext(epoch, digest);
        started = server->Start(port);
    });
    if (started)
        return true;
    // Reached when the port could not be opened or the server thread does not run; the guard,
    // reset above, is closed again.
    QMutexLocker lock(&m_guardMutex);
    m_guard.StopAll();
    return false;
}

void McpScope::StopGuardAndReserve()
{
    AccessArbiter &gate = AccessArbiter::instance();
    QList<QPair<QString, QString>> unknown;
    {
        QMutexLocker lock(&m_guardMutex);
        unknown = m_guard.StopAll();
    }
    // Each entry holds the name for the reservation and the tool's name. Only tools that change
    // something get their resources reserved under that name; for others there is nothing to hold
    // back.
    for (const QPair<QString, QString> &entry : unknown) {
        const ToolAccessPolicy policy = GetToolAccessPolicy(entry.second);
        if (policy.mutating)
            gate.Reserve(policy.resourceMask, entry.first);
    }
}

// Returns without waiting for calls that workers have already begun: clear() drops only those
// still queued. StopAndWait is the variant that also waits for them.
void McpScope::Stop()
{
    RefuseParkedCalls();
    StopGuardAndReserve();
    // Calls not started yet are dropped; the server's own stop closes their connections.
    m_quickWorkers.clear();
    m_readWorker.clear();
    m_changeWorker.clear();
    QCoreApplication::removePostedEvents(this, AgentLinkCallEventType);
    QCoreApplication::removePostedEvents(this, GuiCallEvent::Type());
    m_deferred.clear();
    McpServer *server = m_server;
    RunInServerThread([server]() { server->Stop(); });
}

void McpScope::StopAndWait()
{
    Stop();
    m_quickWorkers.waitForDone();
    m_readWorker.waitForDone();
    m_changeWorker.waitForDone();
    // What the last of them sent to the GUI thread is dropped as well.
    QCoreApplication::removePostedEvents(this, GuiCallEvent::Type());
}

bool McpScope::IsListening()
{
    bool listening = false;
    McpServer *server = m_server;
    RunInServerThread([&listening, server]() { listening = server->isListening(); });
    return listening;
}

quint16 McpScope::ServerPort()
{
    quint16 port = 0;
    McpServer *server = m_server;
    // 0 also stands for a server that does not listen.
    RunInServerThread([&port, server]() { port = server->isListening() ? server->serverPort() : 0; });
    return port;
}

int McpScope::RefusedPrompts() const
{
    return m_promptBlocker.Refused();
}

void McpScope::customEvent(QEvent *event)
{
    // While m_executing is above zero, as when an event loop runs inside a call, a new call must
    // not start within the running one. It waits in m_deferred, in order of arrival, until
    // RepostDeferredCalls sends it round again.
    if (event->type() == GuiCallEvent::Type()) {
        const Call &call = static_cast<const GuiCallEvent *>(event)->GetCall();
        if (m_executing > 0)
            m_deferred.append(call);
        else
            StartCall(call);
        return;
    }
    if (event->type() != AgentLinkCallEventType) {
        QObject::customEvent(event);
        return;
    }
    const auto *call = static_cast<const AgentLinkCallEvent *>(event);
    onToolCallAsync(call->Id(), call->ToolName(), call->Arguments(), call->IsReconcileOnly(),
                    call->State(), call->Session());
}

void McpScope::RepostDeferredCalls()
{
    const QList<Call> deferred = m_deferred;
    m_deferred.clear();
    // High priority puts these calls ahead of those already posted by SendToGui, which came later,
    // and equal priorities keep their order: with A and B deferred and C posted, the order is A,
    // B, C.
    for (const Call &call : deferred)
        QCoreApplication::postEvent(this, new GuiCallEvent(call), Qt::HighEventPriority);
}

void McpScope::onToolCallAsync(const QJsonValue &id, const QString &toolName,
                               const QJsonObject &arguments, const bool &reconcileOnly,
                               const QSharedPointer<AgentLinkCancellationState> &state,
                               const QString &session)
{
    Call call{session, id, toolName, arguments, state, {}};
    // Taken before routing, on the clock that CFreshReads uses for its reads, so that time spent
    // in a queue counts as waiting.
    call.arrivedNs = CFreshReads::Now();
    // A reconcile-only call goes to a worker whatever its tool is.
    if (reconcileOnly || RunsOffGui(toolName))
        RunOnWorker(call, reconcileOnly);
    else
        SendToGui(call);
}

void McpScope::SendToGui(const Call &call)
{
    // postEvent may be called from any thread and takes over the event, so nothing is deleted
    // here.
    QCoreApplication::postEvent(this, new GuiCallEvent(call));
}

QJsonObject McpScope::onToolCall(const QJsonValue &id, const QString &toolName,
                                 const QJsonObject &arguments, const bool &reconcileOnly)
{
    // Runs in the caller's thread and returns the response directly, past the routing and the
    // queues; the null state means the call has no cancellation state.
    return ExecuteGuarded(id, toolName, arguments, reconcileOnly,
                          QSharedPointer<AgentLinkCancellationState>());
}
