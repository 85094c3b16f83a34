/*
 * Moves a tool call through its phases with atomic exchanges instead of a lock. Starting and
 * finishing succeed only from the one phase each expects, while a cancel request turns whichever
 * live phase it finds into the matching cancelled one.
 */
#include "agentlinkcancellationstate.h"

AgentLinkCancellationState::AgentLinkCancellationState()
    : m_phase(Pending)
{
}

AgentLinkCancellationState::Phase AgentLinkCancellationState::CurrentPhase() const
{
    return static_cast<Phase>(m_phase.load(std::memory_order_acquire));
}

bool AgentLinkCancellationState::TryStartExecution()
{
    qint32 expected = Pending;
    // Only one caller can win this exchange; false means the call was already started or
    // cancelled.
    return m_phase.compare_exchange_strong(expected, Executing, std::memory_order_acq_rel,
                                           std::memory_order_acquire);
}

void AgentLinkCancellationState::FinishExecution()
{
    qint32 expected = Executing;
    // If a cancel came first, the exchange fails and the phase stays CancelledDuringExecution.
    m_phase.compare_exchange_strong(expected, Finished, std::memory_order_acq_rel,
                                    std::memory_order_acquire);
}

void AgentLinkCancellationState::RequestCancel()
{
    qint32 current = m_phase.load(std::memory_order_acquire);
    for (;;) {
        qint32 next;
        switch (current) {
        case Pending:
            next = CancelledBeforeExecution;
            break;
        case Executing:
            next = CancelledDuringExecution;
            break;
        case Finished:
            next = CancelledAfterFinish;
            break;
        // Already cancelled, so a repeated request keeps the first cancelled phase.
        default:
            return;
        }
        // On failure `current` is reloaded and the matching cancelled phase is chosen again.
        if (m_phase.compare_exchange_strong(current, next, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            return;
    }
}

bool AgentLinkCancellationState::IsCancellationRequested() const
{
    // Relies on the enum's order: live phases are 0 to 2, cancelled ones 3 to 5.
    return CurrentPhase() >= CancelledBeforeExecution;
}

bool AgentLinkCancellationState::WasCancelledBeforeExecution() const
{
    return CurrentPhase() == CancelledBeforeExecution;
}

bool AgentLinkCancellationState::WasCancelledDuringExecution() const
{
    return CurrentPhase() == CancelledDuringExecution;
}
