// Guarded execution: the order in which a tool call passes the tool-call guard, its
// cancellation state and the access arbiter, and what is recorded and reserved afterwards.
#include "mcpscope.h"

#include "accessarbiter.h"
#include "agentlinkcancellationstate.h"
#include "canonicaljson.h"
#include "imainwindowhost.h"
#include "mcpresponses.h"
#include "mcptoolcatalogue.h"
#include "reconcileconnection.h"
#include "toolaccesspolicy.h"

QJsonObject McpScope::ExecuteGuarded(const QJsonValue &id, const QString &toolName,
                                     const QJsonObject &arguments, bool reconcileOnly,
                                     const QSharedPointer<AgentLinkCancellationState> &state,
                                     const QString &session)
{
    ++m_executing;
    const QJsonObject response = reconcileOnly
                                     ? ReconcileCall(session, id, toolName, arguments)
                                     : RunCall(session, id, toolName, arguments, state);
    if (--m_executing == 0 && !m_deferred.isEmpty())
        RepostDeferredCalls();
    return response;
}

QJsonObject McpScope::RefuseBeforeRun(const QString &session, const QJsonValue &id,
                                      const QString &toolName, const QJsonObject &arguments,
                                      const QJsonObject &refusal)
{
    m_guard.Complete(id, toolName, arguments, refusal, session);
    return refusal;
}

QJsonObject McpScope::RunCall(const QString &session, const QJsonValue &id,
                              const QString &toolName, const QJsonObject &arguments,
                              const QSharedPointer<AgentLinkCancellationState> &state)
{
    const ToolAccessPolicy policy = GetToolAccessPolicy(toolName);
    const QString idText = RpcIdText(id, session);
    AccessArbiter &gate = AccessArbiter::instance();

    // Stopping, full, or the same call still running: nothing runs.
    const GuardOutcome begun = m_guard.Begin(id, toolName, arguments, session);
    if (begun.status != GuardOutcome::GUARD_STARTED)
        return begun.response;

    // A list longer than the tool takes is refused before the call waits for anything.
    const QString tooLong = ListArgumentProblem(toolName, arguments);
    if (!tooLong.isEmpty())
        return RefuseBeforeRun(session, id, toolName, arguments,
                               MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, tooLong));

    AccessArbiter::CancelCheck cancelled;
    if (state)
        cancelled = [state]() { return state->IsCancellationRequested(); };

    if (cancelled && cancelled())
        return RefuseBeforeRun(session, id, toolName, arguments,
                               MakeNamedError(id, MCP_ERR_TOOL_CALL_CANCELLED));

    if (toolName == QLatin1String("run-seq-ticket")) {
        m_promptBlocker.Install(toolName);
        const QJsonObject refused = PrepareRunSeqTicket(id, arguments);
        m_promptBlocker.Uninstall();
        if (!refused.isEmpty())
            return RefuseBeforeRun(session, id, toolName, arguments, refused);
    }

    // Declared before the response so that the arbiter is left only after the response has
    // been built and recorded.
    AccessLease lease;
    if (policy.needsArbiter) {
        const int entered = gate.Enter(policy.priority, policy.resourceMask, idText,
                                       policy.timeoutMs, &lease, cancelled);
        if (entered != AccessArbiter::ENTER_GRANTED)
            return RefuseBeforeRun(session, id, toolName, arguments,
                                   MakeErrorResponse(id, ArbiterCodeToRpcCode(entered),
                                                     AccessArbiter::ResultText(entered)));
    }

    if (state && !state->TryStartExecution())
        return RefuseBeforeRun(session, id, toolName, arguments,
                               MakeNamedError(id, MCP_ERR_TOOL_CALL_CANCELLED));

    m_promptBlocker.Install(toolName);
    const QJsonObject response = DispatchTool(id, toolName, arguments);
    m_promptBlocker.Uninstall();

    int phase = AgentLinkCancellationState::Finished;
    if (state) {
        state->FinishExecution();
        phase = state->CurrentPhase();
    }
    m_guard.Complete(id, toolName, arguments, response, session);
    // Only a client that went away while the call ran does not know what it did. A call that
    // ran to its end is answered, also when its response is too large to keep for a replay.
    const bool late = phase == AgentLinkCancellationState::CancelledDuringExecution
                      || phase == AgentLinkCancellationState::CancelledAfterFinish;
    if (late && policy.mutating) {
        gate.Reserve(policy.resourceMask, idText);
        return MakeNamedError(id, MCP_ERR_TOOL_OUTCOME_UNKNOWN);
    }
    return response;
}

QJsonObject McpScope::ReconcileCall(const QString &session, const QJsonValue &id,
                                    const QString &toolName, const QJsonObject &arguments)
{
    const GuardOutcome found = m_guard.Lookup(id, toolName, arguments, session);
    QJsonObject terminal;
    if (found.status == GuardOutcome::GUARD_REPLAY) {
        terminal = found.response;
    } else if (found.status == GuardOutcome::GUARD_CACHE_MISS) {
        if (IMainWindowHost *window = g_mainWindow) {
            const ReconcileOutcome reconciled =
                ReconcileConnectionOutcome(id, toolName, arguments, window->IsConnected());
            if (reconciled.status == ReconcileOutcome::PROVEN)
                terminal = reconciled.response;
            else if (reconciled.status == ReconcileOutcome::NOT_PROVEN)
                return reconciled.response;
        }
    }
    if (terminal.isEmpty())
        return found.response;

    AccessArbiter::instance().Unreserve(RpcIdText(id, session));
    const QJsonObject reconciliation{{QStringLiteral("status"), QStringLiteral("terminal")},
                                     {QStringLiteral("response"), terminal}};
    return QJsonObject{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("result"),
         QJsonObject{{QStringLiteral("vyt_aiReconciliation"), reconciliation}}}};
}
