// The gate in front of whole target operations: order, re-entry, time-outs, reservations,
// the queue limit, stopping and cancellation, across real threads.
#include "accessarbiter.h"
#include "joinedthread.h"

#include <QTest>

#include <QElapsedTimer>
#include <QMutex>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const quint32 kMask = AccessArbiter::LINK_MASK;

// A thread that makes one Enter call, records its result and, when granted, its place in the
// order of grants, then releases at once.
class Entrant
{
public:
    Entrant(AccessArbiter &arbiter, int priority, int timeoutMs, QList<int> *order = nullptr,
            QMutex *orderLock = nullptr, int id = 0, quint32 mask = kMask,
            AccessArbiter::CancelCheck cancel = {})
    {
        m_thread = std::thread([=, &arbiter] {
            AccessLease lease;
            QElapsedTimer timer;
            timer.start();
            const int r = arbiter.Enter(priority, mask, QString(), timeoutMs, &lease, cancel);
            m_elapsed = timer.elapsed();
            if (r == AccessArbiter::ENTER_GRANTED && order) {
                QMutexLocker locker(orderLock);
                order->append(id);
            }
            m_result = r;
        });
    }
    ~Entrant() { Join(); }

    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    int Result()
    {
        Join();
        return m_result;
    }
    qint64 Elapsed()
    {
        Join();
        return m_elapsed;
    }

private:
    std::thread m_thread;
    std::atomic<int> m_result{-1};
    std::atomic<qint64> m_elapsed{0};
};

} // namespace

class tst_AccessArbiter : public QObject
{
    Q_OBJECT

private slots:
    void invalidEntriesTimeOutAtOnce();
    void ownerReentersAndFreesAfterLastRelease();
    void waitersServedByRankThenArrival_data();
    void waitersServedByRankThenArrival();
    void timeOuts();
    void reservationsRefuseByMaskAndPriority_data();
    void reservationsRefuseByMaskAndPriority();
    void reservationTableOperations();
    void reservationMadeWhileQueuedRefusesAtOnce();
    void reservationHeldForSixtyCyclesKeepsCyclicReads();
    void queueLimitAndStopping();
    void cancelCheck();
    void waitIdle();
    void queuedTicketKeepsItsPlaceWithoutWaiting();
    void resultTexts_data();
    void resultTexts();
    void instanceIsOneObject();
};

void tst_AccessArbiter::invalidEntriesTimeOutAtOnce()
{
    AccessArbiter arbiter;
    AccessLease lease;
    QCOMPARE(arbiter.Enter(3, 0, QString(), 1000, &lease), int(AccessArbiter::ENTER_TIMEOUT));
    QCOMPARE(arbiter.Enter(3, kMask, QString(), 1000, nullptr), int(AccessArbiter::ENTER_TIMEOUT));
    QVERIFY(!lease.IsHeld());
    QCOMPARE(arbiter.Depth(), 0);
    QCOMPARE(arbiter.WaiterCount(), 0);
}

void tst_AccessArbiter::ownerReentersAndFreesAfterLastRelease()
{
    AccessArbiter arbiter;
    AccessLease outer;
    AccessLease inner;
    QCOMPARE(arbiter.Enter(3, 2, QString(), 0, &outer), 0);
    // Re-entry comes before the stopping and reservation checks.
    arbiter.SetStopping();
    arbiter.Reserve(4, QStringLiteral("call-1"));
    QCOMPARE(arbiter.Enter(3, 4, QString(), 0, &inner), 0);
    QCOMPARE(arbiter.Depth(), 2);
    QCOMPARE(arbiter.OwnerMask(), 6u);
    arbiter.ClearStopping();
    arbiter.Unreserve(QStringLiteral("call-1"));

    // Another thread cannot get in until both leases are given back.
    Entrant other(arbiter, 4, 0);
    QCOMPARE(other.Result(), int(AccessArbiter::ENTER_TIMEOUT));
    inner.Release();
    QCOMPARE(arbiter.Depth(), 1);
    Entrant stillOut(arbiter, 4, 0);
    QCOMPARE(stillOut.Result(), int(AccessArbiter::ENTER_TIMEOUT));
    inner.Release(); // an empty lease changes nothing
    QCOMPARE(arbiter.Depth(), 1);
    outer.Release();
    QCOMPARE(arbiter.Depth(), 0);
    QCOMPARE(arbiter.OwnerMask(), 0u);
    Entrant in(arbiter, 4, 0);
    QCOMPARE(in.Result(), 0);
}

