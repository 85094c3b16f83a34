// Memory reads and writes of the packet adaptors, built from transactions of at most 240
// bytes, against the fake agent.
#include "accessarbiter.h"
#include "fakeagenttransport.h"
#include "fakecommulink.h"
#include "fakemainwindow.h"
#include "fakepacketagent.h"
#include "globalparams.h"
#include "loopbackagent.h"
#include "packet.h"
#include "qcustomevent.h"
#include "rwworker.h"
#include "sockettransport.h"
#include "vardef.h"

#include <QTest>

namespace {

const quint32 kBase = 0x20000000;

QByteArray Pattern(int size, int seed = 0)
{
    return FakePacketAgent::Pattern(size, seed);
}

// An agent with a patterned RAM image, reached in-process through a CLinkCommu adaptor.
struct Rig
{
    explicit Rig(int ramSize = 2048) : agent(kBase, ramSize), transport(&agent), link(&transport)
    {
        agent.SetMemory(kBase, Pattern(ramSize));
    }

    QList<int> RequestSizes() const
    {
        QList<int> sizes;
        for (const FakePacketAgent::Request &r : agent.Requests())
            sizes.append(r.size);
        return sizes;
    }
    QList<quint32> RequestAddrs() const
    {
        QList<quint32> addrs;
        for (const FakePacketAgent::Request &r : agent.Requests())
            addrs.append(r.addr);
        return addrs;
    }

    FakePacketAgent agent;
    FakeAgentTransport transport;
    FakeCommuLink link;
};

} // namespace

class tst_LinkCommu : public QObject
{
    Q_OBJECT

private slots:
    void chunkedRead_data();
    void chunkedRead();
    void chunkedWrite_data();
    void chunkedWrite();
    void readOfWrongLengthFails_data();
    void readOfWrongLengthFails();
    void readIntoPointer();
    void writeRefusesMissingBytes();
    void writeU32IsLittleEndian();
    void sequenceSharedAndWrapping();
    void lateReplyDoesNotFailLaterReads();
    void slowLinkIsLearnedFromLateReplies_data();
    void slowLinkIsLearnedFromLateReplies();
    void writeIsAnsweredByWhatTheTargetHolds_data();
    void writeIsAnsweredByWhatTheTargetHolds();
    void slowSerialLinkWritesFullChunks();
    void overLoopbackSocket();
    void budgetsFollowTheLinksPace();
    void reservationKeepsCyclicReadsGoing();
    void cyclicSamplesKeepTheirBytes_data();
    void cyclicSamplesKeepTheirBytes();
};

void tst_LinkCommu::chunkedRead_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QList<int>>("chunks");
    QTest::addColumn<int>("chunkTimeout");

    QTest::newRow("nothing") << 0 << 1000 << QList<int>{} << 0;
    QTest::newRow("4 bytes") << 4 << 1000 << QList<int>{4} << 50;
    QTest::newRow("one full chunk") << 240 << 1000 << QList<int>{240} << 50;
    QTest::newRow("one past a chunk") << 241 << 1000 << QList<int>{240, 1} << 50;
    QTest::newRow("500 bytes") << 500 << 1000 << QList<int>{240, 240, 20} << 50;
    QTest::newRow("short caller time-out") << 300 << 20 << QList<int>{240, 60} << 20;
}

void tst_LinkCommu::chunkedRead()
{
    QFETCH(int, size);
    QFETCH(int, timeout);
    QFETCH(QList<int>, chunks);
    QFETCH(int, chunkTimeout);

    Rig rig;
    QByteArray out("stale");
    QVERIFY(rig.link.ReadMem(kBase + 100, size, out, timeout));
    QCOMPARE(out, Pattern(2048).mid(100, size));
    QCOMPARE(rig.RequestSizes(), chunks);
    QList<quint32> addrs;
    quint32 addr = kBase + 100;
    for (int n : chunks) {
        addrs.append(addr);
        addr += quint32(n);
    }
    QCOMPARE(rig.RequestAddrs(), addrs);
    for (int t : rig.transport.Timeouts())
        QCOMPARE(t, chunkTimeout);
}

void tst_LinkCommu::chunkedWrite_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("chunks");

    QTest::newRow("nothing") << 0 << QList<int>{};
    QTest::newRow("2 bytes") << 2 << QList<int>{2};
    QTest::newRow("481 bytes") << 481 << QList<int>{240, 240, 1};
}

