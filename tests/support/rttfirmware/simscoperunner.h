#pragma once

#include <QThread>

#include <atomic>

class CSimScopeFirmware;

// Runs a CSimScopeFirmware on a thread of its own at a tick rate taken from the host's clock:
// every millisecond it advances the firmware by the ticks that came due. stop() (or the
// destructor) ends it.
class CSimScopeRunner : public QThread
{
public:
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