void tst_AccessArbiter::waitersServedByRankThenArrival_data()
{
    QTest::addColumn<QList<int>>("priorities"); // in arrival order
    QTest::addColumn<QList<int>>("grants");     // indexes into priorities, in grant order

    QTest::newRow("higher value first") << QList<int>{1, 3} << QList<int>{1, 0};
    QTest::newRow("equal by arrival") << QList<int>{2, 2, 2} << QList<int>{0, 1, 2};
    QTest::newRow("mixed") << QList<int>{0, 4, 1, 4, 3} << QList<int>{1, 3, 4, 2, 0};
    QTest::newRow("out of range ranks with 0") << QList<int>{5, 0, 1, -2}
                                               << QList<int>{2, 0, 1, 3};
}

void tst_AccessArbiter::waitersServedByRankThenArrival()
{
    QFETCH(QList<int>, priorities);
    QFETCH(QList<int>, grants);

    AccessArbiter arbiter;
    AccessLease holder;
    QCOMPARE(arbiter.Enter(4, kMask, QString(), 0, &holder), 0);

    QList<int> order;
    QMutex orderLock;
    std::vector<std::unique_ptr<Entrant>> entrants;
    for (int i = 0; i < priorities.size(); ++i) {
        entrants.emplace_back(new Entrant(arbiter, priorities[i], 10000, &order, &orderLock, i));
        QTRY_COMPARE(arbiter.WaiterCount(), i + 1); // fixes the arrival order
    }
    holder.Release();
    for (auto &entrant : entrants)
        QCOMPARE(entrant->Result(), 0);
    QCOMPARE(order, grants);
    QCOMPARE(arbiter.WaiterCount(), 0);
    QCOMPARE(arbiter.Depth(), 0);
}

void tst_AccessArbiter::timeOuts()
{
    AccessArbiter arbiter;
    {
        // A free gate with no better waiter grants even with a time-out of 0 (or below).
        AccessLease lease;
        QCOMPARE(arbiter.Enter(1, kMask, QString(), 0, &lease), 0);
        lease.Release();
        QCOMPARE(arbiter.Enter(1, kMask, QString(), -5, &lease), 0);
    }
    AccessLease holder;
    QCOMPARE(arbiter.Enter(3, kMask, QString(), 0, &holder), 0);

    Entrant atOnce(arbiter, 4, 0);
    QCOMPARE(atOnce.Result(), int(AccessArbiter::ENTER_TIMEOUT));
    // The holder never lets go meanwhile: a time-out of 0 taken for "no limit" would hang here.
    QVERIFY2(atOnce.Elapsed() < 10000, "a time-out of 0 must not wait");

    Entrant waited(arbiter, 4, 60);
    QCOMPARE(waited.Result(), int(AccessArbiter::ENTER_TIMEOUT));
    QVERIFY(waited.Elapsed() >= 55);
    QCOMPARE(arbiter.WaiterCount(), 0);
}

void tst_AccessArbiter::reservationsRefuseByMaskAndPriority_data()
{
    QTest::addColumn<quint32>("reserved");
    QTest::addColumn<int>("priority");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("result");

    QTest::newRow("write refused") << 2u << 3 << 6u << int(AccessArbiter::ENTER_RESERVED);
    QTest::newRow("priority 4 refused") << 2u << 4 << 6u << int(AccessArbiter::ENTER_RESERVED);
    QTest::newRow("priority 2 refused") << 4u << 2 << 6u << int(AccessArbiter::ENTER_RESERVED);
    QTest::newRow("read passes") << 2u << 1 << 6u << 0;
    QTest::newRow("cyclic read passes") << 6u << 0 << 6u << 0;
    QTest::newRow("other priority refused") << 2u << 7 << 6u << int(AccessArbiter::ENTER_RESERVED);
    QTest::newRow("no common bit") << 8u << 3 << 6u << 0;
    QTest::newRow("disjoint masks") << 2u << 3 << 1u << 0;
}

