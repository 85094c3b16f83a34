// The link manager: which adaptor is current and when it may change, the operations without
// an adaptor, and the effective address of a variable through pointers and "->" chains.
#include "fakemainwindow.h"
#include "globalparams.h"
#include "joinedthread.h"
#include "linkmanager.h"
#include "linktype.h"
#include "rttcontrolblock.h"
#include "simlatch.h"
#include "simtarget.h"
#include "vardef.h"

#include <QTest>

#include <functional>
#include <memory>
#include <thread>

namespace {
const quint32 kRam = 0x20000000;
// The addresses that the tests set up lie below kRam + 0x2000. The row that needs a failing read
// uses 0x10000000, which is outside.
const int kRamSize = 0x2000;

// A simulated target that notes when it is closed.
class ClosingTarget : public CSimTarget
{
public:
    ClosingTarget(int linkType, QList<int> *closed) : CSimTarget(linkType), m_closed(closed) {}

    bool Close() override
    {
        // Noted before the base class closes, in a list shared by the targets, so the list gives
        // the order of closing across adaptors.
        m_closed->append(LinkType());
        return CSimTarget::Close();
    }

private:
    // Not owned: it points at the test object's m_closed, which outlives the targets.
    QList<int> *m_closed;
};

// A variable set up by one row of the address table.
using VarSetup = std::function<void(VarDef &)>;
} // namespace

// Allows a lambda as a data column, so each row can shape its variable in its own way.
Q_DECLARE_METATYPE(VarSetup)

class tst_LinkManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noAdaptorForUnknownType();
    void typeChangeClosesThePreviousAdaptor();
    void closeAllClosesAllButBleAndSelectsAgain();
    void typeChangeWaitsForARunningRead();
    void typeChangeWaitsWhileConnected();
    void isConnectedFollowsTheDebugLibrary_data();
    void isConnectedFollowsTheDebugLibrary();
    void resolveAddress_data();
    void resolveAddress();
    void pointerValueStaysWhatTheCyclicReadReads();
    void readVarRawReadsAtTheEffectiveAddress();
    void resetTargetLetsTheCoreRun();

private:
    // The type doubles as the index, because init pushes the targets in type order. Valid between
    // init and cleanup; at() throws on a type that has no target.
    ClosingTarget *Target(int type) { return m_targets.at(type).get(); }

    QList<int> m_closed;
    // Owns the adaptors. The link manager is handed raw pointers, so they have to be uninstalled
    // before this vector is cleared.
    std::vector<std::unique_ptr<ClosingTarget>> m_targets;
    FakeMainWindow *m_window = nullptr;
};

void tst_LinkManager::init()
{
    m_closed.clear();
    m_targets.clear();
    LinkManager *links = LinkManager::instance();
    for (int type = 0; type < LinkManager::LINK_TYPE_COUNT; ++type) {
        m_targets.push_back(std::make_unique<ClosingTarget>(type, &m_closed));
        m_targets.back()->AddRegion(kRam, kRamSize);
        links->InstallAdaptor(type, m_targets.back().get());
    }
    // The tests start from J-Link, and those about a type change move away from it.
    g_globalParams.linkType = LINK_JLINK;
    m_window = new FakeMainWindow;
    m_window->Install();
}

void tst_LinkManager::cleanup()
{
    LinkManager *links = LinkManager::instance();
    delete m_window;
    m_window = nullptr;
    // Closing calls into the targets, so it comes while they still exist. The loop after it takes
    // their pointers out of the manager, which lives on between tests, and only then are they
    // destroyed.
    links->CloseAll();
    for (int type = 0; type < LinkManager::LINK_TYPE_COUNT; ++type)
        links->InstallAdaptor(type, nullptr);
    m_targets.clear();
    g_globalParams.linkType = LINK_JLINK;
}

void tst_LinkManager::noAdaptorForUnknownType()
{
    LinkManager *links = LinkManager::instance();
    // A type for which init installs nothing. Each operation below must then fail or return an
    // empty result.
    g_globalParams.linkType = 7;
    VarDef var(QStringLiteral("v"), QString(), kRam, 4, true);
    QByteArray out;
    quint32 addr = 0;
    QVERIFY(!links->Current());
    QVERIFY(!links->Open());
    QVERIFY(!links->IsOpen());
    QCOMPARE(links->Description(), QString());
    QVERIFY(!links->ReadMem(kRam, 4, out));
    QVERIFY(!links->WriteMem(kRam, 4, QByteArray(4, '\1')));
    QVERIFY(!links->ResolveAddress(&var, addr));
    QVERIFY(!links->WriteVar(&var, QStringLiteral("1")));
    QCOMPARE(links->FindViewerBlock(), 0);
    // Shows that no operation fell back on one of the installed adaptors.
    for (const auto &target : m_targets)
        QVERIFY(target->Log().isEmpty());
}

