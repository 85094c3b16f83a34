#include "accessarbiter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

namespace {

const int kCancelPollMs = 25;

} // namespace

AccessLease::~AccessLease()
{
    Release();
}

void AccessLease::Release()
{
    AccessArbiter *arbiter = m_arbiter;
    if (!arbiter)
        return;
    const Qt::HANDLE thread = m_thread;
    m_arbiter = nullptr;
    m_thread = nullptr;
    arbiter->ReleaseFor(thread);
}

AccessArbiter &AccessArbiter::instance()
{
    static AccessArbiter arbiter;
    return arbiter;
}

AccessArbiter::AccessArbiter() = default;
AccessArbiter::~AccessArbiter() = default;

int AccessArbiter::RankOf(int priority)
{
    return (priority >= 1 && priority <= 4) ? priority : 0;
}

bool AccessArbiter::IsReservedLocked(int priority, quint32 mask) const
{
    // Reads pass reservations: a reservation guards against changes whose outcome is unknown,
    // and refusing the cyclic reads would count against the link and drop it.
    if (priority == 0 || priority == 1)
        return false;
    for (auto it = m_reservations.cbegin(); it != m_reservations.cend(); ++it) {
        if (it.value() & mask)
            return true;
    }
    return false;
}

bool AccessArbiter::IsTurnLocked(const Waiter *self) const
{
    for (const Waiter *other : m_waiters) {
        if (other == self)
            continue;
        if (other->rank > self->rank)
            return false;
        if (other->rank == self->rank && other->ticket < self->ticket)
            return false;
    }
    return true;
}

void AccessArbiter::RemoveWaiterLocked(Waiter *waiter)
{
    m_waiters.removeOne(waiter);
    m_wakeUp.wakeAll();
}

int AccessArbiter::Enter(int priority, quint32 mask, const QString &owner, int timeoutMs,
                         AccessLease *lease, const CancelCheck &cancel)
{
    Q_UNUSED(owner)
    if (!lease || mask == 0)
        return ENTER_TIMEOUT;
    lease->Release();

    const Qt::HANDLE self = QThread::currentThreadId();
    QMutexLocker locker(&m_mutex);

    if (cancel && cancel())
        return ENTER_CANCELLED;

    if (m_depth > 0 && m_ownerThread == self) {
        ++m_depth;
        m_ownerMask |= mask;
        lease->m_arbiter = this;
        lease->m_thread = self;
        return ENTER_GRANTED;
    }

    if (m_stopping)
        return ENTER_STOPPING;
    if (IsReservedLocked(priority, mask))
        return ENTER_RESERVED;
    if (m_waiters.size() >= m_queueLimit)
        return ENTER_QUEUE_FULL;

    Waiter waiter;
    waiter.ticket = m_ticketCounter++;
    waiter.rank = RankOf(priority);
    waiter.thread = self;
    waiter.mask = mask;
    m_waiters.append(&waiter);

    const qint64 budget = qMax(0, timeoutMs);
    QElapsedTimer timer;
    timer.start();

    for (;;) {
        if (cancel && cancel()) {
            RemoveWaiterLocked(&waiter);
            return ENTER_CANCELLED;
        }
        if (m_stopping) {
            RemoveWaiterLocked(&waiter);
            return ENTER_STOPPING;
        }
        if (IsReservedLocked(priority, mask)) {
            RemoveWaiterLocked(&waiter);
            return ENTER_RESERVED;
        }
        if (m_depth == 0 && IsTurnLocked(&waiter)) {
            RemoveWaiterLocked(&waiter);
            m_ownerThread = self;
            m_ownerMask = mask;
            m_depth = 1;
            lease->m_arbiter = this;
            lease->m_thread = self;
            return ENTER_GRANTED;
        }
        qint64 left = budget - timer.elapsed();
        if (left < 1) {
            RemoveWaiterLocked(&waiter);
            return ENTER_TIMEOUT;
        }
        if (cancel)
            left = qMin<qint64>(left, kCancelPollMs);
        m_wakeUp.wait(&m_mutex, QDeadlineTimer(left));
    }
}

void AccessArbiter::ReleaseFor(Qt::HANDLE thread)
{
    QMutexLocker locker(&m_mutex);
    if (m_depth <= 0 || m_ownerThread != thread)
        return;
    if (--m_depth == 0) {
        m_ownerThread = nullptr;
        m_ownerMask = 0;
        m_wakeUp.wakeAll();
    }
}

QString AccessArbiter::ResultText(int result)
{
    switch (result) {
    case ENTER_TIMEOUT:
        return QStringLiteral("MCP_RESOURCE_BUSY");
    case ENTER_STOPPING:
        return QStringLiteral("MCP_SERVER_STOPPING");
    case ENTER_RESERVED:
        return QStringLiteral("MCP_RESOURCE_OUTCOME_UNKNOWN");
    case ENTER_QUEUE_FULL:
        return QStringLiteral("MCP_RESOURCE_QUEUE_FULL");
    case ENTER_CANCELLED:
        return QStringLiteral("MCP_TOOL_CALL_CANCELLED");
    default:
        return QString();
    }
}

void AccessArbiter::Reserve(quint32 mask, const QString &name)
{
    if (mask == 0 || name.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    m_reservations.insert(name, mask);
    m_wakeUp.wakeAll();
}

bool AccessArbiter::Unreserve(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    if (m_reservations.remove(name) == 0)
        return false;
    m_wakeUp.wakeAll();
    return true;
}

void AccessArbiter::ReleaseReservations(quint32 mask)
{
    if (mask == 0)
        return;
    QMutexLocker locker(&m_mutex);
    bool removed = false;
    for (auto it = m_reservations.begin(); it != m_reservations.end();) {
        if (it.value() & mask) {
            it = m_reservations.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        m_wakeUp.wakeAll();
}

void AccessArbiter::SetStopping()
{
    QMutexLocker locker(&m_mutex);
    m_stopping = true;
    m_wakeUp.wakeAll();
}

void AccessArbiter::ClearStopping()
{
    QMutexLocker locker(&m_mutex);
    m_stopping = false;
    m_wakeUp.wakeAll();
}

bool AccessArbiter::WaitIdle(int timeoutMs)
{
    QMutexLocker locker(&m_mutex);
    if (m_depth > 0 && m_ownerThread == QThread::currentThreadId())
        return false;
    const qint64 budget = qMax(0, timeoutMs);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (m_depth == 0 && m_waiters.isEmpty())
            return true;
        const qint64 left = budget - timer.elapsed();
        if (left < 1)
            return false;
        m_wakeUp.wait(&m_mutex, QDeadlineTimer(left));
    }
}

int AccessArbiter::Depth() const
{
    QMutexLocker locker(&m_mutex);
    return m_depth;
}

int AccessArbiter::WaiterCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_waiters.size();
}

quint32 AccessArbiter::OwnerMask() const
{
    QMutexLocker locker(&m_mutex);
    return m_ownerMask;
}

bool AccessArbiter::IsStopping() const
{
    QMutexLocker locker(&m_mutex);
    return m_stopping;
}

QHash<QString, quint32> AccessArbiter::Reservations() const
{
    QMutexLocker locker(&m_mutex);
    return m_reservations;
}
