#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QtGlobal>

#include <functional>

class AccessArbiter;

// One waiter of the arbiter's queue: a thread inside Enter (on its stack) or a queued ticket.
struct AccessWaiter
{
    quint64 ticket = 0;
    int rank = 0;
    int priority = 0;
    Qt::HANDLE thread = nullptr;
    quint32 mask = 0;
    // Tickets only: told of every change; the refusal that took the ticket out of the queue.
    std::function<void()> wake;
    int refused = 0;
};

// One granted entry into the arbiter. Empty when constructed; a granted Enter fills it and
// the destructor gives the entry back. Must be released on the thread that entered.
class AccessLease
{
public:
    AccessLease() = default;
    ~AccessLease();
    AccessLease(const AccessLease &) = delete;
    AccessLease &operator=(const AccessLease &) = delete;

    // Gives back the entry this lease holds; nothing for an empty lease.
    void Release();
    bool IsHeld() const { return m_arbiter != nullptr; }

private:
    friend class AccessArbiter;

    AccessArbiter *m_arbiter = nullptr;
    Qt::HANDLE m_thread = nullptr;
};

// A place in the arbiter's queue for a caller that must not block while it waits (the GUI
// thread serving tool calls): it keeps its rank and arrival like any waiter, and its wake-up
// function is called whenever its turn may have come or it was refused; the caller then asks
// with Claim. Its own thread entering meanwhile is not kept waiting by it. The destructor
// leaves the queue. Used from the thread that queued it.
class AccessTicket
{
public:
    AccessTicket() = default;
    ~AccessTicket();
    AccessTicket(const AccessTicket &) = delete;
    AccessTicket &operator=(const AccessTicket &) = delete;

    bool IsQueued() const { return m_waiter != nullptr; }

private:
    friend class AccessArbiter;

    AccessArbiter *m_arbiter = nullptr;
    AccessWaiter *m_waiter = nullptr;
};

// The process-wide gate in front of every whole target operation. One thread holds the gate
// at a time (and may enter again while it does); waiters are served by rank (priority 1..4 by
// value, every other priority lowest) and then by arrival. Named reservations refuse callers
// whose resource mask shares a bit with them, except the read priorities 0 and 1; while the
// stopping flag is up every newcomer is refused.
class AccessArbiter
{
public:
    enum EnterResult {
        ENTER_GRANTED = 0,
        ENTER_TIMEOUT = 1,
        ENTER_STOPPING = 2,
        ENTER_RESERVED = 3,
        ENTER_QUEUE_FULL = 4,
        ENTER_CANCELLED = 5,
        // Queue and Claim: the ticket waits in the queue.
        ENTER_QUEUED = 6
    };

    // Resource mask of the link layer's transfers.
    static constexpr quint32 LINK_MASK = 6;
    static constexpr int QUEUE_LIMIT = 64;

    using CancelCheck = std::function<bool()>;

    // The one arbiter, created on first use and destroyed at process exit.
    static AccessArbiter &instance();

    AccessArbiter();
    ~AccessArbiter();
    AccessArbiter(const AccessArbiter &) = delete;
    AccessArbiter &operator=(const AccessArbiter &) = delete;

    // Waits for the gate; an EnterResult. On ENTER_GRANTED the lease holds the entry. The
    // owner text is not interpreted. A negative time-out counts as 0; with a cancel check the
    // wait re-runs it at least every 25 ms.
    int Enter(int priority, quint32 mask, const QString &owner, int timeoutMs, AccessLease *lease,
              const CancelCheck &cancel = CancelCheck());

    // Enter without waiting: granted at once as Enter would be with a time-out of 0, refused
    // for the same reasons, or else ENTER_QUEUED with the ticket in the queue. wake is then
    // called, from whichever thread changed the gate and with the arbiter locked (it must only
    // post work for later), whenever the ticket's turn may have come or it was refused: the
    // stopping flag and a conflicting reservation take it out of the queue at once, so that
    // no ticket keeps a drain waiting.
    int Queue(int priority, quint32 mask, const QString &owner, AccessTicket *ticket,
              const std::function<void()> &wake, AccessLease *lease);
    // For a queued ticket: ENTER_GRANTED (the ticket leaves the queue and the lease holds the
    // entry) when its turn has come, ENTER_QUEUED while it has not, or the refusal that took
    // it out of the queue (ENTER_STOPPING, ENTER_RESERVED). ENTER_TIMEOUT for a ticket that is
    // not queued.
    int Claim(AccessTicket *ticket, AccessLease *lease);
    // Takes the ticket out of the queue (a waiter that gave up).
    void Withdraw(AccessTicket *ticket);

    // "MCP_RESOURCE_BUSY" .. "MCP_TOOL_CALL_CANCELLED" for results 1..5; "" otherwise.
    static QString ResultText(int result);

    // Adds or replaces the reservation of that name; nothing for mask 0 or an empty name.
    void Reserve(quint32 mask, const QString &name);
    // True when a reservation of that name was removed.
    bool Unreserve(const QString &name);
    // Removes every reservation sharing a bit with mask; nothing for mask 0.
    void ReleaseReservations(quint32 mask);

    void SetStopping();
    void ClearStopping();

    // True once nobody holds the gate and nobody waits; false at once when the calling thread
    // holds the gate, false when the time-out passes first.
    bool WaitIdle(int timeoutMs);

    // State for diagnostics and tests.
    int Depth() const;
    int WaiterCount() const;
    quint32 OwnerMask() const;
    bool IsStopping() const;
    QHash<QString, quint32> Reservations() const;

private:
    friend class AccessLease;
    friend class AccessTicket;

    using Waiter = AccessWaiter;

    static int RankOf(int priority);
    bool IsReservedLocked(int priority, quint32 mask) const;
    bool IsTurnLocked(const Waiter *self) const;
    void RemoveWaiterLocked(Waiter *waiter);
    void ReleaseFor(Qt::HANDLE thread);
    // What an entry gets without waiting: re-entry of the holder (granted), or a refusal
    // (stopping, reserved, queue full); -1 when it has to queue.
    int EnterAtOnceLocked(Qt::HANDLE thread, int priority, quint32 mask, AccessLease *lease);
    void GrantLocked(Qt::HANDLE thread, quint32 mask, AccessLease *lease);
    // Every state change: the threads in Enter and WaitIdle, and the queued tickets.
    void WakeAllLocked();
    // Takes the queued tickets that the stopping flag or a reservation refuses out of the
    // queue, with their result.
    void RefuseTicketsLocked();

    mutable QMutex m_mutex;
    QWaitCondition m_wakeUp;
    QList<Waiter *> m_waiters;
    QHash<QString, quint32> m_reservations;
    quint64 m_ticketCounter = 1;
    Qt::HANDLE m_ownerThread = nullptr;
    quint32 m_ownerMask = 0;
    int m_depth = 0;
    int m_queueLimit = QUEUE_LIMIT;
    bool m_stopping = false;
};
