/*
 * Lends one gate to one thread at a time, with nested entries by the same thread counted in
 * m_depth. Enter blocks on m_wakeUp until its turn, while Queue leaves a waiter behind a ticket
 * that Claim turns into a lease after the wake callback has run. Waiters of both kinds share one
 * list, ordered by rank and then by ticket number. Masks do not let two holders in side by side;
 * they are matched against the reservations. The state is guarded by m_mutex, and the methods
 * ending in Locked expect it to be held.
 */
#include "accessarbiter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

namespace {

// Longest single sleep in Enter when a cancel check is given: nothing signals m_wakeUp when the
// check's answer changes, so it has to be polled.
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
    // The lease is emptied before the gate is given back, so a second Release, such as the
    // destructor's after an explicit one, finds no arbiter and cannot lower the depth twice.
    const Qt::HANDLE thread = m_thread;
    m_arbiter = nullptr;
    m_thread = nullptr;
    arbiter->ReleaseFor(thread);
}

AccessTicket::~AccessTicket()
{
    if (m_arbiter)
        m_arbiter->Withdraw(this);
}

AccessArbiter &AccessArbiter::instance()
{
    static AccessArbiter arbiter;
    return arbiter;
}

AccessArbiter::AccessArbiter() = default;
AccessArbiter::~AccessArbiter() = default;

// A higher rank goes first. Priorities outside 1 to 4 fall to rank 0, so a 7 waits behind a 1.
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
        // One shared bit is enough: mask 6 meets a reservation of 4 but not one of 1.
        if (it.value() & mask)
            return true;
    }
    return false;
}

// The waiter need not be in the list yet, as Queue asks before appending. Rank 3 with ticket 9
// goes before rank 1 with ticket 2; at equal rank, ticket 2 goes before ticket 9.
bool AccessArbiter::IsTurnLocked(const Waiter *self) const
{
    for (const Waiter *other : m_waiters) {
        if (other == self)
            continue;
        // A thread that waits inside Enter cannot claim its own tickets meanwhile: they do
        // not keep it waiting.
        if (other->wake && !self->wake && other->thread == self->thread)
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
    WakeAllLocked();
}

// A wake is a hint and not a grant: whoever is woken checks again whether it is its turn. The
// callbacks run with m_mutex held, so a slow one holds up every other caller.
void AccessArbiter::WakeAllLocked()
{
    m_wakeUp.wakeAll();
    for (Waiter *waiter : qAsConst(m_waiters)) {
        if (waiter->wake)
            waiter->wake();
    }
}

void AccessArbiter::RefuseTicketsLocked()
{
    for (int i = 0; i < m_waiters.size();) {
        Waiter *waiter = m_waiters.at(i);
        int refused = 0;
        // Only tickets are refused here. A thread blocked in Enter has no callback and makes the
        // same checks itself when it wakes.
        if (waiter->wake) {
            if (m_stopping)
                refused = ENTER_STOPPING;
            else if (IsReservedLocked(waiter->priority, waiter->mask))
                refused = ENTER_RESERVED;
        }
        if (refused == 0) {
            ++i;
            continue;
        }
        // The waiter leaves the list but stays allocated, because its ticket still points to it
        // until Claim or Withdraw frees it. The index stays put, since removeAt moves the next
        // waiter into this place.
        waiter->refused = refused;
        m_waiters.removeAt(i);
        waiter->wake();
    }
}

// Returns -1 when the caller is neither let in nor refused and has to wait. The callers test for
// >= 0, so no ENTER_ code may be negative.
int AccessArbiter::EnterAtOnceLocked(Qt::HANDLE thread, int priority, quint32 mask, AccessLease *lease)
{
    // Re-entry comes before the stopping and reservation checks.
    if (m_depth > 0 && m_ownerThread == thread) {
        ++m_depth;
        // The mask only widens while the gate is held: entering with 1 and then 2 gives 3, which
        // stays until the outermost release.
        m_ownerMask |= mask;
        lease->m_arbiter = this;
        lease->m_thread = thread;
        return ENTER_GRANTED;
    }
    if (m_stopping)
        return ENTER_STOPPING;
    if (IsReservedLocked(priority, mask))
        return ENTER_RESERVED;
    if (m_waiters.size() >= m_queueLimit)
        return ENTER_QUEUE_FULL;
    return -1;
}

// Needs a free gate, as it overwrites the owner and starts the depth at 1.
void AccessArbiter::GrantLocked(Qt::HANDLE thread, quint32 mask, AccessLease *lease)
{
    m_ownerThread = thread;
    m_ownerMask = mask;
    m_depth = 1;
    lease->m_arbiter = this;
    lease->m_thread = thread;
}

int AccessArbiter::Enter(int priority, quint32 mask, const QString &owner, int timeoutMs,
                         AccessLease *lease, const CancelCheck &cancel)
{
    Q_UNUSED(owner)
    if (!lease || mask == 0)
        return ENTER_TIMEOUT;
    // Comes before the lock, because giving back an earlier hold takes m_mutex too.
    lease->Release();

    const Qt::HANDLE self = QThread::currentThreadId();
    QMutexLocker locker(&m_mutex);

    if (cancel && cancel())
        return ENTER_CANCELLED;
    const int atOnce = EnterAtOnceLocked(self, priority, mask, lease);
    if (atOnce >= 0)
        return atOnce;

    // This waiter lives on the stack while the list points to it, so each return below must first
    // take it off.
    Waiter waiter;
    waiter.ticket = m_ticketCounter++;
    waiter.rank = RankOf(priority);
    waiter.priority = priority;
    waiter.thread = self;
    waiter.mask = mask;
    m_waiters.append(&waiter);

    // A negative timeout counts as 0: one try, then ENTER_TIMEOUT.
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
        // Tested after the refusals, so a gate that becomes free is not granted to a caller that
        // was cancelled or reserved against meanwhile.
        if (m_depth == 0 && IsTurnLocked(&waiter)) {
            RemoveWaiterLocked(&waiter);
            GrantLocked(self, mask, lease);
            return ENTER_GRANTED;
        }
        qint64 left = budget - timer.elapsed();
        if (left < 1) {
            RemoveWaiterLocked(&waiter);
            return ENTER_TIMEOUT;
        }
        // With a budget of 100 ms and 30 elapsed, 70 are left, but a caller with a cancel check
        // sleeps 25 at most.
        if (cancel)
            left = qMin<qint64>(left, kCancelPollMs);
        // The wait gives up m_mutex while asleep and holds it again on return, so the loop checks
        // everything anew whatever ended the sleep.
        m_wakeUp.wait(&m_mutex, QDeadlineTimer(left));
    }
}

