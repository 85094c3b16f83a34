// The read and write worker: block plans as a table (variables in, reads out), the bytes each
// variable receives, pointer chains, RTT channel variables, the failure counter with its
// event, and writes of bit fields under one arbiter lease.
#include "accessarbiter.h"
#include "fakemainwindow.h"
#include "joinedthread.h"
#include "qcustomevent.h"
#include "rwworker.h"
#include "showtype.h"
#include "simlatch.h"
#include "simtarget.h"
#include "steadyclock.h"
#include "vardef.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <thread>
#include <vector>

namespace {
// Start of the simulated RAM. Addresses in the rows are built from it, and init fills its first
// 4096 bytes with Pattern.
const quint32 kRam = 0x20000000;

// One variable of a plan row: p pointer, d on demand, r RTT channel, e resolved elsewhere.
struct VarSpec
{
    // The defaults let a row name just what matters, as in {b, 4} for a plain variable, and give
    // the default constructor that a metatype needs.
    VarSpec(quint32 a = 0, quint32 len = 0, const char *f = "", quint32 offset = 0, quint32 eff = 0)
        : addr(a), length(len), flags(QLatin1String(f)), ptrOffset(offset), effective(eff)
    {
    }

    quint32 addr;
    quint32 length;
    QString flags;
    // Used with flag p, as the one offset added to the pointer's value.
    quint32 ptrOffset;
    // Used with flag e, as the address the variable is taken to have been resolved to.
    quint32 effective;
};

using VarList = std::vector<std::unique_ptr<VarDef>>;

VarList MakeVars(const QList<VarSpec> &specs)
{
    VarList vars;
    for (const VarSpec &spec : specs) {
        auto var = std::make_unique<VarDef>();
        // The name carries the index that PlanText prints, so v2 is the member shown as 2@.
        var->name = QStringLiteral("v%1").arg(vars.size());
        var->addr = spec.addr;
        var->length = spec.length;
        if (spec.flags.contains(QLatin1Char('p')))
            var->SetPtrOffsets({spec.ptrOffset});
        var->onDemand = spec.flags.contains(QLatin1Char('d'));
        var->isRTT = spec.flags.contains(QLatin1Char('r'));
        // Sets by hand the two fields a successful address resolution leaves behind, so the
        // planner can be tried without a target.
        if (spec.flags.contains(QLatin1Char('e'))) {
            var->effectiveAddr = spec.effective;
            var->resolved = true;
        }
        vars.push_back(std::move(var));
    }
    return vars;
}

// The pointers are borrowed: the VarList must stay alive for as long as the list is used.
QList<VarDef *> Pointers(const VarList &vars)
{
    QList<VarDef *> list;
    for (const auto &var : vars)
        list << var.get();
    return list;
}

// Writes a plan as one line to compare. "M 20000000+28 [0@0 1@4 2@24]" is a plain block at hex
// 20000000 of 28 bytes, with variable 0 at offset 0, variable 1 at 4 and variable 2 at 24. P marks
// a pointer block and R an RTT channel.
QString PlanText(const QList<ReadBlock> &plan)
{
    QStringList blocks;
    for (const ReadBlock &b : plan) {
        const char kind = b.kind == ReadBlock::PLAIN ? 'M' : b.kind == ReadBlock::POINTER ? 'P' : 'R';
        QStringList members;
        for (const ReadBlock::Member &m : b.members)
            members << QStringLiteral("%1@%2").arg(m.index).arg(m.offset);
        blocks << QStringLiteral("%1 %2+%3 [%4]")
                      .arg(QLatin1Char(kind))
                      .arg(b.start, 0, 16)
                      .arg(b.length)
                      .arg(members.join(QLatin1Char(' ')));
    }
    return blocks.join(QStringLiteral("; "));
}

// The bytes run 03, 0A, 11 and so on. The step 7 is odd, so no value repeats within 256 bytes and
// a slice taken a few bytes off is seen. Offsets 256 apart do look the same.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

// A 3-bit field at bitOffset in the bytes at addr.
void MakeBitField(VarDef &var, quint32 addr, quint32 length, quint32 bitOffset)
{
    var.addr = addr;
    var.length = length;
    var.bitSize = 3;
    var.bitOffset = bitOffset;
    var.SetOriginType(QStringLiteral("unsigned int"));
}

// Gives the samples stored so far. rttChannelVariable calls it twice and expects the one sample
// both times, so do not count on it to empty the history.
QList<QByteArray> History(VarDef *var)
{
    QList<QByteArray> samples;
    var->TakeHistory(samples);
    return samples;
}
} // namespace

