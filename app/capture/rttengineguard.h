#pragma once

class QRecursiveMutex;

// How the RTT data window changes what the engine's analysis reads (its field list, display
// records, dynamic flag, applied configuration and generation): the engine's timers are
// stopped for the whole change, so nothing new is read from the target, and the engine mutex
// is held only around the change itself, so no analysis pass sees it half done. Link
// transfers, waits and message boxes belong before Lock or after Unlock. Finish unlocks and,
// while the main window is connected, reloads the engine's variables, which starts the timers
// again; without a connection the timers stay stopped, as they were.
//
// GUI thread only. The caller must not hold the engine mutex: the timers are stopped with a
// wait for the timer thread, which may need that mutex to finish its read.
class CRttEngineGuard
{
public:
    // Stops the engine's timers (and the main window's UI timer).
    CRttEngineGuard();
    // Unlocks when still locked; does not reload.
    ~CRttEngineGuard();
    CRttEngineGuard(const CRttEngineGuard &) = delete;
    CRttEngineGuard &operator=(const CRttEngineGuard &) = delete;

    void Lock();
    void Unlock();
    bool IsLocked() const { return m_locked; }
    // Unlock, then VarHandle::ReloadVars while connected. Once only.
    void Finish();

private:
    QRecursiveMutex &m_mutex;
    bool m_locked = false;
    bool m_finished = false;
};
