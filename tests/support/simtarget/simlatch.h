#pragma once

#include <QSemaphore>
#include <QtGlobal>

#include <atomic>
#include <functional>

class CSimTarget;

// Holds the first thread whose read matches inside the simulated target (with the link
// mutex and the arbiter's gate held) until Release, so that a test can act while a transfer
// is in flight. Later matching reads pass.
class CSimReadLatch
{
public:
    using Match = std::function<bool(quint32 addr, int size)>;

    // Installs the read hook on the target; the latch must outlive the reads it holds.
    void Arm(CSimTarget &target, const Match &match);
    // True once a reader is held; false after timeoutMs.
    bool WaitHeld(int timeoutMs);
    void Release();

private:
    QSemaphore m_held;
    QSemaphore m_release;
    std::atomic<bool> m_armed{false};
};