void tst_LinkCommu::chunkedWrite()
{
    QFETCH(int, size);
    QFETCH(QList<int>, chunks);

    Rig rig;
    const QByteArray data = Pattern(size, 77);
    QVERIFY(rig.link.WriteMem(kBase + 1000, size, data));
    QCOMPARE(rig.RequestSizes(), chunks);
    QCOMPARE(rig.agent.Memory(kBase + 1000, size), data);
    for (int t : rig.transport.Timeouts())
        QCOMPARE(t, int(CLinkCommu::WRITE_CHUNK_TIMEOUT_MS));
}

void tst_LinkCommu::readOfWrongLengthFails_data()
{
    QTest::addColumn<int>("ramSize");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("kept"); // bytes of out after the failure

    QTest::newRow("short first chunk") << 2048 << int(FakePacketAgent::FAULT_SHORT_PAYLOAD) << 500 << 0;
    // The agent answers a chunk outside its RAM with no payload.
    QTest::newRow("second chunk empty") << 300 << int(FakePacketAgent::FAULT_NONE) << 500 << 240;
}

void tst_LinkCommu::readOfWrongLengthFails()
{
    QFETCH(int, ramSize);
    QFETCH(int, fault);
    QFETCH(int, size);
    QFETCH(int, kept);

    Rig rig(ramSize);
    rig.agent.InjectFault(FakePacketAgent::Fault(fault));
    QByteArray out;
    QVERIFY(!rig.link.ReadMem(kBase, size, out, 1000));
    QCOMPARE(out, Pattern(ramSize).left(kept));
    QVERIFY(!rig.link.LastError().isEmpty());
}

void tst_LinkCommu::readIntoPointer()
{
    Rig rig(300);
    unsigned char dest[500];
    memset(dest, 0xAA, sizeof dest);
    QVERIFY(rig.link.ReadMem(kBase + 10, 250, dest, 1000));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(dest), 250), Pattern(300).mid(10, 250));
    QCOMPARE(int(dest[250]), 0xAA);

    // A failed read still hands over the chunks that came, never more than asked.
    memset(dest, 0xAA, sizeof dest);
    QVERIFY(!rig.link.ReadMem(kBase, 500, dest, 1000));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(dest), 240), Pattern(300).left(240));
    QCOMPARE(int(dest[240]), 0xAA);
}

void tst_LinkCommu::writeRefusesMissingBytes()
{
    Rig rig;
    QVERIFY(!rig.link.WriteMem(kBase, 8, QByteArray(4, 'x')));
    QVERIFY(!rig.link.WriteMem(kBase, -1, QByteArray()));
    QVERIFY(!rig.link.WriteMem(kBase, 4, static_cast<const unsigned char *>(nullptr)));
    QCOMPARE(rig.agent.RequestCount(), 0);
    QCOMPARE(rig.agent.Memory(kBase, 8), Pattern(2048).left(8));
}

void tst_LinkCommu::writeU32IsLittleEndian()
{
    Rig rig;
    QVERIFY(rig.link.WriteU32(kBase + 16, 0x12345678));
    QCOMPARE(rig.agent.Memory(kBase + 16, 4), QByteArray::fromHex("78563412"));
    QCOMPARE(rig.RequestSizes(), QList<int>{4});
}

void tst_LinkCommu::sequenceSharedAndWrapping()
{
    Rig rig;
    QCOMPARE(int(rig.link.Sequence()), 0);
    QByteArray out;
    for (int i = 0; i < 128; ++i) {
        QVERIFY(rig.link.ReadMem(kBase, 4, out, 1000));
        QVERIFY(rig.link.WriteMem(kBase + 4, 1, QByteArray(1, char(i))));
    }
    const QList<FakePacketAgent::Request> requests = rig.agent.Requests();
    QCOMPARE(requests.size(), 256);
    QCOMPARE(int(requests.first().seq), 1);
    QCOMPARE(int(requests[254].seq), 255);
    QCOMPARE(int(requests.last().seq), 0);
    QVERIFY(rig.link.ReadMem(kBase, 4, out, 1000));
    QCOMPARE(int(rig.agent.Requests().last().seq), 1);
}

void tst_LinkCommu::lateReplyDoesNotFailLaterReads()
{
    Rig rig;
    QByteArray out;
    // The answers miss their 50 ms (and the 100 ms of the second attempt) and arrive during
    // the next exchanges.
    rig.agent.SetReplyDelay(250);
    QVERIFY(!rig.link.ReadMem(kBase, 8, out, 1000));
    rig.agent.SetReplyDelay(0);
    for (int i = 0; i < 5; ++i) {
        QVERIFY2(rig.link.ReadMem(kBase + 64, 8, out, 1000), qPrintable(rig.link.LastError()));
        QCOMPARE(out, Pattern(2048).mid(64, 8));
    }
}