void tst_AccessArbiter::reservationsRefuseByMaskAndPriority()
{
    QFETCH(quint32, reserved);
    QFETCH(int, priority);
    QFETCH(quint32, mask);
    QFETCH(int, result);

    AccessArbiter arbiter;
    arbiter.Reserve(reserved, QStringLiteral("{\"id\":7}"));
    AccessLease lease;
    QCOMPARE(arbiter.Enter(priority, mask, QStringLiteral("x"), 1000, &lease), result);
    QCOMPARE(lease.IsHeld(), result == 0);
    QCOMPARE(arbiter.WaiterCount(), 0);
}

void tst_AccessArbiter::reservationTableOperations()
{
    AccessArbiter arbiter;
    arbiter.Reserve(0, QStringLiteral("a"));
    arbiter.Reserve(2, QString());
    QVERIFY(arbiter.Reservations().isEmpty());

    arbiter.Reserve(2, QStringLiteral("a"));
    arbiter.Reserve(8, QStringLiteral("a")); // replaces
    arbiter.Reserve(4, QStringLiteral("b"));
    arbiter.Reserve(0x10, QStringLiteral("c"));
    QCOMPARE(arbiter.Reservations(),
             (QHash<QString, quint32>{{"a", 8u}, {"b", 4u}, {"c", 0x10u}}));

    QVERIFY(arbiter.Unreserve(QStringLiteral("b")));
    QVERIFY(!arbiter.Unreserve(QStringLiteral("b")));
    arbiter.ReleaseReservations(0);
    QCOMPARE(arbiter.Reservations().size(), 2);
    arbiter.ReleaseReservations(0xF);
    QCOMPARE(arbiter.Reservations(), (QHash<QString, quint32>{{"c", 0x10u}}));
}

void tst_AccessArbiter::reservationMadeWhileQueuedRefusesAtOnce()
{
    AccessArbiter arbiter;
    AccessLease holder;
    QCOMPARE(arbiter.Enter(4, kMask, QString(), 0, &holder), 0);

    Entrant writer(arbiter, 3, 10000);
    Entrant reader(arbiter, 1, 10000);
    QTRY_COMPARE(arbiter.WaiterCount(), 2);
    arbiter.Reserve(2, QStringLiteral("call"));
    QCOMPARE(writer.Result(), int(AccessArbiter::ENTER_RESERVED));
    QVERIFY(writer.Elapsed() < 5000);
    QCOMPARE(arbiter.WaiterCount(), 1); // the reader keeps waiting
    holder.Release();
    QCOMPARE(reader.Result(), 0);
}

// The cyclic reads (priority 0, mask 6, 50 ms) run in their own thread while a reservation
// for an unknown write outcome stays in place; none of them may be refused, or the read
// worker counts the refusals as link failures and drops the link.
void tst_AccessArbiter::reservationHeldForSixtyCyclesKeepsCyclicReads()
{
    AccessArbiter arbiter;
    arbiter.Reserve(2, QStringLiteral("{\"id\":42}"));

    std::atomic<int> refused{0};
    std::atomic<int> granted{0};
    JoinedThread timerThread([&] {
        for (int cycle = 0; cycle < 60; ++cycle) {
            AccessLease lease;
            if (arbiter.Enter(0, kMask, QString(), 50, &lease) == 0)
                ++granted;
            else
                ++refused;
        }
    });
    // Writers of the same resources are still kept out meanwhile.
    for (int i = 0; i < 10; ++i) {
        AccessLease lease;
        QCOMPARE(arbiter.Enter(3, kMask, QString(), 2000, &lease), int(AccessArbiter::ENTER_RESERVED));
    }
    timerThread.Join();
    QCOMPARE(refused.load(), 0);
    QCOMPARE(granted.load(), 60);
    QCOMPARE(arbiter.Reservations().size(), 1);
}

