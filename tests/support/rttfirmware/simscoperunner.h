#pragma once

#include <QThread>

#include <atomic>

class CSimScopeFirmware;

// Runs a CSimScopeFirmware on a thread of its own at a tick rate taken from the host's clock:
// every millisecond it advances the firmware by the ticks that came due. stop() (or the
// destructor) ends it.
//
// A board's processor runs whatever the host does, and puts its frames into the ring as its
// ticks come; a thread of the host can be held up, behind a loaded machine's processes or by
// the virtual machine it runs in. Written at once, the ticks of a hold-up longer than the ring
// holds would drop frames that a real firmware never loses, whatever the host's reads do. So
// the thread runs above the ordinary threads where the system grants that (ThreadPriority), and
// a thread that was held up makes up the ticks it owes in steps of at most MAX_STEP_MS of
// ticks, one step a millisecond, faster than its tick rate until it has caught up.
class CSimScopeRunner : public QThread
{
public:
    // The most ticks one step writes, in ms of the tick rate.
    static constexpr int MAX_STEP_MS = 4;

    CSimScopeRunner(CSimScopeFirmware *firmware, int ticksPerSecond);
    ~CSimScopeRunner() override;

    void stop();

protected:
    void run() override;

private:
    CSimScopeFirmware *m_firmware;
    int m_rate;
    std::atomic<bool> m_stop{false};
};
