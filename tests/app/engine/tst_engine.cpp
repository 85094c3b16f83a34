// The whole road against the simulated target: the timers read their groups at their rates,
// the analysis decodes the samples and the main window receives them at the UI interval;
// writes land in the target's RAM; RTT text and data arrive through the link; the watched set
// and single definitions change while the road runs.
#include "fakeenginewindow.h"
#include "fakerttwindow.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "qcustomevent.h"
#include "simtarget.h"
#include "vardef.h"
#include "varhandle.h"
#include "varitem.h"

#include <QTest>

#include <QElapsedTimer>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <thread>

namespace {
const quint32 kRam = 0x20000000;
// The 4-byte record ends at 0x104, exactly where the next one begins, while the others lie 0x100
// or more apart.
const quint32 kFast = kRam + 0x100;
const quint32 kMid = kRam + 0x104;
const quint32 kSlow = kRam + 0x200;
const quint32 kIdle = kRam + 0x300;
const quint32 kBits = kRam + 0x400;
const quint32 kSpare = kRam + 0x500;

// Copies the float's bytes as the host holds them, whereas U16 below fixes little-endian order
// explicitly.
QByteArray F32(float v)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

QByteArray U16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Fills the variable set through the window's makeVars hook. SetFormula and the bit fields go to
// vars.last(), so those lines must stay directly behind the record they refine.
void MakeProject(QList<VarDef *> &vars)
{
    vars << MakeVar(QStringLiteral("fast"), kFast, 4, QStringLiteral("uint32_t"), QStringLiteral("Unsigned"));
    vars << MakeVar(QStringLiteral("mid"), kMid, 2, QStringLiteral("uint16_t"), QStringLiteral("Unsigned"));
    vars << MakeVar(QStringLiteral("slow"), kSlow, 4, QStringLiteral("float"), QStringLiteral("Real"));
    vars.last()->SetFormula(QStringLiteral("x*10"));
    vars << MakeVar(QStringLiteral("idle"), kIdle, 4, QStringLiteral("uint32_t"), QStringLiteral("Unsigned"));
    vars << MakeVar(QStringLiteral("bits"), kBits, 4, QStringLiteral("uint32_t"), QStringLiteral("Unsigned"));
    // The field covers bits 4 to 6, mask 0x70, and so holds 0 to 7.
    vars.last()->bitOffset = 4;
    vars.last()->bitSize = 3;
    vars << MakeVar(QStringLiteral("spare"), kSpare, 2, QStringLiteral("int16_t"), QStringLiteral("Signed"));
    // The RTT records carry 0 and 1 where the others carry a RAM address, matching the channels
    // the RTT test feeds.
    vars << MakeVar(QStringLiteral("rtt_channel0"), 0, 256, QString());
    vars << MakeVar(QStringLiteral("rtt_channel1"), 1, 256, QString());
}

// Collapses repeated samples, so a test can check which values arrived without depending on how
// many reads the machine managed.
QSet<double> Distinct(const QList<double> &values)
{
    return QSet<double>(values.cbegin(), values.cend());
}
} // namespace

class tst_Engine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void groupsDeliverAtTheirRates();
    void writesLandInTheTarget();
    void rttTextAndDataArrive();
    void viewChangesWhileTheAnalysisRuns();
    void addressChangeWhileReading();

private:
    CSimTarget *m_sim = nullptr;
    FakeEngineWindow *m_window = nullptr;
    FakeRttWindow *m_rtt = nullptr;
};

void tst_Engine::initTestCase()
{
    VarHandle::instance();
}

// Runs before each test, so target and windows are new every time. The engine and the link manager
// are singletons that outlive a test, which is why cleanup() has to undo what is installed here.
void tst_Engine::init()
{
    m_sim = new CSimTarget(LINK_JLINK);
    m_sim->AddRegion(kRam, 0x10000);
    LinkManager::instance()->InstallAdaptor(LINK_JLINK, m_sim);
    // Must name the link type under which the simulated target was installed just above.
    g_globalParams.linkType = LINK_JLINK;
    m_window = new FakeEngineWindow;
    m_window->Install();
    m_rtt = new FakeRttWindow;
    m_window->rttWindow = m_rtt;
    m_window->makeVars = MakeProject;
}

// The order matters: the link is dropped first, then the engine lets go of this test's records,
// and the objects are deleted last.
void tst_Engine::cleanup()
{
    m_window->DoDisConnect();
    // With an empty maker the reload below leaves no records behind for the next test.
    m_window->makeVars = [](QList<VarDef *> &) {};
    m_window->collect = nullptr;
    VarHandle::instance()->ReloadVars();
    VarHandle::instance()->ClearRttBuffers();
    delete m_window;
    m_window = nullptr;
    delete m_rtt;
    m_rtt = nullptr;
    // The link manager gives up its pointer before the target it refers to is deleted.
    LinkManager::instance()->InstallAdaptor(LINK_JLINK, nullptr);
    delete m_sim;
    m_sim = nullptr;
}

