// Guarded execution: the order in which a tool call passes the tool-call guard, its
// cancellation state and the access arbiter, and what is recorded and reserved afterwards.
#include "mcpscope.h"

#include "accessarbiter.h"
#include "agentlinkcancellationstate.h"
#include "canonicaljson.h"
#include "freshreads.h"
#include "imainwindowhost.h"
#include "mcpresponses.h"
#include "mcpserver.h"
#include "mcptoolargs.h"
#include "mcptoolcatalogue.h"
#include "reconcileconnection.h"
#include "toolaccesspolicy.h"
#include "varhandle.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>
#include <QThread>

namespace {
// How often parked calls are looked at for their time-outs and cancellations, as the arbiter
// looks at a blocked waiter's cancel check.
constexpr int kParkPollMs = 25;
} // namespace

// Only calls on the GUI thread are counted in m_executing, since the deferred list exists to keep
// that thread from starting a second call inside a running one. A nested call raises the count to
// 2 and brings it back to 1, so the deferred calls are reposted only when the outermost call ends.
QJsonObject McpScope::ExecuteGuarded(const QJsonValue &id, const QString &toolName,
                                     const QJsonObject &arguments, bool reconcileOnly,
                                     const QSharedPointer<AgentLinkCancellationState> &state,
                                     const QString &session)
{
    const bool gui = OnGuiThread();
    if (gui)
        ++m_executing;
    const QJsonObject response = reconcileOnly
                                     ? ReconcileCall(session, id, toolName, arguments)
                                     : RunCall(Call{session, id, toolName, arguments, state, {}});
    if (gui && --m_executing == 0 && !m_deferred.isEmpty())
        RepostDeferredCalls();
    return response;
}

bool McpScope::OnGuiThread() const
{
    return QThread::currentThread() == thread();
}

// The match is on the exact tool name, and an unlisted name gives false. The set is built once, on
// the first call.
bool McpScope::RunsOffGui(const QString &toolName)
{
    static const QSet<QString> tools{
        QStringLiteral("read-var"),         QStringLiteral("read-var-list"),
        QStringLiteral("get-var-info"),     QStringLiteral("write-var"),
        QStringLiteral("write-var-list"),   QStringLiteral("get-connection-status"),
        QStringLiteral("get-show-types"),   QStringLiteral("get-dynamic-rtt-support")};
    return tools.contains(toolName);
}

// Tells whether a read names a variable that the engine finds neither among its view variables nor
// among its known ones. Empty names are skipped. One name that is not found is enough: with "a"
// found and "b" not, the whole list call goes to the GUI thread.
bool McpScope::NeedsWindow(const Call &call)
{
    QStringList names;
    // An over-long list leaves the names empty, so the answer is false and the call stays on the
    // worker, where Admit refuses it without a lookup of each name.
    if (call.toolName == QLatin1String("read-var") || call.toolName == QLatin1String("get-var-info"))
        names << ArgText(call.arguments, QStringLiteral("name"));
    else if (call.toolName == QLatin1String("read-var-list")
             && ListArgumentProblem(call.toolName, call.arguments).isEmpty())
        names = ArgTextList(call.arguments, QStringLiteral("names"));
    VarHandle *engine = VarHandle::instance();
    for (const QString &name : qAsConst(names)) {
        if (!name.isEmpty() && !engine->FindViewVar(name) && !engine->FindVar(name))
            return true;
    }
    return false;
}

