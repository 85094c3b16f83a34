#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QtGlobal>

#include <functional>

class AccessArbiter;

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
        ENTER_CANCELLED = 5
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

    struct Waiter
    {
        quint64 ticket = 0;
        int rank = 0;
        Qt::HANDLE thread = nullptr;
        quint32 mask = 0;
    };

    static int RankOf(int priority);
    bool IsReservedLocked(int priority, quint32 mask) const;
    bool IsTurnLocked(const Waiter *self) const;
    void RemoveWaiterLocked(Waiter *waiter);
    void ReleaseFor(Qt::HANDLE thread);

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
