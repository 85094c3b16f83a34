// Guarded transfers of the link adaptor: the arbiter's gate, the link mutex and the busy flag,
// the routing of small addresses to RTT channels, and the RTT search, parse, flush and reset
// keeping out of a transfer that is in flight on another thread.
#include "accessarbiter.h"
#include "fakemainwindow.h"
#include "joinedthread.h"
#include "linkadaptor.h"
#include "simlatch.h"
#include "simtarget.h"

#include <QTest>

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <thread>

namespace {
// The simulated target has memory only where init adds regions. The kRam region spans 0x10000
// bytes, so kCb, kHeldAddr and the 0x900 offset used further down lie inside it.
const quint32 kRam = 0x20000000;
const quint32 kScb = 0xE000E000;
const quint32 kCb = kRam + 0x100;
// HeldRead's latch matches this exact address, so a read of another one, such as kRam + 0x900, is
// not caught by it.
const quint32 kHeldAddr = kRam + 0x800;

// A guarded read of kHeldAddr on a thread of its own, held inside the target (with the gate
// and the link mutex) until Release.
class HeldRead
{
public:
    explicit HeldRead(CSimTarget *target)
    {
        // The latch is armed before the thread starts. The other way round the read could slip
        // through first and WaitHeld would wait in vain.
        m_latch.Arm(*target, [](quint32 addr, int) { return addr == kHeldAddr; });
        // The thread works on the raw target pointer, so a HeldRead has to be gone before cleanup
        // deletes the target. As a local of the test function it is.
        m_thread = std::make_unique<JoinedThread>([target] {
            QByteArray out;
            target->CheckedRead(kHeldAddr, 4, out);
        });
    }
    // A failing QVERIFY returns from the test at once; the destructor then lets the held read
    // finish.
    ~HeldRead() { Release(); }

    // The constructor returns before the read has reached the latch, so a test calls this first
    // and relies on the held state only if it yields true.
    bool WaitHeld() { return m_latch.WaitHeld(5000); }
    void Release()
    {
        if (!m_thread)
            return;
        // The latch opens before the thread object goes. Ending the thread first would mean
        // waiting for a read that is still held.
        m_latch.Release();
        m_thread.reset();
    }

private:
    CSimReadLatch m_latch;
    // Null once Release has run, which makes a second Release, or the destructor after an explicit
    // one, do nothing.
    std::unique_ptr<JoinedThread> m_thread;
};
} // namespace

// Lets QTest store a callable in a data column and QFETCH take it out again.
Q_DECLARE_METATYPE(std::function<bool(CSimTarget *)>)

class tst_LinkGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusedBeforeTheLink_data();
    void refusedBeforeTheLink();
    void routing_data();
    void routing();
    void busyWhileAGuardedReadRuns();
    void linkMutexWaitsFiftyMilliseconds();
    void linkOperationsWaitForATransferInFlight_data();
    void linkOperationsWaitForATransferInFlight();
    void resetAndRunLetsTheCoreRun();

private:
    CSimTarget *m_target = nullptr;
    FakeMainWindow *m_window = nullptr;
};

void tst_LinkGuard::init()
{
    m_window = new FakeMainWindow;
    m_window->Install();
    m_target = new CSimTarget;
    // Real memory at the lowest addresses, so the routing rows that expect address 0, 1 or 2 to be
    // memory have something to read and write.
    m_target->AddRegion(0, 0x100);
    m_target->AddRegion(kRam, 0x10000);
    m_target->AddRegion(kScb, 0x1000);
    // Two up channels and one down channel: the routing rows depend on these counts.
    m_target->InstallRtt(kCb, kRam + 0x1000,
                         {{QStringLiteral("Terminal"), 64}, {QStringLiteral("JScope_u4"), 64}},
                         {{QStringLiteral("Terminal"), 16}});
    QVERIFY(m_target->findRttControlBlock());
    // Drops the transfers of the setup and the search, so a test that looks at the log sees its
    // own.
    m_target->ClearLog();
}

void tst_LinkGuard::cleanup()
{
    // The arbiter is one instance shared by the whole run. A stopping flag or reservation left
    // over from one row would refuse the transfers of the next.
    AccessArbiter::instance().ClearStopping();
    AccessArbiter::instance().ReleaseReservations(0xFFFFFFFF);
    delete m_target;
    delete m_window;
}

