/*
 * Reads a variable from the target, or hands out the bytes of a read that began no earlier than
 * the waiting call arrived. The arrival time is kept per thread, the table of last reads is shared
 * under a mutex. That mutex is free during the transfer itself, so two threads may read the same
 * variable at once.
 */
#include "freshreads.h"

#include "linkmanager.h"
#include "vardef.h"
#include "varhandle.h"

#include <QMutexLocker>

#include <chrono>

namespace {

thread_local qint64 t_callArrivedNs = 0;

// Reads older than this are no use to a call waiting now; they are dropped as new ones come.
constexpr qint64 kKeptNs = 1000LL * 1000 * 1000;

} // namespace

CFreshReads &CFreshReads::Instance()
{
    static CFreshReads reads;
    return reads;
}

qint64 CFreshReads::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CFreshReads::SetCallArrival(qint64 arrivedNs)
{
    t_callArrivedNs = arrivedNs;
}

bool CFreshReads::Read(VarDef *var, QByteArray &bytes)
{
    // Taken before the transfer, so an entry whose generation changed during its read no longer
    // matches.
    const quint64 generation = VarHandle::instance()->Generation();
    const qint64 arrived = t_callArrivedNs > 0 ? t_callArrivedNs : Now();
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_last.constFind(var);
        // A call that arrived at 100 can use a read started at 120, but not one started at 90.
        if (it != m_last.constEnd() && it->startedNs >= arrived && it->generation == generation
            && it->addr == var->addr && it->length == var->length) {
            bytes = it->bytes;
            return true;
        }
    }
    const qint64 started = Now();
    if (!LinkManager::instance()->ReadVarRaw(var, bytes))
        return false;
    QMutexLocker lock(&m_mutex);
    for (auto it = m_last.begin(); it != m_last.end();) {
        if (started - it->startedNs > kKeptNs)
            it = m_last.erase(it);
        else
            ++it;
    }
    Entry &entry = m_last[var];
    // A read that began earlier but ended later must not replace a newer one.
    if (entry.startedNs <= started)
        entry = Entry{started, generation, var->addr, var->length, bytes};
    return true;
}