void tst_LinkManager::typeChangeClosesThePreviousAdaptor()
{
    LinkManager *links = LinkManager::instance();
    QVERIFY(links->Open());
    QCOMPARE(links->Current(), Target(LINK_JLINK));
    QCOMPARE(Target(LINK_JLINK)->Params(), &g_globalParams);

    g_globalParams.linkType = LINK_SERIAL;
    // Cleared so that the check at the end proves the switch itself passes the parameters.
    Target(LINK_SERIAL)->SetParams(nullptr);
    // Setting linkType does nothing by itself; the next call into the manager makes the change.
    // Here IsOpen closes J-Link and selects the serial adaptor, which nobody has opened yet, hence
    // false.
    QVERIFY(!links->IsOpen());
    QCOMPARE(m_closed, QList<int>{LINK_JLINK});
    QVERIFY(!Target(LINK_JLINK)->IsOpen());
    QCOMPARE(links->Current(), Target(LINK_SERIAL));
    QCOMPARE(Target(LINK_SERIAL)->Params(), &g_globalParams);
}

void tst_LinkManager::closeAllClosesAllButBleAndSelectsAgain()
{
    LinkManager *links = LinkManager::instance();
    QVERIFY(links->Open());
    links->CloseAll();
    // Close reaches the adaptors that were never opened too, in this order. BLE is left out.
    QCOMPARE(m_closed, (QList<int>{LINK_JLINK, LINK_ULINK, LINK_SERIAL, LINK_TCP_CLIENT,
                                   LINK_TCP_SERVER}));

    // Nothing is current any more: the next operation selects and passes the params again.
    Target(LINK_JLINK)->SetParams(nullptr);
    m_closed.clear();
    QVERIFY(links->Open());
    // After CloseAll there is no previous adaptor, so selecting J-Link again must not close
    // anything.
    QVERIFY(m_closed.isEmpty());
    QCOMPARE(Target(LINK_JLINK)->Params(), &g_globalParams);
}

void tst_LinkManager::typeChangeWaitsForARunningRead()
{
    LinkManager *links = LinkManager::instance();
    ClosingTarget *jlink = Target(LINK_JLINK);
    QVERIFY(links->Open());
    jlink->SetU32(kRam + 0x40, 0x11223344);

    CSimReadLatch latch;
    latch.Arm(*jlink, [](quint32 addr, int) { return addr == kRam + 0x40; });
    QByteArray held;
    // If an assertion fails while the read is held, the second callback opens the latch so that
    // the thread can end.
    JoinedThread reader([&] { links->ReadMem(kRam + 0x40, 4, held); }, [&latch] { latch.Release(); });
    QVERIFY(latch.WaitHeld(5000));

    // The read is inside the J-Link adaptor: it stays current and open.
    g_globalParams.linkType = LINK_SERIAL;
    // Current has to return at once with the old adaptor. Waiting for the read here would hang the
    // test, since this same thread opens the latch further down.
    QCOMPARE(links->Current(), jlink);
    QVERIFY(jlink->IsOpen());
    QVERIFY(m_closed.isEmpty());

    latch.Release();
    reader.Join();
    // The read delivers its full value although the type changed while it was under way.
    QCOMPARE(ReadLe32(held, 0), 0x11223344u);
    // The change was put off, not lost: the first call after the read finishes carries it out and
    // closes J-Link.
    QCOMPARE(links->Current(), Target(LINK_SERIAL));
    QCOMPARE(m_closed, QList<int>{LINK_JLINK});
}

void tst_LinkManager::typeChangeWaitsWhileConnected()
{
    LinkManager *links = LinkManager::instance();
    QVERIFY(links->Open());
    // A connected window holds the change back even though no transfer is running.
    m_window->connected = true;
    g_globalParams.linkType = LINK_TCP_CLIENT;
    QCOMPARE(links->Current(), Target(LINK_JLINK));
    QVERIFY(Target(LINK_JLINK)->IsOpen());

    // linkType still names the wanted adaptor, so the next call makes the switch without the type
    // being set again.
    m_window->connected = false;
    QCOMPARE(links->Current(), Target(LINK_TCP_CLIENT));
    QVERIFY(!Target(LINK_JLINK)->IsOpen());
}