// Does not wait for the gate: it is granted, refused or queued at once. A ticket still in use is
// withdrawn first and so loses its place.
int AccessArbiter::Queue(int priority, quint32 mask, const QString &owner, AccessTicket *ticket,
                         const std::function<void()> &wake, AccessLease *lease)
{
    Q_UNUSED(owner)
    if (!lease || !ticket || mask == 0 || !wake)
        return ENTER_TIMEOUT;
    lease->Release();
    Withdraw(ticket);

    const Qt::HANDLE self = QThread::currentThreadId();
    QMutexLocker locker(&m_mutex);
    const int atOnce = EnterAtOnceLocked(self, priority, mask, lease);
    if (atOnce >= 0)
        return atOnce;

    auto *waiter = new Waiter;
    waiter->ticket = m_ticketCounter++;
    waiter->rank = RankOf(priority);
    waiter->priority = priority;
    waiter->thread = self;
    waiter->mask = mask;
    if (m_depth == 0 && IsTurnLocked(waiter)) {
        delete waiter;
        GrantLocked(self, mask, lease);
        return ENTER_GRANTED;
    }
    waiter->wake = wake;
    m_waiters.append(waiter);
    // From here the ticket answers for the heap waiter, which Claim or Withdraw deletes.
    ticket->m_arbiter = this;
    ticket->m_waiter = waiter;
    return ENTER_QUEUED;
}