// The task copies the call but holds a bare pointer to this object, so the object must outlive the
// tasks queued in its pools.
void McpScope::RunOnWorker(const Call &call, bool reconcileOnly)
{
    const ToolAccessPolicy policy = GetToolAccessPolicy(call.toolName);
    // Reconciliations and tools without the arbiter get their own pool, because a call in the
    // other two can block in Admit for its whole time-out. Changes and reads are also kept apart,
    // so a waiting change does not hold up the queue of reads.
    QThreadPool &workers = reconcileOnly || !policy.needsArbiter ? m_quickWorkers
                           : policy.mutating                     ? m_changeWorker
                                                                 : m_readWorker;
    workers.start([this, call, reconcileOnly]() {
        if (reconcileOnly) {
            AnswerCall(call, ReconcileCall(call.session, call.id, call.toolName, call.arguments));
            return;
        }
        // The engine's records the call looks up stay valid until it has answered, whatever
        // the GUI thread reloads meanwhile.
        VarHandle::RecordHold hold;
        // Checked before Admit, so a call handed to the GUI thread has no guard entry and no lease
        // yet, and goes through the admission there for the first time.
        if (NeedsWindow(call)) {
            SendToGui(call);
            return;
        }
        AnswerCall(call, RunCall(call));
    });
}

// Time spent queued before admission counts against the tool's time-out. With a time-out of 5000
// ms and a call that arrived 1200 ms ago, 3800 ms are left; after 6000 ms the result is 0, not a
// negative number. An arrival of 0 means that none is known and leaves the full time-out.
int McpScope::WaitLeftMs(const Call &call, const ToolAccessPolicy &policy)
{
    const qint64 waited = call.arrivedNs > 0 ? (CFreshReads::Now() - call.arrivedNs) / 1000000 : 0;
    return int(qMax<qint64>(0, policy.timeoutMs - waited));
}

// Closes the entry that Begin opened in the guard, with the refusal as its response; without this
// the guard would go on treating the call as running. It takes m_guardMutex itself, so callers
// must have let go of it.
QJsonObject McpScope::RefuseBeforeRun(const QString &session, const QJsonValue &id,
                                      const QString &toolName, const QJsonObject &arguments,
                                      const QJsonObject &refusal)
{
    QMutexLocker lock(&m_guardMutex);
    m_guard.Complete(id, toolName, arguments, refusal, session);
    return refusal;
}

QJsonObject McpScope::RunCall(const Call &call)
{
    // Declared before the response so that the arbiter is left only after the response has
    // been built and recorded.
    AccessLease lease;
    QJsonObject refusal;
    // With no place to park, Admit blocks in the arbiter instead, so Refused and Admitted are the
    // only results here.
    if (Admit(call, lease, refusal, nullptr) == Admission::Refused)
        return refusal;
    return RunAdmitted(call, GetToolAccessPolicy(call.toolName));
}