void tst_LinkManager::isConnectedFollowsTheDebugLibrary_data()
{
    QTest::addColumn<bool>("window");
    QTest::addColumn<int>("debugLib");
    QTest::addColumn<bool>("connected");
    // Libraries 1 and 2 count as connected when a window exists. 0, an unknown 3 and a missing
    // window do not.
    QTest::newRow("no main window") << false << 1 << false;
    QTest::newRow("none") << true << 0 << false;
    QTest::newRow("RTT") << true << 1 << true;
    QTest::newRow("RTT and recorder") << true << 2 << true;
    QTest::newRow("unknown") << true << 3 << false;
}

void tst_LinkManager::isConnectedFollowsTheDebugLibrary()
{
    QFETCH(bool, window);
    QFETCH(int, debugLib);
    QFETCH(bool, connected);
    m_window->debugLibType = debugLib;
    // Hides the window from the manager only; m_window still points to it and cleanup deletes it.
    if (!window)
        g_mainWindow = nullptr;
    QCOMPARE(LinkManager::IsConnected(), connected);
}

void tst_LinkManager::resolveAddress_data()
{
    QTest::addColumn<VarSetup>("setup");
    QTest::addColumn<QList<quint32>>("words"); // address, value pairs written to RAM
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("expected");
    // The number of target reads shows where a resolution stopped, which the result alone would
    // not tell.
    QTest::addColumn<int>("reads");

    // constexpr lets the lambdas below use the value without capturing it.
    constexpr quint32 a = kRam + 0x100;
    QTest::newRow("plain variable: its own address, no read")
        << VarSetup([](VarDef &v) { v.addr = a; }) << QList<quint32>{} << true << a << 0;
    // One read: the word at 0x20000100 is 0x20000800, and that is the result. The memory it points
    // to is not read.
    QTest::newRow("pointer type, flag clear: the word at the address")
        << VarSetup([](VarDef &v) { v.addr = a; v.SetOriginType(QStringLiteral("*u4")); })
        << QList<quint32>{a, kRam + 0x800} << true << kRam + 0x800 << 1;
    QTest::newRow("pointer type, flag clear, null pointer")
        << VarSetup([](VarDef &v) { v.addr = a; v.SetOriginType(QStringLiteral("*u4")); })
        << QList<quint32>{a, 0} << false << 0u << 1;
    // The word at 0x20000100 is 0x20000200, plus 8 gives 0x20000208. The word there is 0x20000300,
    // plus 4 gives 0x20000304. Applying the last 0 as well would cost a third read.
    QTest::newRow("two arrows, offsets 8,4,0: the trailing 0 is dropped")
        << VarSetup([](VarDef &v) {
               v.name = QStringLiteral("s->p->x");
               v.addr = a;
               v.SetPtrOffsets({8, 4, 0});
           })
        << QList<quint32>{a, kRam + 0x200, kRam + 0x208, kRam + 0x300} << true << kRam + 0x304 << 2;
    // The last offset is 4, so dropping a trailing 0 cannot shorten this list. It is refused for
    // its length before the target is asked.
    QTest::newRow("nine offsets fail without a read")
        << VarSetup([](VarDef &v) {
               v.addr = a;
               v.SetPtrOffsets({0, 0, 0, 0, 0, 0, 0, 0, 4});
           })
        << QList<quint32>{} << false << 0u << 0;
    // The word is a - 4, and adding the offset 4 leads back to a, the address just read.
    QTest::newRow("a pointer to itself fails")
        << VarSetup([](VarDef &v) {
               v.addr = a;
               v.SetPtrOffsets({4});
           })
        << QList<quint32>{a, a - 4} << false << 0u << 1;
    // The first step leads from a to 0x20000200, the second back to a. The third would begin the
    // circle again, so resolution stops after two reads.
    QTest::newRow("a chain back to an earlier address fails on the repeat")
        << VarSetup([](VarDef &v) {
               v.name = QStringLiteral("a->b->c->d");
               v.addr = a;
               v.SetPtrOffsets({0, 0, 0});
           })
        << QList<quint32>{a, kRam + 0x200, kRam + 0x200, a} << false << 0u << 2;
    // Nothing is mapped at 0x10000000. The attempt still counts as one read.
    QTest::newRow("a pointer read outside the target fails")
        << VarSetup([](VarDef &v) {
               v.addr = 0x10000000;
               v.SetPtrOffsets({0});
           })
        << QList<quint32>{} << false << 0u << 1;
}