void tst_LinkGuard::refusedBeforeTheLink_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("write");

    // Four conditions in both directions give eight rows; the two below apply to writes alone.
    for (bool write : {false, true}) {
        const char *kind = write ? "write" : "read";
        QTest::newRow(QByteArray("size 0, ") .append(kind)) << "size0" << write;
        QTest::newRow(QByteArray("no params, ").append(kind)) << "noparams" << write;
        QTest::newRow(QByteArray("arbiter stopping, ").append(kind)) << "stopping" << write;
        QTest::newRow(QByteArray("unknown debug library, ").append(kind)) << "lib" << write;
    }
    QTest::newRow("write reserved for another caller") << "reserved" << true;
    QTest::newRow("write of fewer bytes than its size") << "short" << true;
}

void tst_LinkGuard::refusedBeforeTheLink()
{
    QFETCH(QString, condition);
    QFETCH(bool, write);

    // With these values the transfer would go through, as the write in busyWhileAGuardedReadRuns
    // shows, so each condition spoils exactly one thing. The "short" row keeps size 4 but passes
    // two bytes.
    int size = 4;
    QByteArray data("abcd");
    if (condition == QLatin1String("size0"))
        size = 0;
    else if (condition == QLatin1String("noparams"))
        m_target->SetParams(nullptr);
    else if (condition == QLatin1String("stopping"))
        AccessArbiter::instance().SetStopping();
    else if (condition == QLatin1String("lib"))
        m_window->debugLibType = 7;
    else if (condition == QLatin1String("reserved"))
        AccessArbiter::instance().Reserve(2, QStringLiteral("tool"));
    else if (condition == QLatin1String("short"))
        data = "ab";

    QByteArray out;
    const bool ok = write ? m_target->CheckedWrite(kRam + 0x800, size, data)
                          : m_target->CheckedRead(kRam + 0x800, size, out);
    QVERIFY(!ok);
    // A false result could also come from a failed transfer. The empty log is what shows that the
    // link was not touched.
    QVERIFY(m_target->Log().isEmpty());
}

void tst_LinkGuard::routing_data()
{
    QTest::addColumn<int>("debugLib");
    QTest::addColumn<quint32>("addr");
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("rtt");

    // With debug library 1 or 2 an address below the channel count of its direction is a channel.
    // Address 1 is therefore a channel when read (1 < 2 up channels) but memory when written (1 is
    // not below the 1 down channel).
    QTest::newRow("no RTT: address 1 is memory") << 0 << 1u << false << false;
    QTest::newRow("RTT: address 1 is up channel 1") << 1 << 1u << false << true;
    QTest::newRow("recorder: address 1 is up channel 1") << 2 << 1u << false << true;
    QTest::newRow("RTT: address at the up count is memory") << 1 << 2u << false << false;
    QTest::newRow("RTT: RAM address is memory") << 1 << kRam + 0x800 << false << false;
    QTest::newRow("RTT: write to address 0 is down channel 0") << 1 << 0u << true << true;
    QTest::newRow("RTT: write at the down count is memory") << 1 << 1u << true << false;
    QTest::newRow("no RTT: write to address 0 is memory") << 0 << 0u << true << false;
}

void tst_LinkGuard::routing()
{
    QFETCH(int, debugLib);
    QFETCH(quint32, addr);
    QFETCH(bool, write);
    QFETCH(bool, rtt);

    m_window->debugLibType = debugLib;
    // Fed in every row, though just the rows that read channel 1 use it. The log is cleared
    // afterwards so that log.first() belongs to the guarded call.
    m_target->FeedUp(1, "up");
    m_target->ClearLog();
    QByteArray out;
    if (write)
        QVERIFY(m_target->CheckedWrite(addr, 2, QByteArray("dn")));
    else
        QVERIFY(m_target->CheckedRead(addr, 4, out));

    const QList<CSimTarget::Transfer> log = m_target->Log();
    QVERIFY(!log.isEmpty());
    if (rtt) {
        // A ring transfer starts with the channel's descriptor.
        const quint32 desc = write ? m_target->DownDescAddress(int(addr)) : m_target->UpDescAddress(int(addr));
        QCOMPARE(log.first().addr, desc);
        // The read asked for 4 bytes but gets the 2 that were fed, and still succeeds.
        if (write)
            QCOMPARE(m_target->TakeDown(int(addr)), QByteArray("dn"));
        else
            QCOMPARE(out, QByteArray("up"));
    } else {
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().addr, addr);
        QCOMPARE(log.first().op, write ? CSimTarget::OP_WRITE : CSimTarget::OP_READ);
    }
}