// On Refused the answer is in refusal; on Admitted the lease is held if the tool needs the
// arbiter; on Parked the call has moved into *parked and must be answered later. The checks run
// from cheap to blocking, so a call that cannot run does not take a place in the arbiter's queue.
McpScope::Admission McpScope::Admit(const Call &call, AccessLease &lease, QJsonObject &refusal,
                                    std::unique_ptr<ParkedCall> *parked)
{
    const ToolAccessPolicy policy = GetToolAccessPolicy(call.toolName);
    const QString idText = RpcIdText(call.id, call.session);
    AccessArbiter &gate = AccessArbiter::instance();
    // Only for refusals after Begin has started the call, because it also completes the guard
    // entry.
    const auto refuse = [&](const QJsonObject &answer) {
        refusal = RefuseBeforeRun(call.session, call.id, call.toolName, call.arguments, answer);
        return Admission::Refused;
    };

    // Stopping, full, or the same call still running: nothing runs.
    GuardOutcome begun;
    {
        // The lock ends with this block: refuse takes the same mutex again, and the wait for the
        // arbiter must not stop other calls from reaching the guard.
        QMutexLocker lock(&m_guardMutex);
        begun = m_guard.Begin(call.id, call.toolName, call.arguments, call.session);
    }
    // The guard's own answer goes back without Complete, since this call opened no entry and the
    // existing one may belong to a run still in progress.
    if (begun.status != GuardOutcome::GUARD_STARTED) {
        refusal = begun.response;
        return Admission::Refused;
    }

    // A list longer than the tool takes is refused before the call waits for anything.
    const QString tooLong = ListArgumentProblem(call.toolName, call.arguments);
    if (!tooLong.isEmpty())
        return refuse(MakeErrorResponse(call.id, MCP_ERR_INVALID_PARAMS, tooLong));

    // Stays empty for a call without a cancellation state, so it is tested before use. The lambda
    // keeps its own shared pointer, which holds the state alive as long as the check exists.
    AccessArbiter::CancelCheck cancelled;
    if (call.state) {
        const QSharedPointer<AgentLinkCancellationState> state = call.state;
        cancelled = [state]() { return state->IsCancellationRequested(); };
    }
    if (cancelled && cancelled())
        return refuse(MakeNamedError(call.id, MCP_ERR_TOOL_CALL_CANCELLED));

    // The ticket is prepared before the wait, so a ticket that is refused costs no arbiter time.
    // The prompt blocker is needed here as well, because RunAdmitted installs it only around the
    // dispatch, and it is taken off before either way out.
    if (call.toolName == QLatin1String("run-seq-ticket")) {
        m_promptBlocker.Install(call.toolName);
        const QJsonObject refused = PrepareRunSeqTicket(call.id, call.arguments);
        m_promptBlocker.Uninstall();
        if (!refused.isEmpty())
            return refuse(refused);
    }

    if (!policy.needsArbiter)
        return Admission::Admitted;
    int entered = AccessArbiter::ENTER_TIMEOUT;
    if (parked) {
        auto waiting = std::make_unique<ParkedCall>();
        // The callback may come several times before the GUI thread gets to it; the flag folds
        // these into one queued look. The queued connection makes ServeParkedCalls run from this
        // object's event loop and not inside the arbiter.
        entered = gate.Queue(policy.priority, policy.resourceMask, idText, &waiting->ticket,
                             [this] {
                                 if (!m_servePosted.exchange(true))
                                     QMetaObject::invokeMethod(this, [this] { ServeParkedCalls(); },
                                                               Qt::QueuedConnection);
                             },
                             &lease);
        // Only a queued call is parked. An immediate grant or a failure falls through to the
        // common check below, as after a blocking Enter. The ticket sits in a heap object, so its
        // address stays the same when the pointer moves into the list.
        if (entered == AccessArbiter::ENTER_QUEUED) {
            waiting->call = call;
            waiting->policy = policy;
            // Only the rest of the time-out is granted. With nothing left the deadline has already
            // expired, and the next look refuses the call unless its ticket has been granted by
            // then.
            waiting->deadline = QDeadlineTimer(WaitLeftMs(call, policy));
            *parked = std::move(waiting);
            return Admission::Parked;
        }
    } else {
        // Blocks this thread until the grant, the time-out or a cancellation, so StartCall passes
        // a place to park instead.
        entered = gate.Enter(policy.priority, policy.resourceMask, idText, WaitLeftMs(call, policy), &lease,
                             cancelled);
    }
    if (entered != AccessArbiter::ENTER_GRANTED)
        return refuse(MakeErrorResponse(call.id, ArbiterCodeToRpcCode(entered),
                                        AccessArbiter::ResultText(entered)));
    return Admission::Admitted;
}