// Needed for these list types to serve as columns of a data table and to be fetched by the tests.
Q_DECLARE_METATYPE(QList<VarSpec>)
Q_DECLARE_METATYPE(QList<quint32>)

class tst_RWWorker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void plan_data();
    void plan();
    void eachVariableGetsItsOwnBytes();
    void pointerChains_data();
    void pointerChains();
    void pointerBlockReadsBehindThePointer();
    void rttChannelVariable();
    void rttChannelWriteSendsTheWholeLine();
    void failuresPostOneDisconnectEvent();
    void reservationHeldForSixtyCyclesKeepsTheLink();
    void bitFieldWrite_data();
    void bitFieldWrite();
    void bitFieldWriteRefusedWhenItsBytesCannotBeRead();
    void noWriterSlipsBetweenReadAndWrite();
    void twoWritersOfOneVariableKeepTheirValues();
    void writes_data();
    void writes();
    void singleRead();
    void roundTakesTheTimeItsReadGotTheLink();

private:
    // Counts over the life of the window, which init makes anew for each row. A second call that
    // gives the same number therefore means no further event.
    int FailEvents();

    CSimTarget *m_target = nullptr;
    FakeMainWindow *m_window = nullptr;
};

// Every row starts with its own window and target, so failure counts, transfer logs and posted
// events begin at zero.
void tst_RWWorker::init()
{
    m_window = new FakeMainWindow;
    m_window->Install();
    m_target = new CSimTarget;
    // The region is 64 KiB; a read at an address outside it fails, which the failure counter test
    // uses.
    m_target->AddRegion(kRam, 0x10000);
    m_target->SetBytes(kRam, Pattern(0x1000));
}

void tst_RWWorker::cleanup()
{
    // The arbiter is one instance for the whole process and outlives the row. Without these two
    // calls the stopping flag of a write row or the reservation of the sixty-cycle test would
    // reach the rows after it.
    AccessArbiter::instance().ClearStopping();
    AccessArbiter::instance().ReleaseReservations(0xFFFFFFFF);
    delete m_target;
    delete m_window;
}

int tst_RWWorker::FailEvents()
{
    // The disconnect event is posted, not sent, so the window has it just after the queue is
    // delivered.
    QCoreApplication::sendPostedEvents();
    int n = 0;
    for (const FakeMainWindow::ReceivedEvent &e : m_window->events)
        n += e.type == EVENT_FAIL_DISCONNECT;
    return n;
}

