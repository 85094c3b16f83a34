/*
 * A one-shot gate made of a read hook and two semaphores: the matching reader signals one, then
 * blocks on the other.
 */
#include "simlatch.h"

#include "simtarget.h"

void CSimReadLatch::Arm(CSimTarget &target, const Match &match)
{
    m_armed.store(true);
    target.SetReadHook([this, match](quint32 addr, int size) {
        if (!match(addr, size))
            return;
        bool expected = true;
        // Of several racing readers, one wins the exchange; the rest pass.
        if (!m_armed.compare_exchange_strong(expected, false))
            return;
        m_held.release();
        m_release.acquire();
    });
}

bool CSimReadLatch::WaitHeld(int timeoutMs)
{
    return m_held.tryAcquire(1, timeoutMs);
}

void CSimReadLatch::Release()
{
    m_release.release();
}