void tst_LinkManager::resolveAddress()
{
    QFETCH(VarSetup, setup);
    QFETCH(QList<quint32>, words);
    QFETCH(bool, ok);
    QFETCH(quint32, expected);
    QFETCH(int, reads);

    ClosingTarget *target = Target(LINK_JLINK);
    // Takes the list two by two; an empty list writes nothing.
    for (int i = 0; i + 1 < words.size(); i += 2)
        target->SetU32(words.at(i), words.at(i + 1));
    VarDef var;
    var.name = QStringLiteral("v");
    var.length = 4;
    // Runs after the defaults, so a row can replace the name or any other field.
    setup(var);

    // A value that no row expects, so a success that leaves the output untouched is noticed.
    quint32 addr = 0xDEADBEEF;
    QCOMPARE(LinkManager::instance()->ResolveAddress(&var, addr), ok);
    QCOMPARE(target->Reads().size(), reads);
    if (ok)
        QCOMPARE(addr, expected);
    else
        QVERIFY(!var.resolved);
}

void tst_LinkManager::pointerValueStaysWhatTheCyclicReadReads()
{
    // A pointer-typed variable shown as a value: the cyclic read takes the pointer itself.
    ClosingTarget *target = Target(LINK_JLINK);
    const quint32 at = kRam + 0x100;
    target->SetU32(at, kRam + 0x400);
    // Differs from the pointer, so a cyclic read that followed it would show up in the sample.
    target->SetU32(kRam + 0x400, 0xCAFEF00D);
    VarDef var(QStringLiteral("p"), QString(), at, 4, true);
    var.SetOriginType(QStringLiteral("*u4"));

    quint32 pointee = 0;
    LinkManager *links = LinkManager::instance();
    // Resolved first on purpose: whatever this stores in the variable must not redirect the cyclic
    // read below.
    QVERIFY(links->ResolveAddress(&var, pointee));
    QCOMPARE(pointee, kRam + 0x400);

    links->ReadList({&var});
    QList<QByteArray> samples;
    var.TakeHistory(samples);
    QCOMPARE(samples.size(), 1);
    QCOMPARE(ReadLe32(samples.first(), 0), kRam + 0x400);
}

void tst_LinkManager::readVarRawReadsAtTheEffectiveAddress()
{
    ClosingTarget *target = Target(LINK_JLINK);
    const quint32 at = kRam + 0x100;
    // The pointer 0x20000600 plus the offset 0x10 gives 0x20000610, where the eight bytes are
    // placed.
    target->SetU32(at, kRam + 0x600);
    target->SetBytes(kRam + 0x610, QByteArray::fromHex("0102030405060708"));
    VarDef var(QStringLiteral("s->x"), QString(), at, 8, true);
    var.SetPtrOffsets({0x10});

    QByteArray out;
    QVERIFY(LinkManager::instance()->ReadVarRaw(&var, out));
    QCOMPARE(out, QByteArray::fromHex("0102030405060708"));
    // The raw read also leaves the resolved address in the variable.
    QVERIFY(var.resolved);
    QCOMPARE(var.effectiveAddr, kRam + 0x610);
}

void tst_LinkManager::resetTargetLetsTheCoreRun()
{
    // The simulated adaptor has no reset of its own: nothing else happens.
    LinkManager *links = LinkManager::instance();
    // A reset that reports false must not be followed by the write that starts the core.
    QVERIFY(!links->ResetTarget());
    QVERIFY(Target(LINK_JLINK)->Writes().isEmpty());

    // Reports success and writes nothing, so the register value checked below can only come from
    // the manager.
    class ResettingTarget : public CSimTarget
    {
    public:
        bool ResetTarget() override { return true; }
    } resetting;
    // Rounds the register's address down to a 256-byte boundary, so the mapped block contains it.
    resetting.AddRegion(CLinkAdaptor::DHCSR_ADDR & ~0xFFu, 0x100);
    links->InstallAdaptor(LINK_JLINK, &resetting);
    QVERIFY(links->ResetTarget());
    QCOMPARE(resetting.U32(CLinkAdaptor::DHCSR_ADDR), CLinkAdaptor::DHCSR_RUN);
    // The local target ends with this function, so the manager must get the usual one back before
    // that.
    links->InstallAdaptor(LINK_JLINK, Target(LINK_JLINK));
}

QTEST_MAIN(tst_LinkManager)
#include "tst_linkmanager.moc"