void tst_RWWorker::plan_data()
{
    QTest::addColumn<QList<VarSpec>>("vars");
    QTest::addColumn<QString>("plan");

    const quint32 b = kRam;
    // Variable 1 ends at b + 8 and variable 2 starts at b + 24: a gap of 16, read along with the
    // rest. The block then ends at b + 28, and b + 45 leaves 17, so a new block starts.
    QTest::newRow("gap of 16 joins, 17 splits")
        << QList<VarSpec>{{b, 4}, {b + 4, 4}, {b + 24, 4}, {b + 45, 4}}
        << "M 20000000+28 [0@0 1@4 2@24]; M 2000002d+4 [3@0]";
    // The gap is 8 and would join, but the block would grow to 1008 + 32 = 1040 bytes. The limit
    // of 1024 wins over the gap rule.
    QTest::newRow("merged length would pass 1024")
        << QList<VarSpec>{{b, 1000}, {b + 1008, 32}} << "M 20000000+1000 [0@0]; M 200003f0+32 [1@0]";
    // The limit stops joining; it does not cut a variable into pieces.
    QTest::newRow("a variable of its own may pass 1024") << QList<VarSpec>{{b, 4096}}
                                                         << "M 20000000+4096 [0@0]";
    // Variable 1 lies in bytes that are read anyway and costs nothing. Variable 3 lies far from
    // any block, so it does not appear in the plan.
    QTest::newRow("on demand: handed bytes inside a block, never read alone")
        << QList<VarSpec>{{b, 4}, {b + 4, 4, "d"}, {b + 8, 4}, {b + 100, 4, "d"}}
        << "M 20000000+12 [0@0 1@4 2@8]";
    // The on-demand variable covers b + 8 to b + 16. The block ends at b + 4 when it is looked at
    // and at b + 12 in the end, so its bytes are not all there and it is left out.
    QTest::newRow("on demand does not extend a block")
        << QList<VarSpec>{{b, 4}, {b + 8, 8, "d"}, {b + 8, 4}} << "M 20000000+12 [0@0 2@8]";
    QTest::newRow("union members") << QList<VarSpec>{{b, 4}, {b, 4}} << "M 20000000+4 [0@0 1@0]";
    QTest::newRow("longer union member extends the block")
        << QList<VarSpec>{{b, 2}, {b, 4}} << "M 20000000+4 [0@0 1@0]";
    QTest::newRow("starts inside, ends past: extends")
        << QList<VarSpec>{{b, 8}, {b + 6, 4}} << "M 20000000+10 [0@0 1@6]";
    // 1018 + 8 = 1026 would pass the limit, so the second variable gets a block of its own and the
    // two bytes they share are read twice. The next row ends at exactly 1024 and joins.
    QTest::newRow("extension past 1024 starts a new block")
        << QList<VarSpec>{{b, 1020}, {b + 1018, 8}} << "M 20000000+1020 [0@0]; M 200003fa+8 [1@0]";
    QTest::newRow("extension up to 1024 joins")
        << QList<VarSpec>{{b, 1020}, {b + 1016, 8}} << "M 20000000+1024 [0@0 1@1016]";
    // An RTT variable's address is its channel number, printed here as start 1. The last variable
    // touches the first in memory, yet the reads keep the order of the list, so they stay apart.
    QTest::newRow("RTT variable ends the block and is read alone")
        << QList<VarSpec>{{b, 4}, {1, 64, "r"}, {b + 4, 4}}
        << "M 20000000+4 [0@0]; R 1+64 [1@0]; M 20000004+4 [2@0]";
    // Channel 5 fails the hasChannel test of the plan function. The variable is dropped, but the
    // block before it is still closed.
    QTest::newRow("RTT variable without a channel is not read")
        << QList<VarSpec>{{b, 4}, {5, 64, "r"}, {b + 4, 4}} << "M 20000000+4 [0@0]; M 20000004+4 [2@0]";
    // A pointer block starts at the pointer's own address, so both print 20000100. Offsets 0 and 4
    // follow on directly; offset 12 leaves 4 bytes free, which splits here although a plain block
    // would bridge them.
    QTest::newRow("pointer members in a row")
        << QList<VarSpec>{{b + 0x100, 4, "p", 0}, {b + 0x100, 4, "p", 4}, {b + 0x100, 4, "p", 12}}
        << "P 20000100+8 [0@0 1@4]; P 20000100+4 [2@0]";
    // Both have the address b, but the pointer's data lies wherever its value leads, so it cannot
    // be sliced from the plain bytes.
    QTest::newRow("pointer and plain never share")
        << QList<VarSpec>{{b, 4}, {b, 4, "p", 4}} << "M 20000000+4 [0@0]; P 20000000+4 [1@0]";
    // The block is planned at the resolved address, b + 0x800, not at the variable's own address.
    QTest::newRow("resolved elsewhere: own block, nothing joins")
        << QList<VarSpec>{{b, 4, "e", 0, b + 0x800}, {b + 4, 4}} << "M 20000800+4 [0@0]; M 20000004+4 [1@0]";
    // The list is not sorted. Joining would need the offset -0x10, which an unsigned subtraction
    // would turn into a huge one.
    QTest::newRow("address below the block start is never sliced")
        << QList<VarSpec>{{b + 0x10, 4}, {b, 4}} << "M 20000010+4 [0@0]; M 20000000+4 [1@0]";
    QTest::newRow("empty") << QList<VarSpec>{} << "";
}

void tst_RWWorker::plan()
{
    QFETCH(QList<VarSpec>, vars);
    QFETCH(QString, plan);

    const VarList list = MakeVars(vars);
    // Stands in for the target's channel list: channels 0 and 1 exist.
    const auto hasChannel = [](const VarDef *v) { return v->addr < 2; };
    QCOMPARE(PlanText(RWWorker::PlanReads(Pointers(list), hasChannel)), plan);
}

void tst_RWWorker::eachVariableGetsItsOwnBytes()
{
    const QByteArray memory = Pattern(0x1000);
    // The first four variables share one block of 10 bytes, the third extending it from 4 to 10.
    // The one at 40 is 30 bytes further on and the one at 0x200 further still, hence three reads.
    const VarList vars = MakeVars({{kRam, 2}, {kRam, 4}, {kRam + 2, 8}, {kRam + 4, 2, "d"},
                                   {kRam + 40, 4}, {kRam + 0x200, 1}});
    m_target->ClearLog();
    m_target->Worker()->DoReadList(Pointers(vars));

    QCOMPARE(m_target->Reads().size(), 3);
    // The on-demand variable at kRam + 4 is in this loop too: lying inside a block, it must get
    // its sample like the others.
    for (const auto &var : vars) {
        const QList<QByteArray> samples = History(var.get());
        QCOMPARE(samples.size(), 1);
        QCOMPARE(samples.first(), memory.mid(int(var->addr - kRam), int(var->length)));
    }
}