void tst_AccessArbiter::queueLimitAndStopping()
{
    AccessArbiter arbiter;
    AccessLease holder;
    QCOMPARE(arbiter.Enter(3, kMask, QString(), 0, &holder), 0);

    std::vector<std::unique_ptr<Entrant>> queued;
    for (int i = 0; i < AccessArbiter::QUEUE_LIMIT; ++i)
        queued.emplace_back(new Entrant(arbiter, 1 + i % 4, 30000));
    QTRY_COMPARE(arbiter.WaiterCount(), AccessArbiter::QUEUE_LIMIT);

    Entrant overflow(arbiter, 4, 30000);
    QCOMPARE(overflow.Result(), int(AccessArbiter::ENTER_QUEUE_FULL));

    arbiter.SetStopping();
    for (auto &entrant : queued)
        QCOMPARE(entrant->Result(), int(AccessArbiter::ENTER_STOPPING));
    QCOMPARE(arbiter.WaiterCount(), 0);
    Entrant newcomer(arbiter, 4, 30000);
    QCOMPARE(newcomer.Result(), int(AccessArbiter::ENTER_STOPPING));

    // The holder can still finish what it started.
    AccessLease nested;
    QCOMPARE(arbiter.Enter(3, kMask, QString(), 0, &nested), 0);
    nested.Release();
    holder.Release();

    arbiter.ClearStopping();
    Entrant after(arbiter, 1, 1000);
    QCOMPARE(after.Result(), 0);
}

void tst_AccessArbiter::cancelCheck()
{
    AccessArbiter arbiter;
    AccessLease lease;
    QCOMPARE(arbiter.Enter(2, kMask, QString(), 1000, &lease, [] { return true; }),
             int(AccessArbiter::ENTER_CANCELLED));
    QVERIFY(!lease.IsHeld());

    AccessLease holder;
    QCOMPARE(arbiter.Enter(3, kMask, QString(), 0, &holder), 0);
    std::atomic<bool> cancelled{false};
    // Nothing wakes the waiter: only its own 25 ms poll of the check can end the wait.
    Entrant waiter(arbiter, 4, 30000, nullptr, nullptr, 0, kMask, [&cancelled] { return cancelled.load(); });
    QTRY_COMPARE(arbiter.WaiterCount(), 1);
    cancelled = true;
    QCOMPARE(waiter.Result(), int(AccessArbiter::ENTER_CANCELLED));
    QVERIFY(waiter.Elapsed() < 10000);
    QCOMPARE(arbiter.WaiterCount(), 0);
    QCOMPARE(arbiter.Depth(), 1);
}

void tst_AccessArbiter::waitIdle()
{
    AccessArbiter arbiter;
    QVERIFY(arbiter.WaitIdle(0));
    arbiter.Reserve(6, QStringLiteral("r")); // reservations are no activity
    QVERIFY(arbiter.WaitIdle(0));

    AccessLease holder;
    QCOMPARE(arbiter.Enter(1, kMask, QString(), 0, &holder), 0);
    // Far from waiting out its time-out: the holder does not wait for itself.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!arbiter.WaitIdle(120000));
    QVERIFY2(timer.elapsed() < 60000, "the holder must not wait for itself");

    std::atomic<int> idle{-1};
    JoinedThread other([&] { idle = arbiter.WaitIdle(30000) ? 1 : 0; }, [&holder] { holder.Release(); });
    std::atomic<int> shortIdle{-1};
    JoinedThread shortWait([&] { shortIdle = arbiter.WaitIdle(30) ? 1 : 0; });
    shortWait.Join();
    QCOMPARE(shortIdle.load(), 0);
    holder.Release();
    other.Join();
    QCOMPARE(idle.load(), 1);
}