// ENTER_QUEUED leaves the ticket in place for another try; any other result from the waiter uses
// it up. The lease is made out to the thread that queued, whichever thread claims.
int AccessArbiter::Claim(AccessTicket *ticket, AccessLease *lease)
{
    if (!ticket || !lease || ticket->m_arbiter != this || !ticket->m_waiter)
        return ENTER_TIMEOUT;
    lease->Release();
    QMutexLocker locker(&m_mutex);
    Waiter *waiter = ticket->m_waiter;
    int result = ENTER_QUEUED;
    if (waiter->refused != 0) {
        result = waiter->refused;
    } else if (m_depth > 0 && m_ownerThread == waiter->thread) {
        // The ticket's own thread holds the gate meanwhile: an entry within its own.
        m_waiters.removeOne(waiter);
        // The owner was matched under this same lock, so this takes the re-entry branch and raises
        // the depth, even while stopping or reserved.
        result = EnterAtOnceLocked(waiter->thread, waiter->priority, waiter->mask, lease);
    } else if (m_depth == 0 && IsTurnLocked(waiter)) {
        m_waiters.removeOne(waiter);
        GrantLocked(waiter->thread, waiter->mask, lease);
        result = ENTER_GRANTED;
    }
    if (result == ENTER_QUEUED)
        return result;
    ticket->m_waiter = nullptr;
    ticket->m_arbiter = nullptr;
    delete waiter;
    // The others may now see their turn.
    WakeAllLocked();
    return result;
}

void AccessArbiter::Withdraw(AccessTicket *ticket)
{
    if (!ticket || ticket->m_arbiter != this || !ticket->m_waiter)
        return;
    QMutexLocker locker(&m_mutex);
    Waiter *waiter = ticket->m_waiter;
    ticket->m_waiter = nullptr;
    ticket->m_arbiter = nullptr;
    // A refused waiter has already left the list, so nobody's turn changes, but it still has to be
    // deleted.
    if (m_waiters.removeOne(waiter))
        WakeAllLocked();
    delete waiter;
}

// Goes by the thread noted in the lease and not the calling one. At depth 2 a release only leaves
// 1; the others are woken at 0.
void AccessArbiter::ReleaseFor(Qt::HANDLE thread)
{
    QMutexLocker locker(&m_mutex);
    if (m_depth <= 0 || m_ownerThread != thread)
        return;
    if (--m_depth == 0) {
        m_ownerThread = nullptr;
        m_ownerMask = 0;
        WakeAllLocked();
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
    // Results without an error text, such as ENTER_GRANTED and ENTER_QUEUED, give an empty string.
    default:
        return QString();
    }
}

void AccessArbiter::Reserve(quint32 mask, const QString &name)
{
    if (mask == 0 || name.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    // A name holds one mask, so reserving it again replaces the old one. The present holder keeps
    // the gate; waiting changes that overlap are refused.
    m_reservations.insert(name, mask);
    RefuseTicketsLocked();
    WakeAllLocked();
}

bool AccessArbiter::Unreserve(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    if (m_reservations.remove(name) == 0)
        return false;
    WakeAllLocked();
    return true;
}

void AccessArbiter::ReleaseReservations(quint32 mask)
{
    if (mask == 0)
        return;
    QMutexLocker locker(&m_mutex);
    bool removed = false;
    for (auto it = m_reservations.begin(); it != m_reservations.end();) {
        // One shared bit removes the whole reservation: mask 2 also ends one of 6.
        if (it.value() & mask) {
            it = m_reservations.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        WakeAllLocked();
}

// The holder keeps the gate and may still nest entries; waiters and newcomers get ENTER_STOPPING.
void AccessArbiter::SetStopping()
{
    QMutexLocker locker(&m_mutex);
    m_stopping = true;
    RefuseTicketsLocked();
    WakeAllLocked();
}

// Tickets refused during the stop stay refused and must be queued again.
void AccessArbiter::ClearStopping()
{
    QMutexLocker locker(&m_mutex);
    m_stopping = false;
    WakeAllLocked();
}

bool AccessArbiter::WaitIdle(int timeoutMs)
{
    QMutexLocker locker(&m_mutex);
    // The caller would be waiting for its own release, so it fails at once.
    if (m_depth > 0 && m_ownerThread == QThread::currentThreadId())
        return false;
    const qint64 budget = qMax(0, timeoutMs);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Idle also means an empty queue, so an unclaimed ticket holds this up until it is
        // claimed, refused or withdrawn.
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

// Counts blocked threads and queued tickets alike, but not refused tickets that are still
// unclaimed.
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