void tst_RWWorker::pointerChains_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<quint32>>("offsets");
    QTest::addColumn<QList<quint32>>("words"); // address, word pairs set in memory
    QTest::addColumn<int>("debugLib");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("result");
    QTest::addColumn<int>("reads");

    const quint32 a = kRam + 0x100;
    // The pointer at a holds kRam + 0x300; adding 8 gives the result after one read.
    QTest::newRow("one pointer") << "p" << QList<quint32>{8} << QList<quint32>{a, kRam + 0x300}
                                 << 0 << true << kRam + 0x308 << 1;
    // a leads to 0x300, plus 8 is 0x308, where the next pointer 0x400 is read, plus 4 is 0x404.
    // Following the last 0 as well would take a third read and treat the value as a pointer.
    QTest::newRow("two arrows drop the trailing 0")
        << "s->p->v" << QList<quint32>{8, 4, 0}
        << QList<quint32>{a, kRam + 0x300, kRam + 0x308, kRam + 0x400} << 0 << true << kRam + 0x404 << 2;
    // Refused on the number of offsets before anything is read, hence 0 reads.
    QTest::newRow("nine offsets") << "p" << QList<quint32>{0, 0, 0, 0, 0, 0, 0, 0, 0}
                                  << QList<quint32>{} << 0 << false << 0u << 0;
    QTest::newRow("null pointer") << "p" << QList<quint32>{0} << QList<quint32>{a, 0} << 0 << false << 0u << 1;
    // The pointer holds a - 4, and adding 4 leads back to a itself.
    QTest::newRow("points back where it was read") << "p" << QList<quint32>{4}
                                                   << QList<quint32>{a, a - 4} << 0 << false << 0u << 1;
    // a leads to 0x300 and that leads back to a. The second read ends the walk, so earlier
    // addresses count, not just the last one.
    QTest::newRow("returns to an earlier address")
        << "p" << QList<quint32>{0, 0, 0} << QList<quint32>{a, kRam + 0x300, kRam + 0x300, a}
        << 0 << false << 0u << 2;
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits; the sum must be refused, not used as a low
    // address.
    QTest::newRow("overflow") << "p" << QList<quint32>{0x20} << QList<quint32>{a, 0xFFFFFFF0}
                              << 0 << false << 0u << 1;
    // The first step arrives at 1, which names an RTT channel once RTT is in use. The second
    // offset would read there as if it were memory.
    QTest::newRow("pointer to an RTT channel number is not followed")
        << "p" << QList<quint32>{0, 0} << QList<quint32>{a, 1} << 1 << false << 0u << 1;
}

void tst_RWWorker::pointerChains()
{
    QFETCH(QString, name);
    QFETCH(QList<quint32>, offsets);
    QFETCH(QList<quint32>, words);
    QFETCH(int, debugLib);
    QFETCH(bool, ok);
    QFETCH(quint32, result);
    QFETCH(int, reads);

    if (debugLib != 0) {
        // Two up channels, so that number 1 is one that exists.
        m_target->InstallRtt(kRam + 0x2000, kRam + 0x3000, {{QString(), 16}, {QString(), 16}}, {});
        QVERIFY(m_target->findRttControlBlock());
        m_window->debugLibType = debugLib;
    }
    for (int i = 0; i + 1 < words.size(); i += 2)
        m_target->SetU32(words.at(i), words.at(i + 1));
    VarDef var;
    var.name = name;
    var.addr = kRam + 0x100;
    var.length = 4;
    var.SetPtrOffsets(offsets);

    // Clears the transfers of the setup, so that the count below is of the pointer reads alone.
    m_target->ClearLog();
    quint32 addr = 0;
    QCOMPARE(m_target->Worker()->ResolvePtrAddress(&var, addr), ok);
    QCOMPARE(m_target->Reads().size(), reads);
    // The resolved flag must follow the outcome, since the planner uses it to trust effectiveAddr.
    QCOMPARE(var.resolved, ok);
    if (ok) {
        QCOMPARE(addr, result);
        QCOMPARE(var.effectiveAddr, result);
    }

    // A plain variable is its own address, without a read.
    VarDef plain;
    plain.addr = kRam + 0x40;
    m_target->ClearLog();
    QVERIFY(m_target->Worker()->ResolvePtrAddress(&plain, addr));
    QCOMPARE(addr, kRam + 0x40);
    QVERIFY(m_target->Log().isEmpty());
}