void tst_LinkGuard::busyWhileAGuardedReadRuns()
{
    QVERIFY(!m_target->IsBusyLongerThan(3000));
    // A threshold of -1 is exceeded even by a transfer that began this instant, so false here
    // means idle and not merely busy for a short time.
    QVERIFY(!m_target->IsBusyLongerThan(-1));

    HeldRead reader(m_target);
    QVERIFY(reader.WaitHeld());
    // Retried because the held read first has to grow older than 20 ms. The 60000 check after it
    // shows that the age is compared, not just the flag.
    QTRY_VERIFY(m_target->IsBusyLongerThan(20));
    QVERIFY(!m_target->IsBusyLongerThan(60000));
    reader.Release();
    QVERIFY(!m_target->IsBusyLongerThan(-1));

    // Writes leave the flag alone.
    m_target->SetWriteHook([this](quint32, const QByteArray &) {
        // Runs in the middle of the write. On failure QVERIFY leaves just this lambda, but the
        // test is still recorded as failed.
        QVERIFY(!m_target->IsBusyLongerThan(-1));
    });
    QVERIFY(m_target->CheckedWrite(kRam + 0x800, 4, QByteArray("abcd")));
}

void tst_LinkGuard::linkMutexWaitsFiftyMilliseconds()
{
    HeldRead reader(m_target);
    QVERIFY(reader.WaitHeld());

    // LockedRead assumes a lease and goes straight for the mutex the reader holds.
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    QVERIFY(!m_target->LockedRead(kRam + 0x900, 4, out));
    const qint64 waited = clock.elapsed();
    reader.Release();
    // The lower bound allows 5 ms of timer inaccuracy below the 50 ms wait; the upper one leaves
    // room for a loaded machine.
    QVERIFY2(waited >= 45 && waited < 1000, qPrintable(QString::number(waited)));
    QCOMPARE(m_target->Overlaps(), 0);
    // The same read now succeeds, so the earlier refusal came from the mutex and not from the
    // address.
    QVERIFY(m_target->LockedRead(kRam + 0x900, 4, out));
}

void tst_LinkGuard::linkOperationsWaitForATransferInFlight_data()
{
    using Op = std::function<bool(CSimTarget *)>;
    QTest::addColumn<Op>("op");

    QTest::newRow("control-block search") << Op([](CSimTarget *t) { return t->findRttControlBlock(); });
    QTest::newRow("control-block parse") << Op([](CSimTarget *t) { return t->ParseRttControlBlock(); });
    // The flush is judged by its effect: equal read and write offsets mean that the channel is
    // drained.
    QTest::newRow("channel 1 flush") << Op([](CSimTarget *t) {
        t->FlushRttChannel1();
        return t->UpDesc(1).rdOff == t->UpDesc(1).wrOff;
    });
    QTest::newRow("reset and run") << Op([](CSimTarget *t) { return t->ResetAndRun(); });
}

void tst_LinkGuard::linkOperationsWaitForATransferInFlight()
{
    QFETCH(std::function<bool(CSimTarget *)>, op);

    // Gives the flush row something to drain; without pending bytes its offsets could match before
    // the flush ran.
    m_target->FeedUp(1, "pending");
    HeldRead reader(m_target);
    QVERIFY(reader.WaitHeld());

    // -1 means that the operation has not returned yet; 1 and 0 are its outcome. Atomic, because
    // the other thread writes it while this one reads it.
    std::atomic<int> result{-1};
    // The second callback releases the reader if an assertion ends the test early. The operation
    // waits for that reader, so joining it without the release would hang.
    JoinedThread other([&] { result = op(m_target) ? 1 : 0; }, [&reader] { reader.Release(); });
    // The operation queues at the gate instead of touching the link.
    QTRY_COMPARE(AccessArbiter::instance().WaiterCount(), 1);
    QCOMPARE(result.load(), -1);
    reader.Release();
    other.Join();
    QCOMPARE(result.load(), 1);
    QCOMPARE(m_target->Overlaps(), 0);
}

void tst_LinkGuard::resetAndRunLetsTheCoreRun()
{
    QVERIFY(m_target->ResetAndRun());
    // DHCSR of a Cortex-M core: the upper half is the write key, and the zero lower half leaves
    // halt and debug enable clear.
    QCOMPARE(m_target->U32(0xE000EDF0), 0xA05F0000u);
    // With each write failing, ResetAndRun must report the failure instead of claiming that the
    // core runs.
    m_target->SetWriteFault([](quint32, int) { return true; });
    QVERIFY(!m_target->ResetAndRun());
}

QTEST_MAIN(tst_LinkGuard)
#include "tst_link_guard.moc"
