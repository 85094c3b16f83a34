/*
 * Stops the engine's timers on construction and holds its mutex at most once per guard, so
 * repeated Lock or Unlock calls do nothing.
 */
#include "rttengineguard.h"

#include "imainwindowhost.h"
#include "varhandle.h"

CRttEngineGuard::CRttEngineGuard() : m_mutex(VarHandle::instance()->Mutex())
{
    VarHandle::instance()->StopTimers();
}

CRttEngineGuard::~CRttEngineGuard()
{
    Unlock();
}

void CRttEngineGuard::Lock()
{
    if (m_locked)
        return;
    m_mutex.lock();
    m_locked = true;
}

void CRttEngineGuard::Unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    m_mutex.unlock();
}

void CRttEngineGuard::Finish()
{
    Unlock();
    if (m_finished)
        return;
    // Set before the reload, so a further call only unlocks.
    m_finished = true;
    if (IsMainWindowConnected())
        VarHandle::instance()->ReloadVars();
}