void tst_RWWorker::pointerBlockReadsBehindThePointer()
{
    const QByteArray memory = Pattern(0x1000);
    m_target->SetU32(kRam + 0x100, kRam + 0x600);
    // Offsets 8 and 12 follow on from each other, so the two variables form one pointer block of 6
    // bytes behind the pointer's value 0x600, at 0x608 and 0x60C.
    const VarList vars = MakeVars({{kRam + 0x100, 4, "p", 8}, {kRam + 0x100, 2, "p", 12}});
    m_target->Worker()->DoReadList(Pointers(vars));
    QCOMPARE(History(vars[0].get()), QList<QByteArray>{memory.mid(0x608, 4)});
    QCOMPARE(History(vars[1].get()), QList<QByteArray>{memory.mid(0x60C, 2)});
    QCOMPARE(vars[0]->effectiveAddr, kRam + 0x608);

    // With the pointer at zero, a round must leave no sample and count as one failure. New
    // variables are used so that no earlier sample is in their history.
    m_target->SetU32(kRam + 0x100, 0);
    const VarList null = MakeVars({{kRam + 0x100, 4, "p", 8}});
    m_target->Worker()->DoReadList(Pointers(null));
    QVERIFY(History(null[0].get()).isEmpty());
    QCOMPARE(m_target->Worker()->FailureCount(), 1);
}

void tst_RWWorker::rttChannelVariable()
{
    m_target->InstallRtt(kRam + 0x2000, kRam + 0x3000,
                         {{QStringLiteral("Terminal"), 64}, {QStringLiteral("JScope_u4"), 64}}, {});
    QVERIFY(m_target->findRttControlBlock());
    VarDef var;
    // The address text "1" is the channel number, and the length 64 is the most the variable
    // takes.
    QVERIFY(var.Init(QStringLiteral("rtt_channel1"), QStringLiteral("1"), QStringLiteral("64"), QString()));
    QVERIFY(var.isRTT);

    // Without RTT found at connect the channel number is no address to read.
    m_target->ClearLog();
    m_target->Worker()->DoReadList({&var});
    QVERIFY(m_target->Log().isEmpty());

    // This tells the worker that RTT was found at connect; finding the control block on the target
    // was not enough by itself.
    m_window->debugLibType = 1;
    m_target->FeedUp(1, "hello");
    m_target->Worker()->DoReadList({&var});
    // Five bytes are waiting and 64 are allowed: the sample has the five, without padding.
    QCOMPARE(History(&var), QList<QByteArray>{"hello"});
    m_target->Worker()->DoReadList({&var}); // nothing new: no sample, no failure
    QCOMPARE(History(&var).size(), 1);
    QCOMPARE(m_target->Worker()->FailureCount(), 0);
}

void tst_RWWorker::rttChannelWriteSendsTheWholeLine()
{
    // Makes address 0 writable. If channel number 0 were mistaken for an address, the write would
    // succeed and show up in Writes.
    m_target->AddRegion(0, 64);
    m_target->InstallRtt(kRam + 0x2000, kRam + 0x3000, {{QStringLiteral("Terminal"), 64}},
                         {{QStringLiteral("Terminal"), 64}});
    QVERIFY(m_target->findRttControlBlock());
    VarDef var;
    QVERIFY(var.Init(QStringLiteral("rtt_channel0"), QStringLiteral("0"), QStringLiteral("4"), QString()));
    var.SetShowType(QStringLiteral("Ascii"), QStringLiteral("10"));

    // Without RTT found at connect the channel number is no address: nothing is written.
    m_target->ClearLog();
    QVERIFY(!m_target->Worker()->DoWrite(&var, QStringLiteral("reset all")));
    QVERIFY(m_target->Writes().isEmpty());

    // With RTT, the line goes down the channel whole, longer than the variable.
    m_window->debugLibType = 1;
    // The line has 9 characters and the variable 4 bytes, so its length must not cut what is sent.
    QVERIFY(m_target->Worker()->DoWrite(&var, QStringLiteral("reset all")));
    QCOMPARE(m_target->TakeDown(0), QByteArray("reset all"));
    // A channel without a down buffer takes nothing.
    QVERIFY(var.Init(QStringLiteral("rtt_channel1"), QStringLiteral("1"), QStringLiteral("4"), QString()));
    m_target->ClearLog();
    QVERIFY(!m_target->Worker()->DoWrite(&var, QStringLiteral("x")));
    QVERIFY(m_target->Writes().isEmpty());
}