void tst_Engine::groupsDeliverAtTheirRates()
{
    m_sim->SetU32(kFast, 0x01020304);
    m_sim->SetBytes(kMid, U16(700));
    m_sim->SetBytes(kSlow, F32(1.5f));
    m_window->collect = CollectPicks({{QStringLiteral("fast"), 1},
                                      {QStringLiteral("mid"), 10},
                                      {QStringLiteral("slow"), 100},
                                      {QStringLiteral("idle"), 0}});
    // Started before the connect, so the measured time covers the whole reading period and the
    // upper bounds hold however long connecting takes.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_window->DoConnect());

    QTRY_VERIFY_WITH_TIMEOUT(m_window->ValueCount(QStringLiteral("slow")) >= 10, 5000);
    // The counts are taken with no event loop in between, so no further batch can slip in after
    // the time is read.
    const double ms = clock.elapsed();
    const int fast = m_window->ValueCount(QStringLiteral("fast"));
    const int mid = m_window->ValueCount(QStringLiteral("mid"));
    const int slow = m_window->ValueCount(QStringLiteral("slow"));
    // Each group at its own interval, and at most once per tick: more would mean doubled
    // timers. A loaded machine may skip ticks, so the lower bounds only keep the groups in
    // their order of speed.
    QVERIFY2(fast <= ms + 5, qPrintable(QStringLiteral("%1 in %2 ms").arg(fast).arg(ms)));
    // At 1000 ms the limits are 1005 fast, 102 mid and 11 slow samples.
    QVERIFY2(mid <= ms / 10 + 2, qPrintable(QStringLiteral("%1 in %2 ms").arg(mid).arg(ms)));
    QVERIFY2(slow <= ms / 100 + 1, qPrintable(QStringLiteral("%1 in %2 ms").arg(slow).arg(ms)));
    QVERIFY2(fast >= mid && mid >= 2 * slow,
             qPrintable(QStringLiteral("1 ms: %1, 10 ms: %2, 100 ms: %3").arg(fast).arg(mid).arg(slow)));
    QCOMPARE(m_window->ValueCount(QStringLiteral("idle")), 0);
    // The target's read log is checked too, because an empty value list alone would not show that
    // the memory was left unread.
    QVERIFY(!m_sim->Reads().contains({CSimTarget::OP_READ, kIdle, 4, true}));

    QCOMPARE(Distinct(m_window->values.value(QStringLiteral("fast"))), QSet<double>{0x01020304});
    QCOMPARE(Distinct(m_window->values.value(QStringLiteral("mid"))), QSet<double>{700});
    // The target holds 1.5 and the formula x*10 makes it 15; the record's maximum below is
    // likewise the converted value.
    QCOMPARE(Distinct(m_window->values.value(QStringLiteral("slow"))), QSet<double>{15});
    const VarDef *slowVar = VarHandle::instance()->FindVar(QStringLiteral("slow"));
    QCOMPARE(slowVar->maxVal.ToDouble(), 15.0);
    QVERIFY(slowVar->count >= slow);

    // The firmware changes a value: the next batches carry it.
    m_sim->SetU32(kFast, 42);
    // Calling last() needs a non-empty list, which the checks above guarantee. The comparison
    // retries because batches with the old value may still arrive.
    QTRY_COMPARE(m_window->values.value(QStringLiteral("fast")).last(), 42.0);
}

void tst_Engine::writesLandInTheTarget()
{
    m_sim->SetU32(kBits, 0xFFFFFFFF);
    m_window->collect = CollectPicks({{QStringLiteral("mid"), 10}, {QStringLiteral("bits"), 10}});
    QVERIFY(m_window->DoConnect());
    VarHandle *engine = VarHandle::instance();

    QVERIFY(engine->WriteVar(QStringLiteral("mid"), QStringLiteral("4660")));
    // Checked without waiting: the write has reached the target's RAM when WriteVar returns. 4660
    // is 0x1234.
    QCOMPARE(m_sim->Bytes(kMid, 2), U16(0x1234));
    // Indexing with value() yields 0 for an empty list, where last() would assert before the first
    // sample has arrived.
    QTRY_COMPARE(m_window->values.value(QStringLiteral("mid")).value(m_window->ValueCount(QStringLiteral("mid")) - 1), 4660.0);

    // Only the field's three bits change.
    QVERIFY(engine->WriteVar(QStringLiteral("bits"), QStringLiteral("2")));
    // Writing 2 sets bits 6 to 4 to 010, which clears bits 4 and 6: 0xFF becomes 0xAF and the
    // upper bytes stay.
    QCOMPARE(m_sim->U32(kBits), 0xFFFFFFAFu);
    QTRY_COMPARE(m_window->values.value(QStringLiteral("bits")).value(m_window->ValueCount(QStringLiteral("bits")) - 1), 2.0);

    // Not watched by any window, still written.
    QVERIFY(!engine->FindViewVar(QStringLiteral("spare")));
    QVERIFY(engine->WriteVar(QStringLiteral("spare"), QStringLiteral("-2")));
    QCOMPARE(m_sim->Bytes(kSpare, 2), U16(0xFFFE));

    QVERIFY(!engine->WriteVar(QStringLiteral("nope"), QStringLiteral("1")));
    // A 3-bit field holds at most 7, so 9 is refused, and the word read back below is unchanged.
    QVERIFY(!engine->WriteVar(QStringLiteral("bits"), QStringLiteral("9")));
    QCOMPARE(m_sim->U32(kBits), 0xFFFFFFAFu);
}