// Expects a call that Admit, or a claimed ticket, has let through, with the caller still holding
// the lease. The guard entry is completed on both ways out.
QJsonObject McpScope::RunAdmitted(const Call &call, const ToolAccessPolicy &policy)
{
    // Last chance for a cancellation that came between admission and this point. Once execution
    // has started, a cancellation no longer stops the call but only changes the phase read
    // afterwards.
    if (call.state && !call.state->TryStartExecution())
        return RefuseBeforeRun(call.session, call.id, call.toolName, call.arguments,
                               MakeNamedError(call.id, MCP_ERR_TOOL_CALL_CANCELLED));

    // A tool on a worker opens no window, so prompts need no stand-in there.
    const bool gui = OnGuiThread();
    if (gui)
        m_promptBlocker.Install(call.toolName);
    // Set just for the dispatch and put back to 0, so that this call's arrival time does not carry
    // over to later work.
    CFreshReads::SetCallArrival(call.arrivedNs);
    const QJsonObject response = DispatchTool(call.id, call.toolName, call.arguments);
    CFreshReads::SetCallArrival(0);
    if (gui)
        m_promptBlocker.Uninstall();

    // A call without a state counts as finished, so it is not treated as late.
    int phase = AgentLinkCancellationState::Finished;
    if (call.state) {
        // Execution is ended before the phase is read, so the phase also shows a cancellation that
        // arrived during the run.
        call.state->FinishExecution();
        phase = call.state->CurrentPhase();
    }
    {
        // The real response is recorded even if the client is told below that the outcome is
        // unknown; ReconcileCall can then find it with Lookup.
        QMutexLocker lock(&m_guardMutex);
        m_guard.Complete(call.id, call.toolName, call.arguments, response, call.session);
    }
    // Only a client that went away while the call ran does not know what it did. A call that
    // ran to its end is answered, also when its response is too large to keep for a replay.
    const bool late = phase == AgentLinkCancellationState::CancelledDuringExecution
                      || phase == AgentLinkCancellationState::CancelledAfterFinish;
    // The resources of a change stay reserved under the call's id text until ReconcileCall
    // releases them with the same text. The caller still holds its lease here, so there is no gap
    // between the two. A late read changed nothing and returns its normal response.
    if (late && policy.mutating) {
        AccessArbiter::instance().Reserve(policy.resourceMask, RpcIdText(call.id, call.session));
        return MakeNamedError(call.id, MCP_ERR_TOOL_OUTCOME_UNKNOWN);
    }
    return response;
}

// The counterpart of RunCall that does not block: a call that has to wait for the arbiter is put
// in m_parked and control returns to the event loop.
void McpScope::StartCall(const Call &call)
{
    ++m_executing;
    std::unique_ptr<ParkedCall> parked;
    QJsonObject response;
    {
        // The lease ends with this block, before the answer is posted, so a client that reacts to
        // the answer at once does not meet its own previous call in the arbiter.
        AccessLease lease;
        switch (Admit(call, lease, response, &parked)) {
        case Admission::Refused:
            break;
        case Admission::Admitted:
            response = RunAdmitted(call, GetToolAccessPolicy(call.toolName));
            break;
        case Admission::Parked:
            // The timer is needed besides the arbiter's callback, because an expired deadline or a
            // cancellation posts nothing by itself.
            m_parked.push_back(std::move(parked));
            if (!m_parkTimer.isActive())
                m_parkTimer.start(kParkPollMs);
            break;
        }
    }
    // A parked call leaves the response empty, and its answer comes later from ServeParkedCalls or
    // RefuseParkedCalls.
    if (!response.isEmpty())
        AnswerCall(call, response);
    if (--m_executing == 0 && !m_deferred.isEmpty())
        RepostDeferredCalls();
}

void McpScope::AnswerCall(const Call &call, const QJsonObject &response)
{
    if (m_server)
        m_server->PostToolResult(call.session, response);
}