void tst_RWWorker::failuresPostOneDisconnectEvent()
{
    // Lies outside the simulated region, so each round with it fails.
    const VarList bad = MakeVars({{0x30000000, 4}});
    const VarList good = MakeVars({{kRam, 4}});
    RWWorker *worker = m_target->Worker();

    // One short of the fifty failures in a row that post the event.
    for (int i = 0; i < 49; ++i)
        worker->DoReadList(Pointers(bad));
    QCOMPARE(FailEvents(), 0);
    worker->DoReadList(Pointers(good)); // a success starts the count again
    QCOMPARE(worker->FailureCount(), 0);
    for (int i = 0; i < 49; ++i)
        worker->DoReadList(Pointers(bad));
    QCOMPARE(FailEvents(), 0);
    // The fiftieth failure since the success posts the event and sets the counter back to 0.
    worker->DoReadList(Pointers(bad));
    QCOMPARE(FailEvents(), 1);
    QCOMPARE(worker->FailureCount(), 0);
    for (int i = 0; i < 49; ++i)
        worker->DoReadList(Pointers(bad));
    // 49 more failures after the reset stay below the limit, so the total is still the one event
    // from before.
    QCOMPARE(FailEvents(), 1);
}

void tst_RWWorker::reservationHeldForSixtyCyclesKeepsTheLink()
{
    // Holds the link for another owner throughout the test.
    AccessArbiter::instance().Reserve(AccessArbiter::LINK_MASK, QStringLiteral("mcp-call"));
    const VarList vars = MakeVars({{kRam, 4}, {kRam + 8, 4}});
    // Sixty rounds are more than the fifty failures that post a disconnect event. If a round under
    // a reservation counted as failed, the event would come and samples would be lacking.
    for (int i = 0; i < 60; ++i)
        m_target->Worker()->DoReadList(Pointers(vars));
    QCOMPARE(History(vars[0].get()).size(), 60);
    QCOMPARE(m_target->Worker()->FailureCount(), 0);
    QCOMPARE(FailEvents(), 0);
}

void tst_RWWorker::bitFieldWrite_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("bitOffset");
    QTest::addColumn<QByteArray>("after");

    // The mask for three bits at 5 is E0. FF without it is 1F, and 5 moved up by 5 is A0, so the
    // result is BF.
    QTest::newRow("3 bits at 5 into FF") << QByteArray::fromHex("FF") << "5" << 5u << QByteArray::fromHex("BF");
    QTest::newRow("3 bits at 5 into 00") << QByteArray::fromHex("00") << "5" << 5u << QByteArray::fromHex("A0");
    // Bits 6 to 8 are 01C0 of the little-endian word FFFF. Clearing them gives FE3F, stored as 3F
    // FE, so both bytes change.
    QTest::newRow("3 bits at 6 across two bytes")
        << QByteArray::fromHex("FFFF") << "0" << 6u << QByteArray::fromHex("3FFE");
}

void tst_RWWorker::bitFieldWrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, text);
    QFETCH(quint32, bitOffset);
    QFETCH(QByteArray, after);

    const quint32 at = kRam + 0x500;
    m_target->SetBytes(at, before);
    VarDef var;
    MakeBitField(var, at, quint32(before.size()), bitOffset);
    QVERIFY(m_target->WriteVar(&var, text));
    QCOMPARE(m_target->Bytes(at, before.size()), after);
}

// Bits 0 to 4 of the byte belong to others and must be read before they can be written back. If
// that read fails, the write is given up and nothing goes out.
void tst_RWWorker::bitFieldWriteRefusedWhenItsBytesCannotBeRead()
{
    const quint32 at = kRam + 0x500;
    m_target->SetBytes(at, QByteArray::fromHex("FF"));
    m_target->SetReadFault([=](quint32 addr, int) { return addr == at; });
    VarDef var;
    MakeBitField(var, at, 1, 5);
    m_target->ClearLog();
    QVERIFY(!m_target->WriteVar(&var, QStringLiteral("5")));
    QVERIFY(m_target->Writes().isEmpty());
    QCOMPARE(m_target->Bytes(at, 1), QByteArray::fromHex("FF"));
}

