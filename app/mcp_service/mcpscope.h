#pragma once

#include "accessarbiter.h"
#include "itoolhandler.h"
#include "toolaccesspolicy.h"
#include "toolcallguard.h"
#include "toolpromptblocker.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <list>
#include <memory>

class AgentLinkCancellationState;
class McpServer;

// The program's MCP tool service: the tool handler behind the agentlink server. The server
// lives in a thread of its own, started with this object and ended with it, and is driven by
// blocking queued invocations from the GUI thread (the control API below). Tool calls pass the
// tool-call guard and the access arbiter (ExecuteGuarded), run through DispatchTool and go back
// with McpServer::PostToolResult.
//
// Where a call runs: the server hands each call over in its own thread. A call that touches no
// window (reading and writing the engine's variables, the connection state, the display
// types) and every reconcile-only request run on worker threads, so that neither waits for a
// turn of the GUI loop and a transfer on a slow or failing link never holds the window; calls
// that touch windows, tickets or the connection go to the GUI thread. A call waiting there for
// the arbiter does not hold the GUI thread meanwhile: it keeps its place in the arbiter's queue
// and runs once its turn has come, within the tool's time-out. The guard is shared by both and
// locked.
//
// The main window owns one as a plain member and is the only caller of the control API; the
// control API must never be called from the server's thread. The tool handlers reach the
// shell only through g_mainWindow.
class McpScope : public QObject, public IToolHandler
{
    Q_OBJECT

public:
    static constexpr int kGuardCapacity = 128;
    static constexpr qint64 kGuardTtlMs = 600000;
    static constexpr int kGuardMaxResultBytes = 0x40000;

    explicit McpScope(QObject *parent = nullptr);
    ~McpScope() override;

    // Control API, GUI thread; each runs in the server's thread and waits for it.
    void SetApiKey(const QString &key);
    void SetAuthRequired(bool required);
    // The host's native token and resource context. Both are kept here and given to the
    // server again before every Start, since the server forgets them when it stops.
    void SetAuthToken(const QByteArray &token);
    void SetResourceContext(quint64 epoch, const QByteArray &digest);
    // Embedded mode: Start refuses to listen without a native token and a valid resource
    // context, so that no endpoint is ever open without the host's credentials.
    void SetEmbeddedMode(bool embedded);
    // Accepts calls again and listens on 127.0.0.1 at the port (0: any free port). On failure
    // the guard stays stopping and calls are refused with MCP_SERVER_STOPPING.
    bool Start(quint16 port);
    // Refuses new calls, reserves the resources of mutating calls whose outcome is unknown,
    // drops the call events not yet delivered (they get no answer) and stops the server.
    void Stop();
    // Stop, then waits for the calls still running on worker threads to end (they end with
    // their transfers). The main window calls it before it goes, since the calls reach it.
    void StopAndWait();
    bool IsListening();
    // 0 while the server does not listen.
    quint16 ServerPort();

    // IToolHandler. Any thread: the call goes to a worker or to the GUI thread.
    void onToolCallAsync(const QJsonValue &id, const QString &toolName, const QJsonObject &arguments,
                         const bool &reconcileOnly,
                         const QSharedPointer<AgentLinkCancellationState> &state,
                         const QString &session) override;
    QJsonObject onToolCall(const QJsonValue &id, const QString &toolName,
                           const QJsonObject &arguments, const bool &reconcileOnly) override;

    // One call through the guard, the cancellation state (may be null) and the arbiter, in the
    // calling thread; the complete JSON-RPC response. Never fails: every refusal is an error
    // response. The call is known by its MCP session (empty outside any) and its id: the guard
    // keeps each session's calls apart, and a reservation made for the call is named by both.
    QJsonObject ExecuteGuarded(const QJsonValue &id, const QString &toolName,
                               const QJsonObject &arguments, bool reconcileOnly,
                               const QSharedPointer<AgentLinkCancellationState> &state,
                               const QString &session = QString());

    const ToolCallGuard &Guard() const { return m_guard; }
    // Prompts that tools tried to open and were refused, since construction.
    int RefusedPrompts() const;

protected:
    void customEvent(QEvent *event) override;

    // Routes one admitted call to its tool by exact name; -32601 "工具不存在: <name>" for
    // any other name. Virtual so that tests can stand a scripted tool in its place.
    virtual QJsonObject DispatchTool(const QJsonValue &id, const QString &toolName,
                                     const QJsonObject &arguments);

