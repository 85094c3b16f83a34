// A read that blocks inside the link: the main window's UI tick notices it and drops the link,
// the engine's timer thread does not stop in time and is left behind, and the road comes back
// with the next connect, also while the blocked read has not yet returned.
#include "fakeenginewindow.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "simlatch.h"
#include "simtarget.h"
#include "vardef.h"
#include "varhandle.h"

#include <QTest>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <climits>

namespace {
const quint32 kRam = 0x20000000;
const quint32 kVar = kRam + 0x10;

// A link whose close aborts a transfer blocked in it, as a probe library does when its
// connection is closed under it. The aborted transfer fails, and comes back only after
// lingerMs, as a library's does while it tears its connection down.
class AbortingTarget : public CSimTarget
{
public:
    AbortingTarget() : CSimTarget(LINK_TCP_CLIENT) {}

    CSimReadLatch latch;
    bool abortOnClose = false;
    int lingerMs = 0;

    bool Close() override
    {
        if (abortOnClose) {
            abortOnClose = false;
            ++m_aborts;
            latch.Release();
        }
        return CSimTarget::Close();
    }

    using CSimTarget::ReadMem;
    bool ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs) override
    {
        const int aborts = m_aborts.load();
        const bool ok = CSimTarget::ReadMem(addr, size, out, timeoutMs);
        if (m_aborts.load() == aborts)
            return ok;
        QThread::msleep(ulong(lingerMs));
        return false;
    }

private:
    std::atomic<int> m_aborts{0};
};
} // namespace

class tst_EngineStall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stalledReadIsDroppedAndTheRoadComesBack();
    void reconnectWhileTheReadIsStillBlocked();
    void readStillBlockedIsAStallOfTheNewConnection();

private:
    // Connects and waits for the variable's values to flow.
    void ConnectAndRead(quint32 value);
    bool Delivered(double value) const
    {
        return m_window->values.value(QStringLiteral("v")).contains(value);
    }

    AbortingTarget *m_sim = nullptr;
    FakeEngineWindow *m_window = nullptr;
};

void tst_EngineStall::initTestCase()
{
    VarHandle::instance();
}

void tst_EngineStall::init()
{
    m_sim = new AbortingTarget;
    m_sim->AddRegion(kRam, 0x1000);
    LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, m_sim);
    g_globalParams.linkType = LINK_TCP_CLIENT;
    m_window = new FakeEngineWindow;
    m_window->Install();
    m_window->makeVars = [](QList<VarDef *> &vars) {
        vars << MakeVar(QStringLiteral("v"), kVar, 4, QStringLiteral("uint32_t"), QStringLiteral("Unsigned"));
    };
    m_window->collect = CollectPicks({{QStringLiteral("v"), 1}});
}

void tst_EngineStall::cleanup()
{
    m_window->DoDisConnect();
    m_window->makeVars = [](QList<VarDef *> &) {};
    VarHandle::instance()->ReloadVars();
    // A read left stalled may still be inside the link after its latch let go: the link is
    // not deleted under it. Its records are kept until every stalled thread has ended.
    QTRY_COMPARE_WITH_TIMEOUT(VarHandle::instance()->DeferredRecordCount(), 0, 60000);
    VarHandle::instance()->ClearStalled();
    delete m_window;
    m_window = nullptr;
    LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, nullptr);
    g_globalParams.linkType = LINK_JLINK;
    delete m_sim;
    m_sim = nullptr;
}

void tst_EngineStall::ConnectAndRead(quint32 value)
{
    m_sim->SetU32(kVar, value);
    QVERIFY(m_window->DoConnect());
    QTRY_VERIFY(Delivered(value));
}

void tst_EngineStall::stalledReadIsDroppedAndTheRoadComesBack()
{
    ConnectAndRead(1);
    VarHandle *engine = VarHandle::instance();

    m_window->stallMs = 200;
    m_sim->abortOnClose = true;
    // Still busy with the aborted read when the next connection's first UI ticks come: that
    // read's time is no stall of the new connection.
    m_sim->lingerMs = 300;
    m_sim->latch.Arm(*m_sim, [](quint32 addr, int) { return addr == kVar; });
    QVERIFY(m_sim->latch.WaitHeld(5000));

    // The UI tick drops the link; the timer thread cannot stop within its 3 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->failDrops, 1, 10000);
    QCOMPARE(m_window->stallsDetected, 1);
    QVERIFY(!m_window->connected);
    QVERIFY(engine->IsStalled());

    m_window->stallMs = 3000;
    m_sim->SetU32(kVar, 2);
    m_window->ClearReceived();
    QVERIFY(m_window->DoConnect());
    QVERIFY(!engine->IsStalled());
    QTRY_VERIFY(Delivered(2));
}

void tst_EngineStall::reconnectWhileTheReadIsStillBlocked()
{
    ConnectAndRead(1);
    VarHandle *engine = VarHandle::instance();
    m_window->stallMs = INT_MAX;
    m_sim->latch.Arm(*m_sim, [](quint32 addr, int) { return addr == kVar; });
    QVERIFY(m_sim->latch.WaitHeld(5000));

    m_window->DoDisConnect();
    QVERIFY(engine->IsStalled());

    // The records the blocked read holds outlive the rebuild of the connect.
    m_sim->SetU32(kVar, 3);
    QVERIFY(m_window->DoConnect());
    QVERIFY(engine->DeferredRecordCount() > 0);

    m_sim->latch.Release();
    QTRY_COMPARE(engine->DeferredRecordCount(), 0);
    QTRY_VERIFY(Delivered(3));
}

void tst_EngineStall::readStillBlockedIsAStallOfTheNewConnection()
{
    ConnectAndRead(1);
    m_window->stallMs = INT_MAX;
    m_sim->latch.Arm(*m_sim, [](quint32 addr, int) { return addr == kVar; });
    QVERIFY(m_sim->latch.WaitHeld(5000));
    m_window->DoDisConnect();
    const auto release = qScopeGuard([this] { m_sim->latch.Release(); });

    // The read has blocked since before this connection: it is a stall once it has held the
    // link for the watchdog's time since the link opened, not at the first tick.
    const int stallMs = 500;
    m_window->stallMs = stallMs;
    QElapsedTimer sinceConnect;
    sinceConnect.start();
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->stallsDetected, 1, 10000);
    QVERIFY(sinceConnect.elapsed() >= stallMs);
    QVERIFY(!m_window->connected);
}

QTEST_MAIN(tst_EngineStall)
#include "tst_engine_stall.moc"