void tst_LinkCommu::slowLinkIsLearnedFromLateReplies_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("size");
    QTest::newRow("200 ms, one word") << 200 << 4;
    QTest::newRow("300 ms, one word") << 300 << 4;
    QTest::newRow("300 ms, a block of five chunks") << 300 << 1024;
}

// An agent that answers every request, 200-300 ms late (a slow line, a busy probe): the first
// reads miss the budgets of a quick link, but their late replies set the link's pace, and from
// then on every read and write gets through at the first attempt. The time is the line's own
// (the fake transport's clock), so the machine's load plays no part.
void tst_LinkCommu::slowLinkIsLearnedFromLateReplies()
{
    QFETCH(int, delayMs);
    QFETCH(int, size);
    Rig rig;
    rig.agent.SetReplyDelay(delayMs);
    QByteArray out;
    int failed = 0;
    for (int i = 0; i < 3; ++i) {
        if (!rig.link.ReadMem(kBase, 4, out, CLinkAdaptor::MEM_TIMEOUT_MS))
            ++failed;
    }
    QVERIFY2(failed < 3, "no late reply taught the link its pace");
    QVERIFY(rig.link.ChunkBudget(CLinkCommu::READ_CHUNK_TIMEOUT_MS, CLinkCommu::ReadWireBytes(4)) > delayMs);

    for (int i = 0; i < 5; ++i) {
        rig.agent.ClearRequests();
        QVERIFY2(rig.link.ReadMem(kBase + 8, size, out, CLinkAdaptor::MEM_TIMEOUT_MS), qPrintable(rig.link.LastError()));
        QCOMPARE(out, Pattern(2048).mid(8, size));
        QCOMPARE(rig.agent.RequestCount(), (size + PacketFrame::MAX_CHUNK - 1) / PacketFrame::MAX_CHUNK);
        const QByteArray data = Pattern(4, 40 + i);
        rig.agent.ClearRequests();
        QVERIFY2(rig.link.WriteMem(kBase + 1500, 4, data), qPrintable(rig.link.LastError()));
        QCOMPARE(rig.agent.Memory(kBase + 1500, 4), data);
        QCOMPARE(rig.agent.RequestCount(), 1);
    }
}

void tst_LinkCommu::writeIsAnsweredByWhatTheTargetHolds_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("landed");
    QTest::addColumn<int>("writesSent"); // -1: not counted

    // The write is carried out and only its answer is lost or spoilt: done, and not sent again.
    QTest::newRow("acknowledgement lost") << int(FakePacketAgent::FAULT_LOST_REPLY) << 1 << 0 << true << 1;
    QTest::newRow("acknowledgement spoilt") << int(FakePacketAgent::FAULT_BAD_CHECKSUM) << 1 << 0 << true << 1;
    QTest::newRow("acknowledgement late") << int(FakePacketAgent::FAULT_NONE) << 0 << 120 << true << -1;
    // The request never reached the target: it goes out again and lands.
    QTest::newRow("request lost once") << int(FakePacketAgent::FAULT_NO_REPLY) << 1 << 0 << true << 2;
    // The target never holds the bytes: a failure, and a true one.
    QTest::newRow("every request lost") << int(FakePacketAgent::FAULT_NO_REPLY) << -1 << 0 << false
                                        << int(CLinkCommu::WRITE_CHUNK_ATTEMPTS);
    QTest::newRow("refused") << int(FakePacketAgent::FAULT_NACK) << 1 << 0 << false << 1;
}