    // The tool handlers: each takes the call's id and arguments and returns the complete
    // response. They run in the GUI thread while the call may hold the access arbiter: no
    // handler opens a modal dialog or runs a nested event loop; where a window's own path would
    // ask the user, the handler uses the window's non-interactive function and answers an
    // error. Tools that read no argument take the id only.
    QJsonObject HandleReadVar(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleReadVarHistory(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleReadVarList(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleReadVarListHistory(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleWriteVar(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleWriteVarList(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleReadCurve(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleReadRtt(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleReadRttHistory(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleReadRttLog(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleGetForms(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleAddVarToForm(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleGetMotorInfo(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleStartConnect(const QJsonValue &id);
    QJsonObject HandleStopConnect(const QJsonValue &id);
    QJsonObject HandleRestartConnect(const QJsonValue &id);
    QJsonObject HandleGetVarNames(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleGetChipModel(const QJsonValue &id);
    QJsonObject HandleGetAxfPath(const QJsonValue &id);
    QJsonObject HandleGetVarInfo(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleGetVarTable(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleGetConnectionStatus(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleGetShowTypes(const QJsonValue &id);
    QJsonObject HandleRemoveVarFromForm(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleStartDynamicRtt(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleStopDynamicRtt(const QJsonValue &id);
    QJsonObject HandleGetDynamicRttStatus(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleReadDynamicRtt(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleReadDynamicRttHistory(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleGetDynamicRttSupport(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleGetSeqTickets(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleGetSeqTicket(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleSaveSeqTicket(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleDeleteSeqTicket(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleRunSeqTicket(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleStopSeqTicket(const QJsonValue &id, const QJsonObject &arguments);
    QJsonObject HandleGetSeqRunStatus(const QJsonValue &id, const QJsonObject &arguments);
    // What run-seq-ticket does before the call enters the access arbiter: when the program is
    // not connected and the call passes the checks before the connect step, the main window's
    // connect, which takes the arbiter (and may put it into its stopping state) itself. The
    // connect's error response, or an empty object when the call goes on to the handler.
    QJsonObject PrepareRunSeqTicket(const QJsonValue &id, const QJsonObject &arguments);


private:
    // A call on its way through the guard and the arbiter; the clock runs from its arrival, and
    // its wait for the arbiter ends the tool's time-out after that.
    struct Call
    {
        QString session;
        QJsonValue id;
        QString toolName;
        QJsonObject arguments;
        QSharedPointer<AgentLinkCancellationState> state;
        qint64 arrivedNs = 0; // steady clock (CFreshReads::Now); 0: the call arrives as it runs
    };
    class GuiCallEvent;
    // A call waiting in the arbiter's queue without holding the GUI thread.
    struct ParkedCall
    {
        Call call;
        ToolAccessPolicy policy;
        AccessTicket ticket;
        QDeadlineTimer deadline;
    };
    enum class Admission { Refused, Admitted, Parked };

    // Tools that need no window object: they may run on a worker thread.
    static bool RunsOffGui(const QString &toolName);
    // Whether a call of such a tool needs a window this time: a name the engine does not know
    // may be a record of the RTT data window. Worker thread.
    static bool NeedsWindow(const Call &call);
    // Runs a call (or a reconcile-only request) on a worker and answers it there.
    void RunOnWorker(const Call &call, bool reconcileOnly);
    // Hands a call to the GUI thread.
    void SendToGui(const Call &call);
    bool OnGuiThread() const;
    // What is left of the call's time at the arbiter.
    static int WaitLeftMs(const Call &call, const ToolAccessPolicy &policy);

    QJsonObject RunCall(const Call &call);
    // The normal path up to and through the arbiter. Refused: refusal holds the answer, already
    // recorded. Admitted: the call may run, holding the lease when it takes the arbiter. Parked
    // (only with parked given): the call waits in the arbiter's queue, in *parked.
    Admission Admit(const Call &call, AccessLease &lease, QJsonObject &refusal,
                    std::unique_ptr<ParkedCall> *parked);
    // Runs an admitted call and records its outcome; the complete response.
    QJsonObject RunAdmitted(const Call &call, const ToolAccessPolicy &policy);
    // A call in the GUI thread: answered at once, or parked until the arbiter lets it run.
    void StartCall(const Call &call);
    // Lets every parked call whose turn has come run, and answers those refused, cancelled
    // or out of time.
    void ServeParkedCalls();
    void AnswerCall(const Call &call, const QJsonObject &response);
    // Answers every parked call as refused because the service stops.
    void RefuseParkedCalls();
    QJsonObject ReconcileCall(const QString &session, const QJsonValue &id, const QString &toolName,
                              const QJsonObject &arguments);
    QJsonObject RefuseBeforeRun(const QString &session, const QJsonValue &id, const QString &toolName,
                                const QJsonObject &arguments, const QJsonObject &refusal);
    void StopGuardAndReserve();
    void RepostDeferredCalls();
    bool HasHostCredentials() const;

    template <typename Function>
    void RunInServerThread(Function function);

    // The GUI thread and the workers use the guard; it is locked for each use.
    mutable QMutex m_guardMutex;
    ToolCallGuard m_guard;
    QThread m_serverThread;
    McpServer *m_server;

    QByteArray m_authToken;
    quint64 m_resourceEpoch = 0;
    QByteArray m_resourceDigest;
    bool m_embedded = false;
    // Set while a call executes in the GUI thread; a call that a nested event loop delivers
    // meanwhile is kept in m_deferred and posted again once the running call is done, so that
    // calls in the GUI thread never interleave.
    int m_executing = 0;
    QList<Call> m_deferred;
    // Calls that wait for nothing but their turn (the connection state, the display types,
    // reconcile-only requests), reads of the target, and changes of it; each pool starts its
    // threads as calls come. The quick ones never queue behind a busy link, and reads never
    // queue behind a change that waits for a failing link.
    QThreadPool m_quickWorkers;
    QThreadPool m_readWorker;
    QThreadPool m_changeWorker;
    CToolPromptBlocker m_promptBlocker;
    // Calls waiting for the arbiter, in arrival order; the timer looks at their time-outs and
    // cancellations while there are any, and the arbiter's wake-ups post one look at a time.
    std::list<std::unique_ptr<ParkedCall>> m_parked;
    QTimer m_parkTimer;
    std::atomic<bool> m_servePosted{false};
};