void tst_Engine::rttTextAndDataArrive()
{
    // The control block has to be in RAM before the connect, after which debugLibType is expected
    // to be 1.
    m_sim->InstallRtt(kRam + 0x6000, kRam + 0x6100,
                      {{QStringLiteral("Terminal"), 256}, {QStringLiteral("JScope_u2"), 256}}, {});
    m_rtt->SetFields({{QStringLiteral("u"), 2}});
    m_window->collect = CollectPicks({{QStringLiteral("rtt_channel0"), 5}, {QStringLiteral("rtt_channel1"), 5}});
    QVERIFY(m_window->DoConnect());
    QCOMPARE(m_window->debugLibType, 1);

    m_sim->FeedUp(0, "motor ");
    m_sim->FeedUp(0, "ready\n");
    const QByteArray data = U16(1) + U16(2) + U16(3) + U16(4);
    // Five bytes are two whole 2-byte records and the low byte of the third. That odd byte must be
    // kept until the rest comes; losing it would shift all later values by one byte.
    m_sim->FeedUp(1, data.left(5));
    // The text may come in one piece or several, so the pieces are joined before comparing.
    QTRY_COMPARE(m_window->texts.value(QStringLiteral("rtt_channel0")).join(QString()), QStringLiteral("motor ready\n"));
    QTRY_COMPARE(m_window->values.value(QStringLiteral("rtt_channel1.data0")), (QList<double>{1, 2}));
    m_sim->FeedUp(1, data.mid(5));
    QTRY_COMPARE(m_window->values.value(QStringLiteral("rtt_channel1.data0")), (QList<double>{1, 2, 3, 4}));
}

// A second thread analyses without pause while this one swaps the watched set, so both work on the
// engine's records at once.
void tst_Engine::viewChangesWhileTheAnalysisRuns()
{
    const PollPicks one{{QStringLiteral("fast"), 1}, {QStringLiteral("mid"), 1}};
    const PollPicks other{{QStringLiteral("slow"), 1}, {QStringLiteral("fast"), 2}};
    m_window->collect = CollectPicks(one);
    QVERIFY(m_window->DoConnect());
    VarHandle *engine = VarHandle::instance();

    std::atomic<bool> stop{false};
    std::thread analysis([&] {
        SampleBatch batch;
        while (!stop.load()) {
            engine->AnalyseRtt(batch);
            // The batch is reused, so it is emptied before the next pass.
            ClearSampleBatch(batch);
        }
    });
    for (int i = 0; i < 60; ++i) {
        m_window->collect = CollectPicks(i % 2 ? other : one);
        QCoreApplication::postEvent(engine, new QCustomEvent(EVENT_VIEW_CHANGE));
        // Delivers the view change at once, so each round really switches the view; processEvents
        // then lets the window's own events run.
        QCoreApplication::sendPostedEvents(engine);
        QCoreApplication::processEvents();
    }
    stop.store(true);
    // Joined before the first check that can fail: a failed QVERIFY returns from the function, and
    // destroying a joinable std::thread ends the program.
    analysis.join();

    // The last view is the one read and delivered.
    m_window->ClearReceived();
    // The last round, i = 59, is odd and picks the second view. Its 1 ms and 2 ms rates make two
    // groups, while the first view has a single rate.
    QCOMPARE(engine->GetReadGroups().size(), 2);
    QVERIFY(!engine->FindViewVar(QStringLiteral("mid")));
    QTRY_VERIFY(m_window->ValueCount(QStringLiteral("slow")) > 0);
    QTRY_VERIFY(m_window->ValueCount(QStringLiteral("fast")) > 0);
}

void tst_Engine::addressChangeWhileReading()
{
    m_sim->SetU32(kFast, 111);
    // The new address holds a different value beforehand, so a sample shows which address it was
    // read from.
    m_sim->SetU32(kSpare, 222);
    m_window->collect = CollectPicks({{QStringLiteral("fast"), 1}});
    QVERIFY(m_window->DoConnect());
    QTRY_VERIFY(m_window->ValueCount(QStringLiteral("fast")) > 0);

    auto *update = new VarItemUpdate;
    update->info.name = QStringLiteral("fast");
    update->info.addr = QStringLiteral("0x%1").arg(kSpare, 0, 16);
    update->column = 2;
    // The event takes ownership of the update, so it is not deleted here.
    QCoreApplication::postEvent(VarHandle::instance(), QCustomEvent::WithOwned(EVENT_VAR_UPDATE, update));
    QTRY_COMPARE(m_window->values.value(QStringLiteral("fast")).last(), 222.0);
    // Nothing but the old and the new value may appear, so no sample mixes the two addresses
    // during the switch.
    QCOMPARE(Distinct(m_window->values.value(QStringLiteral("fast"))), (QSet<double>{111, 222}));
}

QTEST_MAIN(tst_Engine)
#include "tst_engine.moc"