// The outcome of a write is the target's: "failed" only when the target does not hold the
// bytes. A missing or spoilt acknowledgement is not taken for a failure: the late
// acknowledgement, or the bytes read back, tell whether the write landed.
void tst_LinkCommu::writeIsAnsweredByWhatTheTargetHolds()
{
    QFETCH(int, fault);
    QFETCH(int, frames);
    QFETCH(int, delayMs);
    QFETCH(bool, landed);
    QFETCH(int, writesSent);

    Rig rig;
    const QByteArray before = Pattern(2048).mid(600, 8);
    const QByteArray data("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    if (frames != 0)
        rig.agent.InjectFault(FakePacketAgent::Fault(fault), frames);
    rig.agent.SetReplyDelay(delayMs);
    QCOMPARE(rig.link.WriteMem(kBase + 600, data.size(), data), landed);
    rig.agent.ClearFaults();
    QCOMPARE(rig.agent.Memory(kBase + 600, data.size()), landed ? data : before);
    int writes = 0;
    for (const FakePacketAgent::Request &request : rig.agent.Requests())
        writes += request.command == PacketFrame::CMD_WRITE ? 1 : 0;
    if (writesSent >= 0)
        QCOMPARE(writes, writesSent);
    else
        QVERIFY(writes >= 1 && writes <= CLinkCommu::WRITE_CHUNK_ATTEMPTS);
}

void tst_LinkCommu::slowSerialLinkWritesFullChunks()
{
    Rig rig;
    rig.transport.SetBitRate(9600);
    const QByteArray data = Pattern(480, 5);
    QVERIFY2(rig.link.WriteMem(kBase + 512, data.size(), data), qPrintable(rig.link.LastError()));
    QCOMPARE(rig.agent.Memory(kBase + 512, data.size()), data);
    QByteArray out;
    QVERIFY2(rig.link.ReadMem(kBase + 512, data.size(), out, 1000), qPrintable(rig.link.LastError()));
    QCOMPARE(out, data);
}

void tst_LinkCommu::overLoopbackSocket()
{
    LoopbackAgent loop(kBase, 4096);
    QVERIFY(loop.IsReady());
    FakePacketAgent &agent = loop.agent;
    SocketPacketTransport &transport = loop.transport;
    agent.SetMemory(kBase, Pattern(4096, 1));
    // Budgets as for a serial bridge at 115200 baud: a loaded machine may not answer a
    // loopback write within the bare 10 ms.
    transport.SetBitRate(115200);
    FakeCommuLink link(&transport);
    QVERIFY(link.Open());

    QByteArray out;
    QVERIFY2(link.ReadMem(kBase + 3, 1000, out, 1000), qPrintable(link.LastError()));
    QCOMPARE(out, Pattern(4096, 1).mid(3, 1000));
    const QByteArray data = Pattern(700, 2);
    QVERIFY2(link.WriteMem(kBase + 2000, data.size(), data), qPrintable(link.LastError()));
    QCOMPARE(agent.Memory(kBase + 2000, data.size()), data);
}

// An agent that answers after 60 ms (an emulated target on a loaded machine): the first
// attempt misses the fixed 50 ms, the second comes through with the backed-off budget, and
// from then on the budget keeps a margin over the link's pace; once the link is quick again
// the budget shrinks.
void tst_LinkCommu::budgetsFollowTheLinksPace()
{
    LoopbackAgent loop(kBase, 4096);
    QVERIFY(loop.IsReady());
    loop.agent.SetMemory(kBase, Pattern(4096, 3));
    FakeCommuLink link(&loop.transport);
    QVERIFY(link.Open());
    QCOMPARE(link.ChunkBudget(CLinkCommu::READ_CHUNK_TIMEOUT_MS, CLinkCommu::ReadWireBytes(8)), int(CLinkCommu::READ_CHUNK_TIMEOUT_MS));

    // The first attempt misses the 50 ms; the second, with the doubled budget, gets through.
    loop.agent.SetReplyDelay(60);
    QByteArray out;
    QVERIFY2(link.ReadMem(kBase + 16, 8, out, 1000), qPrintable(link.LastError()));
    QCOMPARE(out, Pattern(4096, 3).mid(16, 8));
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(link.ReadMem(kBase + 32, 8, out, 1000), qPrintable(link.LastError()));
        QCOMPARE(out, Pattern(4096, 3).mid(32, 8));
        QVERIFY(link.WriteMem(kBase + 64, 4, QByteArray("abcd")));
    }
    const int slowBudget = link.ChunkBudget(CLinkCommu::READ_CHUNK_TIMEOUT_MS, CLinkCommu::ReadWireBytes(8));
    QVERIFY2(slowBudget >= 200, qPrintable(QString::number(slowBudget)));
    QVERIFY(slowBudget <= CLinkCommu::MAX_PACED_CHUNK_TIMEOUT_MS);
    // The caller's own time-out still bounds a chunk: the reply after 150 ms would fit the
    // paced budget, not the 100 ms the caller gives.
    loop.agent.SetReplyDelay(150);
    QVERIFY(!link.ReadMem(kBase, 8, out, 100));

    loop.agent.SetReplyDelay(0);
    for (int i = 0; i < 200; ++i)
        QVERIFY2(link.ReadMem(kBase + 32, 8, out, 1000), qPrintable(link.LastError()));
    QVERIFY2(link.ChunkBudget(CLinkCommu::READ_CHUNK_TIMEOUT_MS, CLinkCommu::ReadWireBytes(8)) < slowBudget,
             qPrintable(QString::number(link.ChunkBudget(CLinkCommu::READ_CHUNK_TIMEOUT_MS, CLinkCommu::ReadWireBytes(8)))));
}