void McpScope::ServeParkedCalls()
{
    // Cleared before the list is walked, so a grant that arrives during the walk posts a new look
    // and is not lost.
    m_servePosted = false;
    // A call that runs here may spin an event loop (a misbehaving tool): calls delivered
    // meanwhile are deferred, and a look started meanwhile finds nothing to take.
    if (m_executing > 0) {
        // The look is put off until the running call has ended. Setting the flag again keeps
        // grants from posting further looks beside this one.
        m_servePosted = true;
        QMetaObject::invokeMethod(this, [this] { ServeParkedCalls(); }, Qt::QueuedConnection);
        return;
    }
    AccessArbiter &gate = AccessArbiter::instance();
    for (auto it = m_parked.begin(); it != m_parked.end();) {
        ParkedCall &parked = **it;
        const Call &call = parked.call;
        AccessLease lease;
        // The ticket is claimed before cancellation and deadline are looked at, so a granted call
        // is not timed out here; a cancellation is then caught by RunAdmitted.
        int result = gate.Claim(&parked.ticket, &lease);
        if (result == AccessArbiter::ENTER_QUEUED) {
            if (call.state && call.state->IsCancellationRequested())
                result = AccessArbiter::ENTER_CANCELLED;
            else if (parked.deadline.hasExpired())
                result = AccessArbiter::ENTER_TIMEOUT;
            else {
                ++it;
                continue;
            }
            // The ticket leaves the queue before the refusal, otherwise the arbiter could still
            // grant it to a call that is already answered.
            gate.Withdraw(&parked.ticket);
        }
        // Taken off the list before it runs, so a nested look cannot take it twice. The object
        // itself does not move, so the references call and parked stay valid while taken owns it.
        std::unique_ptr<ParkedCall> taken = std::move(*it);
        it = m_parked.erase(it);
        ++m_executing;
        const QJsonObject response =
            result == AccessArbiter::ENTER_GRANTED
                ? RunAdmitted(taken->call, taken->policy)
                : RefuseBeforeRun(call.session, call.id, call.toolName, call.arguments,
                                  MakeErrorResponse(call.id, ArbiterCodeToRpcCode(result),
                                                    AccessArbiter::ResultText(result)));
        // Released by hand because the answer is posted within the lease's scope; as in StartCall,
        // the arbiter is free before the client hears.
        lease.Release();
        AnswerCall(taken->call, response);
        --m_executing;
        // The list may have changed while the call ran.
        it = m_parked.begin();
    }
    if (m_parked.empty())
        m_parkTimer.stop();
    if (!m_deferred.isEmpty())
        RepostDeferredCalls();
}

// The list is swapped out first, so a look that starts meanwhile finds it empty. Each ticket is
// withdrawn and each refusal recorded in the guard, so no waiting call is left without an answer.
void McpScope::RefuseParkedCalls()
{
    m_parkTimer.stop();
    std::list<std::unique_ptr<ParkedCall>> parked;
    parked.swap(m_parked);
    for (const std::unique_ptr<ParkedCall> &waiting : parked) {
        const Call &call = waiting->call;
        AccessArbiter::instance().Withdraw(&waiting->ticket);
        AnswerCall(call, RefuseBeforeRun(call.session, call.id, call.toolName, call.arguments,
                                         MakeNamedError(call.id, MCP_ERR_SERVER_STOPPING)));
    }
}

// Finds out how an earlier call ended without running the tool again. A response kept by the guard
// settles it; if the guard has none, the connection state may prove the outcome.
QJsonObject McpScope::ReconcileCall(const QString &session, const QJsonValue &id,
                                    const QString &toolName, const QJsonObject &arguments)
{
    GuardOutcome found;
    {
        QMutexLocker lock(&m_guardMutex);
        found = m_guard.Lookup(id, toolName, arguments, session);
    }
    QJsonObject terminal;
    if (found.status == GuardOutcome::GUARD_REPLAY) {
        terminal = found.response;
    } else if (found.status == GuardOutcome::GUARD_CACHE_MISS) {
        if (IMainWindowHost *window = g_mainWindow) {
            const ReconcileOutcome reconciled =
                ReconcileConnectionOutcome(id, toolName, arguments, window->IsConnected());
            // A status other than these two leaves terminal empty, as does a missing main window,
            // and the guard's own answer is returned below.
            if (reconciled.status == ReconcileOutcome::PROVEN)
                terminal = reconciled.response;
            else if (reconciled.status == ReconcileOutcome::NOT_PROVEN)
                return reconciled.response;
        }
    }
    // Without a proven end the reservation stays in place, so the resources remain held for this
    // call.
    if (terminal.isEmpty())
        return found.response;

    // The client now learns the outcome, so the reservation made in RunAdmitted can go. The id
    // text must be built from the same id and session as there.
    AccessArbiter::instance().Unreserve(RpcIdText(id, session));
    const QJsonObject reconciliation{{QStringLiteral("status"), QStringLiteral("terminal")},
                                     {QStringLiteral("response"), terminal}};
    return QJsonObject{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("result"),
         QJsonObject{{QStringLiteral("vyt_aiReconciliation"), reconciliation}}}};
}