void tst_RWWorker::noWriterSlipsBetweenReadAndWrite()
{
    const quint32 at = kRam + 0x500;
    m_target->SetBytes(at, QByteArray::fromHex("FF"));
    VarDef var;
    MakeBitField(var, at, 1, 5);

    CSimReadLatch latch;
    // Stops the field's write inside its read, the moment at which another writer could do harm.
    latch.Arm(*m_target, [=](quint32 addr, int) { return addr == at; });
    m_target->ClearLog();
    std::atomic<bool> fieldWritten{false};
    // The latch is declared before the threads and so outlives them. Each thread is also given the
    // release, since a check that fails returns from the test and would skip the release below.
    JoinedThread field([&] { fieldWritten = m_target->WriteVar(&var, QStringLiteral("5")); },
                       [&latch] { latch.Release(); });
    QVERIFY(latch.WaitHeld(5000));

    std::atomic<bool> otherWritten{false};
    JoinedThread other([&] { otherWritten = m_target->CheckedWrite(at, 1, QByteArray(1, '\0')); },
                       [&latch] { latch.Release(); });
    // The latch is opened once the second writer is known to be queued. Opened earlier, the order
    // of the log would prove nothing.
    QTRY_COMPARE(AccessArbiter::instance().WaiterCount(), 1);
    latch.Release();
    field.Join();
    other.Join();
    QVERIFY(fieldWritten);
    QVERIFY(otherWritten);

    // Read, merged write, then the other writer.
    const QList<CSimTarget::Transfer> log = m_target->Log();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.at(0).op, CSimTarget::OP_READ);
    QCOMPARE(log.at(1).op, CSimTarget::OP_WRITE);
    QCOMPARE(log.at(2).op, CSimTarget::OP_WRITE);
    // The other writer comes second and its zero stands. Had it slipped in after the read, the
    // merged BF would have overwritten it.
    QCOMPARE(m_target->Bytes(at, 1), QByteArray(1, '\0'));
    // The field was merged with the FF it had read, not with the zero written later.
    QCOMPARE(var.raw, QByteArray::fromHex("BF"));
}

// Two threads write one bit field: the first is held in its read, the second queues at the
// gate. Each write must carry its own value; a value staged before the gate would let the
// second writer's bytes go out in the first one's write.
void tst_RWWorker::twoWritersOfOneVariableKeepTheirValues()
{
    const quint32 at = kRam + 0x520;
    m_target->SetBytes(at, QByteArray::fromHex("FF"));
    VarDef var;
    MakeBitField(var, at, 1, 5);
    QList<QByteArray> written;
    // Memory shows just the last value, so the hook keeps the bytes of both writes in order.
    m_target->SetWriteHook([&written](quint32, const QByteArray &data) { written << data; });

    CSimReadLatch latch;
    latch.Arm(*m_target, [=](quint32 addr, int) { return addr == at; });
    std::atomic<bool> first{false};
    JoinedThread one([&] { first = m_target->WriteVar(&var, QStringLiteral("5")); },
                     [&latch] { latch.Release(); });
    QVERIFY(latch.WaitHeld(5000));
    std::atomic<bool> second{false};
    JoinedThread two([&] { second = m_target->WriteVar(&var, QStringLiteral("2")); },
                     [&latch] { latch.Release(); });
    // The second WriteVar must be waiting at the gate while the first holds its read; that is when
    // a shared staged value would be overwritten.
    QTRY_COMPARE(AccessArbiter::instance().WaiterCount(), 1);
    latch.Release();
    one.Join();
    two.Join();
    QVERIFY(first);
    QVERIFY(second);
    // 0xFF with the field set to 5, then that with the field set to 2.
    QCOMPARE(written, (QList<QByteArray>{QByteArray::fromHex("BF"), QByteArray::fromHex("5F")}));
    QCOMPARE(m_target->Bytes(at, 1), QByteArray::fromHex("5F"));
}

void tst_RWWorker::writes_data()
{
    QTest::addColumn<int>("showType");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("pointer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stopping");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("after");

    // 305419896 is 0x12345678, stored low byte first.
    QTest::newRow("unsigned") << int(SHOW_UNSIGNED) << 4 << false << "305419896" << false << true
                              << QByteArray::fromHex("78563412");
    QTest::newRow("through a pointer") << int(SHOW_HEX) << 2 << true << "BEEF" << false << true
                                       << QByteArray::fromHex("EFBE");
    // The four zero bytes clear what is left of a longer old text. The size 6 is given because the
    // array would otherwise end at the first zero.
    QTest::newRow("short text goes out zero-terminated")
        << int(SHOW_ASCII) << 6 << false << "ab" << false << true << QByteArray("ab\0\0\0\0", 6);
    QTest::newRow("text that does not convert") << int(SHOW_UNSIGNED) << 4 << false << "x1" << false
                                                << false << QByteArray();
    // The text "1" would convert as a number, so it is the array display type that is refused.
    QTest::newRow("array") << int(SHOW_ARRAY_U8) << 4 << false << "1" << false << false << QByteArray();
    // A write that is sound in itself must fail once the arbiter is stopping.
    QTest::newRow("arbiter stopping") << int(SHOW_UNSIGNED) << 4 << false << "1" << true << false
                                      << QByteArray();
}