// A ticket waits in the queue with its rank and arrival like a thread inside Enter, without a
// thread waiting: a lower rank that comes later stays behind it until the ticket is claimed;
// the wake-up says when to look; stopping and a conflicting reservation refuse it at once and
// take it out of the queue, so a drain is not kept waiting; a dropped ticket leaves the queue.
void tst_AccessArbiter::queuedTicketKeepsItsPlaceWithoutWaiting()
{
    AccessArbiter arbiter;
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    // Another thread takes the gate and keeps it until release is set.
    const auto hold = [&] {
        holding = false;
        release = false;
        return std::make_unique<JoinedThread>([&] {
            AccessLease lease;
            holding = arbiter.Enter(3, kMask, QString(), 0, &lease) == AccessArbiter::ENTER_GRANTED;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }, [&release] { release = true; });
    };
    std::unique_ptr<JoinedThread> holder = hold();
    QTRY_VERIFY(holding.load());

    std::atomic<int> wakes{0};
    const auto wake = [&wakes] { ++wakes; };
    AccessTicket ticket;
    AccessLease lease;
    QCOMPARE(arbiter.Queue(1, kMask, QString(), &ticket, wake, &lease), int(AccessArbiter::ENTER_QUEUED));
    QVERIFY(ticket.IsQueued());
    QCOMPARE(arbiter.Claim(&ticket, &lease), int(AccessArbiter::ENTER_QUEUED));
    Entrant later(arbiter, 0, 30000);
    QTRY_COMPARE(arbiter.WaiterCount(), 2);

    const int before = wakes.load();
    release = true;
    holder->Join();
    QVERIFY(wakes.load() > before);
    QCOMPARE(arbiter.Depth(), 0);
    QCOMPARE(arbiter.WaiterCount(), 2); // the later, lower entry keeps waiting behind the ticket
    // The ticket's own thread is not kept waiting by its ticket, which it cannot claim while it
    // waits.
    {
        AccessLease own;
        QCOMPARE(arbiter.Enter(1, kMask, QString(), 0, &own), int(AccessArbiter::ENTER_GRANTED));
    }
    QCOMPARE(arbiter.Claim(&ticket, &lease), int(AccessArbiter::ENTER_GRANTED));
    QVERIFY(lease.IsHeld());
    QVERIFY(!ticket.IsQueued());
    lease.Release();
    QCOMPARE(later.Result(), int(AccessArbiter::ENTER_GRANTED));

    // Refused while queued: stopping, a reservation of its resources.
    holder = hold();
    QTRY_VERIFY(holding.load());
    for (int refusal : {int(AccessArbiter::ENTER_STOPPING), int(AccessArbiter::ENTER_RESERVED)}) {
        AccessTicket waiting;
        const int woken = wakes.load();
        QCOMPARE(arbiter.Queue(3, kMask, QString(), &waiting, wake, &lease), int(AccessArbiter::ENTER_QUEUED));
        QCOMPARE(arbiter.WaiterCount(), 1);
        if (refusal == AccessArbiter::ENTER_STOPPING)
            arbiter.SetStopping();
        else
            arbiter.Reserve(2, QStringLiteral("call"));
        QVERIFY(wakes.load() > woken);
        QCOMPARE(arbiter.WaiterCount(), 0);
        QCOMPARE(arbiter.Claim(&waiting, &lease), refusal);
        QVERIFY(!lease.IsHeld());
        arbiter.ClearStopping();
        arbiter.ReleaseReservations(~0u);
    }
    {
        AccessTicket dropped;
        QCOMPARE(arbiter.Queue(1, kMask, QString(), &dropped, wake, &lease), int(AccessArbiter::ENTER_QUEUED));
        QCOMPARE(arbiter.WaiterCount(), 1);
    }
    QCOMPARE(arbiter.WaiterCount(), 0);
    release = true;
    holder->Join();
    QVERIFY(arbiter.WaitIdle(30000));
}

void tst_AccessArbiter::resultTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("1") << 1 << "MCP_RESOURCE_BUSY";
    QTest::newRow("2") << 2 << "MCP_SERVER_STOPPING";
    QTest::newRow("3") << 3 << "MCP_RESOURCE_OUTCOME_UNKNOWN";
    QTest::newRow("4") << 4 << "MCP_RESOURCE_QUEUE_FULL";
    QTest::newRow("5") << 5 << "MCP_TOOL_CALL_CANCELLED";
    QTest::newRow("6") << 6 << QString();
    QTest::newRow("-1") << -1 << QString();
}

void tst_AccessArbiter::resultTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(AccessArbiter::ResultText(code), text);
}

void tst_AccessArbiter::instanceIsOneObject()
{
    AccessArbiter *seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &AccessArbiter::instance(); });
    std::thread b([&] { seen[1] = &AccessArbiter::instance(); });
    a.join();
    b.join();
    QVERIFY(seen[0] != nullptr);
    QCOMPARE(seen[0], seen[1]);
    QCOMPARE(seen[0], &AccessArbiter::instance());
}

QTEST_GUILESS_MAIN(tst_AccessArbiter)
#include "tst_access_arbiter.moc"