// An MCP write whose outcome is unknown reserves the link's resources. The cyclic reads of
// the worker must go on meanwhile: refused reads would count as link failures, and past
// RWWorker::FAIL_LIMIT the worker drops the link.
void tst_LinkCommu::reservationKeepsCyclicReadsGoing()
{
    FakeMainWindow window;
    window.Install();
    GlobalParams params;
    Rig rig;
    rig.link.SetParams(&params);
    QVERIFY(rig.link.Open());

    QList<VarDef *> vars;
    for (int i = 0; i < 4; ++i)
        vars.append(new VarDef(QStringLiteral("v%1").arg(i), QString(), kBase + 8 * quint32(i), 4, true));

    AccessArbiter &arbiter = AccessArbiter::instance();
    arbiter.Reserve(AccessArbiter::LINK_MASK, QStringLiteral("{\"id\":1}"));
    const int cycles = 60;
    QVERIFY(cycles > RWWorker::FAIL_LIMIT);
    for (int cycle = 0; cycle < cycles; ++cycle)
        rig.link.ReadList(vars);
    // Writes of the reserved resources stay refused.
    QVERIFY(!rig.link.CheckedWrite(kBase, 4, QByteArray(4, 'w')));
    arbiter.ReleaseReservations(0xF);

    QCoreApplication::sendPostedEvents();
    for (const FakeMainWindow::ReceivedEvent &event : qAsConst(window.events))
        QVERIFY(event.type != EVENT_FAIL_DISCONNECT);
    QCOMPARE(rig.link.Worker()->FailureCount(), 0);
    for (int i = 0; i < vars.size(); ++i) {
        QList<QByteArray> samples;
        vars[i]->TakeHistory(samples);
        QCOMPARE(samples.size(), cycles);
        QCOMPARE(samples.last(), Pattern(2048).mid(8 * i, 4));
    }
    QCOMPARE(rig.agent.Memory(kBase, 4), Pattern(2048).left(4));
    qDeleteAll(vars);
}

void tst_LinkCommu::cyclicSamplesKeepTheirBytes_data()
{
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<QList<int>>("sizes");
    // A variable alone in its block gets the whole block's bytes as its sample.
    QTest::newRow("alone in its block") << QList<int>{0} << QList<int>{4};
    QTest::newRow("largest block, five transactions") << QList<int>{0} << QList<int>{int(RWWorker::MAX_BLOCK)};
    QTest::newRow("neighbours in one block") << QList<int>{0, 4, 8, 100} << QList<int>{4, 4, 2, 8};
    QTest::newRow("two blocks") << QList<int>{0, 1200} << QList<int>{int(RWWorker::MAX_BLOCK), 4};
}

// Each sample of the cyclic reads keeps the bytes it was read with, whatever the reads after it
// take (the blocks are read into one array again and again).
void tst_LinkCommu::cyclicSamplesKeepTheirBytes()
{
    QFETCH(QList<int>, offsets);
    QFETCH(QList<int>, sizes);
    FakeMainWindow window;
    window.Install();
    GlobalParams params;
    Rig rig(4096);
    rig.link.SetParams(&params);
    QVERIFY(rig.link.Open());

    QList<VarDef *> vars;
    for (int i = 0; i < offsets.size(); ++i)
        vars.append(new VarDef(QStringLiteral("v%1").arg(i), QString(), kBase + quint32(offsets.at(i)),
                               quint32(sizes.at(i)), true));
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        rig.agent.SetMemory(kBase, Pattern(4096, round));
        rig.link.ReadList(vars);
    }
    QCOMPARE(rig.link.Worker()->FailureCount(), 0);
    for (int i = 0; i < vars.size(); ++i) {
        QList<QByteArray> samples;
        vars[i]->TakeHistory(samples);
        QCOMPARE(samples.size(), rounds);
        for (int round = 0; round < rounds; ++round)
            QCOMPARE(samples.at(round), Pattern(4096, round).mid(offsets.at(i), sizes.at(i)));
    }
    qDeleteAll(vars);
}

QTEST_MAIN(tst_LinkCommu)
#include "tst_link_commu.moc"