void tst_RWWorker::writes()
{
    QFETCH(int, showType);
    QFETCH(int, length);
    QFETCH(bool, pointer);
    QFETCH(QString, text);
    QFETCH(bool, stopping);
    QFETCH(bool, ok);
    QFETCH(QByteArray, after);

    const quint32 target = kRam + 0x700;
    VarDef var;
    var.name = QStringLiteral("w");
    var.addr = pointer ? kRam + 0x100 : target;
    var.length = quint32(length);
    // As a window shows it: the text is read in that display type.
    var.SetShowType(ShowTypeName(showType), QStringLiteral("100"));
    if (pointer) {
        var.SetPtrOffsets({0x10});
        // The pointer holds 0x10 less than the target address and the offset adds it back, so both
        // kinds of row end at the same bytes.
        m_target->SetU32(kRam + 0x100, target - 0x10);
    }
    if (stopping)
        AccessArbiter::instance().SetStopping();
    m_target->ClearLog();

    QCOMPARE(m_target->WriteVar(&var, text), ok);
    // A refused write must send nothing, not even part of the value.
    if (ok)
        QCOMPARE(m_target->Bytes(target, length), after);
    else
        QVERIFY(m_target->Writes().isEmpty());
}

void tst_RWWorker::singleRead()
{
    const VarList vars = MakeVars({{kRam + 0x20, 4}});
    m_target->Worker()->DoRead(vars[0].get());
    QCOMPARE(History(vars[0].get()), QList<QByteArray>{Pattern(0x1000).mid(0x20, 4)});
    // A null variable must be tolerated; the check is that the call returns.
    m_target->Worker()->DoRead(nullptr);
}

// A round that waits for the link while another transfer holds it takes the time its read got
// the link, not the time it was started: its values are the target's at that moment, and a
// curve on a time axis draws them there.
void tst_RWWorker::roundTakesTheTimeItsReadGotTheLink()
{
    // A different address from the variable's, so the latch catches the other transfer and not the
    // round under test.
    const quint32 held = kRam + 0x800;
    const VarList vars = MakeVars({{kRam + 0x40, 4}});
    QList<QByteArray> samples;
    QList<ReadRound> rounds;
    qint64 freedUs = 0;
    // A poll gives up after POLL_TIMEOUT_MS at the gate: on a loaded machine the link may be
    // given free later than that, and the round is made again.
    for (int attempt = 0; attempt < 5 && samples.isEmpty(); ++attempt) {
        CSimReadLatch latch;
        latch.Arm(*m_target, [=](quint32 addr, int) { return addr == held; });
        JoinedThread other([&] {
            QByteArray out;
            m_target->CheckedRead(held, 4, out);
        }, [&latch] { latch.Release(); });
        QVERIFY(latch.WaitHeld(5000));

        JoinedThread reader([&] { m_target->Worker()->DoReadList(Pointers(vars), quint64(attempt + 1)); });
        QElapsedTimer queued;
        queued.start();
        // The wait yields and does not sleep: the round gives up at the gate after a while, and a
        // long pause here could use up that time.
        while (AccessArbiter::instance().WaiterCount() == 0 && queued.elapsed() < 5000)
            std::this_thread::yield();
        QCOMPARE(AccessArbiter::instance().WaiterCount(), 1);
        // Taken before the release, so the round's stamp cannot be earlier unless it was taken
        // while the round was still queued.
        freedUs = SteadyUs();
        latch.Release();
        reader.Join();
        other.Join();
        // Removes the hook before the latch of this attempt goes out of scope.
        m_target->SetReadHook(nullptr);
        // If the round gave up at the gate, samples stays empty and the loop makes another
        // attempt.
        vars[0]->SwapHistory(samples, &rounds);
    }
    QCOMPARE(samples.size(), 1);
    QCOMPARE(samples.first(), Pattern(0x1000).mid(0x40, 4));
    QVERIFY2(rounds.first().timeUs >= freedUs,
             qPrintable(QStringLiteral("stamped %1 us before the link was free").arg(freedUs - rounds.first().timeUs)));
}

QTEST_MAIN(tst_RWWorker)
#include "tst_rwworker.moc"
