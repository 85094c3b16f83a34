#pragma once

#include "agentlink_global.h"

#include <atomic>

// The phase of one tool call, shared by the server's thread (which cancels when the asking
// connection goes away) and the handler's thread (which starts and finishes the work).
// Every change is a single compare-and-exchange; a cancelled phase is final.
class AGENTLINK_EXPORT AgentLinkCancellationState
{
public:
    enum Phase : qint32 {
        Pending = 0,
        Executing = 1,
        Finished = 2,
        CancelledBeforeExecution = 3,
        CancelledDuringExecution = 4,
        CancelledAfterFinish = 5
    };

    AgentLinkCancellationState();

    Phase CurrentPhase() const;
    bool TryStartExecution();
    void FinishExecution();
    void RequestCancel();
    bool IsCancellationRequested() const;
    bool WasCancelledBeforeExecution() const;
    bool WasCancelledDuringExecution() const;

private:
    Q_DISABLE_COPY(AgentLinkCancellationState)

    std::atomic<qint32> m_phase;
};
