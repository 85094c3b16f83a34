// One packet transaction against the fake agent: in-process on a simulated clock, and over a
// real loopback TCP connection.
#include "fakeagenthost.h"
#include "fakeagenttransport.h"
#include "fakepacketagent.h"
#include "loopbackagent.h"
#include "packet.h"
#include "packetexchange.h"
#include "sockettransport.h"

#include <QTest>

#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

const quint32 kBase = 0x20000000;

// The seed tells blocks apart. A short pattern has to equal the start of a longer one with the
// same seed: overLoopbackSocket fills 240 bytes and compares the first 8 with Pattern(8, 5).
QByteArray Pattern(int size, int seed = 0)
{
    return FakePacketAgent::Pattern(size, seed);
}

// One request over a device the agent serves, blocking: the reply once the frame is complete.
QByteArray ExchangeOver(QIODevice &device, const QByteArray &request)
{
    device.write(request);
    QByteArray reply;
    // One deadline for the whole reply, however many pieces it arrives in. When it expires, the
    // incomplete bytes are returned and the caller's Decode has to reject them.
    QDeadlineTimer deadline(5000);
    while (!IsFrameComplete(reply) && !deadline.hasExpired()) {
        // Bytes that are already buffered would not wake waitForReadyRead, so it waits only when
        // there are none. The lower limit of 1 ms covers a deadline that runs out in between.
        if (!device.bytesAvailable())
            device.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        reply.append(device.readAll());
    }
    return reply;
}

} // namespace

class tst_PacketExchange : public QObject
{
    Q_OBJECT

private slots:
    void scaledTimeouts_data();
    void scaledTimeouts();
    void readAndWrite();
    void replyDefects_data();
    void replyDefects();
    void lateReplyIsSkipped();
    void slowSerialLinkMovesFullChunks_data();
    void slowSerialLinkMovesFullChunks();
    void transactionSizeOutsideOneFrame();
    void overLoopbackSocket();
    void lateReplyOverLoopbackSocket();
    void agentConnectsToAListeningLink();
    void agentOnSerialPtyPair();
};

void tst_PacketExchange::scaledTimeouts_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<int>("timeout");

    // A bit rate of 0 means no scaling, so the base stays as it is.
    QTest::newRow("fast link keeps the base") << 10 << 249 << 6 << 0 << 10;
    // A negative base is raised to 0 rather than passed on as a wait.
    QTest::newRow("negative base") << -3 << 10 << 9 << 0 << 0;
    // 255 bytes = 2550 bits = 265.6 ms at 9600 baud, twice that for margin.
    QTest::newRow("240-byte write at 9600") << 10 << 249 << 6 << 9600 << 10 + 2 * 266;
    // 10 + 9 bytes at ten bits each are 190 bits, 1.65 ms at 115200 baud. Rounded up to 2 and
    // doubled, that adds 4 ms to the base.
    QTest::newRow("4-byte read at 115200") << 50 << 10 << 9 << 115200 << 50 + 2 * 2;
}

void tst_PacketExchange::scaledTimeouts()
{
    QFETCH(int, base);
    QFETCH(int, request);
    QFETCH(int, reply);
    QFETCH(int, bitRate);
    QFETCH(int, timeout);
    QCOMPARE(CPacketExchange::ScaledTimeoutMs(base, request, reply, bitRate), timeout);
}

void tst_PacketExchange::readAndWrite()
{
    FakePacketAgent agent(kBase, 1024);
    // Placed 16 bytes into the agent's memory, so a read that ignored the offset would return
    // something else.
    agent.SetMemory(kBase + 16, Pattern(32));
    FakeAgentTransport transport(&agent);
    QString error;

    QByteArray payload;
    QVERIFY2(CPacketExchange::Read(transport, 1, kBase + 16, 32, payload, 50, error), qPrintable(error));
    QCOMPARE(payload, Pattern(32));

    // The explicit length makes the array exactly two bytes, without relying on a terminator.
    QVERIFY2(CPacketExchange::Write(transport, 2, kBase + 100, QByteArray("\x34\x12", 2), 10, error),
             qPrintable(error));
    QCOMPARE(agent.Memory(kBase + 100, 2), QByteArray("\x34\x12", 2));

    // The agent's own record shows what went over the wire: the caller's sequence numbers, command
    // 1 for the read and 2 for the write.
    const QList<FakePacketAgent::Request> requests = agent.Requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(int(requests[0].seq), 1);
    QCOMPARE(int(requests[0].command), 1);
    QCOMPARE(requests[0].size, 32);
    QCOMPARE(int(requests[1].seq), 2);
    QCOMPARE(int(requests[1].command), 2);
    QCOMPARE(requests[1].addr, kBase + 100);
}

void tst_PacketExchange::replyDefects_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("readOk");
    QTest::addColumn<bool>("writeOk");

    QTest::newRow("none") << int(FakePacketAgent::FAULT_NONE) << true << true;
    QTest::newRow("no reply") << int(FakePacketAgent::FAULT_NO_REPLY) << false << false;
    QTest::newRow("short frame") << int(FakePacketAgent::FAULT_SHORT_FRAME) << false << false;
    // A write's reply brings no data back, so this defect hurts the read alone. With the nack
    // below it is the write alone that fails.
    QTest::newRow("short payload") << int(FakePacketAgent::FAULT_SHORT_PAYLOAD) << false << true;
    // The reply is not taken for the request, and no matching one follows, so the exchange fails.
    // In the stale row the right reply comes after the wrong one and both directions succeed.
    QTest::newRow("wrong sequence") << int(FakePacketAgent::FAULT_WRONG_SEQUENCE) << false << false;
    QTest::newRow("bad checksum") << int(FakePacketAgent::FAULT_BAD_CHECKSUM) << false << false;
    QTest::newRow("nack") << int(FakePacketAgent::FAULT_NACK) << true << false;
    QTest::newRow("stale reply first") << int(FakePacketAgent::FAULT_STALE_FIRST) << true << true;
}

void tst_PacketExchange::replyDefects()
{
    QFETCH(int, fault);
    QFETCH(bool, readOk);
    QFETCH(bool, writeOk);

    FakePacketAgent agent(kBase, 256);
    agent.SetMemory(kBase, Pattern(8, 3));
    FakeAgentTransport transport(&agent);
    QString error;

    agent.InjectFault(FakePacketAgent::Fault(fault));
    QByteArray payload;
    QCOMPARE(CPacketExchange::Read(transport, 7, kBase, 8, payload, 50, error), readOk);
    if (readOk)
        QCOMPARE(payload, Pattern(8, 3));
    else
        QVERIFY(!error.isEmpty());

    // Injected a second time because the read has used up the first one.
    agent.InjectFault(FakePacketAgent::Fault(fault));
    QCOMPARE(CPacketExchange::Write(transport, 8, kBase + 8, QByteArray("\xAB\xCD", 2), 10, error),
             writeOk);
    // A failed write does not mean unchanged memory. With a short frame, wrong sequence or bad
    // checksum the agent has carried out the request and just the reply is damaged. Without a
    // reply or with a nack the memory stays as it was.
    QCOMPARE(agent.Memory(kBase + 8, 2) == QByteArray("\xAB\xCD", 2),
             writeOk || fault == FakePacketAgent::FAULT_SHORT_FRAME
                 || fault == FakePacketAgent::FAULT_WRONG_SEQUENCE
                 || fault == FakePacketAgent::FAULT_BAD_CHECKSUM);

    // The fault covered one frame: the next exchange is clean.
    QVERIFY2(CPacketExchange::Read(transport, 9, kBase, 8, payload, 50, error), qPrintable(error));
    QCOMPARE(payload, Pattern(8, 3));
}

// A reply that comes after its exchange gave up must not be taken for the next request's
// reply, nor make every later exchange fail.
void tst_PacketExchange::lateReplyIsSkipped()
{
    FakePacketAgent agent(kBase, 256);
    // Different patterns in the two blocks, so the late reply with the first block cannot pass for
    // an answer about the second.
    agent.SetMemory(kBase, Pattern(16, 1));
    agent.SetMemory(kBase + 16, Pattern(16, 2));
    FakeAgentTransport transport(&agent);
    QString error;
    QByteArray payload;

    // 80 ms against a timeout of 50 ms: the exchange gives up while its reply is still on the way.
    agent.SetReplyDelay(80);
    QVERIFY(!CPacketExchange::Read(transport, 1, kBase, 16, payload, 50, error));
    agent.SetReplyDelay(0);

    // Four reads, not one: had the late reply shifted the stream by a frame, the later reads would
    // fail as well.
    for (quint8 seq = 2; seq < 6; ++seq) {
        QVERIFY2(CPacketExchange::Read(transport, seq, kBase + 16, 16, payload, 50, error),
                 qPrintable(error));
        QCOMPARE(payload, Pattern(16, 2));
    }
}

void tst_PacketExchange::slowSerialLinkMovesFullChunks_data()
{
    QTest::addColumn<int>("bitRate");
    QTest::newRow("9600") << 9600;
    QTest::newRow("115200") << 115200;
}

void tst_PacketExchange::slowSerialLinkMovesFullChunks()
{
    QFETCH(int, bitRate);

    FakePacketAgent agent(kBase, 1024);
    agent.SetMemory(kBase, Pattern(240, 9));
    FakeAgentTransport transport(&agent);
    transport.SetBitRate(bitRate);
    QString error;

    // At 9600 baud the 255 bytes of this exchange take about 266 ms, so it can succeed only if the
    // base of 10 ms is scaled with the size.
    QVERIFY2(CPacketExchange::Write(transport, 1, kBase + 512, Pattern(240, 4), 10, error),
             qPrintable(error));
    QCOMPARE(agent.Memory(kBase + 512, 240), Pattern(240, 4));
    QByteArray payload;
    QVERIFY2(CPacketExchange::Read(transport, 2, kBase, 240, payload, 50, error), qPrintable(error));
    QCOMPARE(payload, Pattern(240, 9));

    // The agent answering late still fails within the scaled budget.
    agent.SetReplyDelay(transport.Timeouts().constFirst() + 1);
    // The delay set above is one millisecond more than the timeout recorded for the first write.
    // This write has the same size and base, so the same limit applies and the reply misses it.
    QVERIFY(!CPacketExchange::Write(transport, 3, kBase + 512, Pattern(240, 5), 10, error));
}

void tst_PacketExchange::transactionSizeOutsideOneFrame()
{
    FakePacketAgent agent(kBase, 1024);
    FakeAgentTransport transport(&agent);
    QString error;
    QByteArray payload;
    // 0 and 241 lie just outside what a read may ask for; the 240 bytes used in other tests are
    // accepted.
    QVERIFY(!CPacketExchange::Read(transport, 1, kBase, 0, payload, 50, error));
    QVERIFY(!CPacketExchange::Read(transport, 1, kBase, 241, payload, 50, error));
    QVERIFY(!CPacketExchange::Write(transport, 1, kBase, QByteArray(), 10, error));
    QVERIFY(!CPacketExchange::Write(transport, 1, kBase, QByteArray(247, 'x'), 10, error));
    // The sizes are refused before a frame is sent, so the agent has seen no request.
    QCOMPARE(agent.RequestCount(), 0);
}

void tst_PacketExchange::overLoopbackSocket()
{
    LoopbackAgent loop(kBase, 4096);
    QVERIFY(loop.IsReady());
    FakePacketAgent &agent = loop.agent;
    SocketPacketTransport &transport = loop.transport;
    agent.SetMemory(kBase, Pattern(240, 5));
    QString error;
    QByteArray payload;

    // This runs in real time, unlike the simulated clock above, so the timeouts are generous where
    // success is expected.
    QVERIFY2(CPacketExchange::Read(transport, 1, kBase, 240, payload, 2000, error), qPrintable(error));
    QCOMPARE(payload, Pattern(240, 5));
    QVERIFY2(CPacketExchange::Write(transport, 2, kBase + 1000, Pattern(240, 6), 2000, error),
             qPrintable(error));
    QCOMPARE(agent.Memory(kBase + 1000, 240), Pattern(240, 6));

    agent.InjectFault(FakePacketAgent::FAULT_STALE_FIRST);
    QVERIFY2(CPacketExchange::Read(transport, 3, kBase, 8, payload, 2000, error), qPrintable(error));
    QCOMPARE(payload, Pattern(8, 5));

    agent.InjectFault(FakePacketAgent::FAULT_BAD_CHECKSUM);
    QVERIFY(!CPacketExchange::Read(transport, 4, kBase, 8, payload, 2000, error));
    agent.InjectFault(FakePacketAgent::FAULT_SHORT_FRAME);
    // The rest of the frame does not arrive, so the whole timeout is spent; 100 ms keeps that
    // short.
    QVERIFY(!CPacketExchange::Read(transport, 5, kBase, 8, payload, 100, error));
    // The remains of the cut frame must not spoil the exchange that follows on the same
    // connection.
    QVERIFY2(CPacketExchange::Read(transport, 6, kBase, 8, payload, 2000, error), qPrintable(error));

    loop.host.DropPeers();
    // The peers disappear with some delay, so the count is polled before the last read is tried on
    // the dead connection.
    QTRY_COMPARE(loop.host.PeerCount(), 0);
    QVERIFY(!CPacketExchange::Read(transport, 7, kBase, 8, payload, 200, error));
}

void tst_PacketExchange::lateReplyOverLoopbackSocket()
{
    LoopbackAgent loop(kBase, 256);
    QVERIFY(loop.IsReady());
    FakePacketAgent &agent = loop.agent;
    SocketPacketTransport &transport = loop.transport;
    agent.SetMemory(kBase, Pattern(16, 8));
    QString error;
    QByteArray payload;

    // The reply to request 1 lands during (or just before) exchange 2, whichever comes first.
    agent.SetReplyDelay(150);
    // Gives up after 20 ms, while the agent holds the reply back for 150 ms.
    QVERIFY(!CPacketExchange::Read(transport, 1, kBase, 4, payload, 20, error));
    // Longer than the roughly 130 ms left for the first reply, so the late frame normally arrives
    // before the right one and has to be skipped.
    agent.SetReplyDelay(200);
    QVERIFY2(CPacketExchange::Read(transport, 2, kBase + 4, 4, payload, 3000, error), qPrintable(error));
    // Bytes 4 to 7 of the pattern, while the late reply carries bytes 0 to 3, so a mix-up would be
    // visible.
    QCOMPARE(payload, Pattern(16, 8).mid(4, 4));
    agent.SetReplyDelay(0);
    QVERIFY2(CPacketExchange::Read(transport, 3, kBase + 8, 4, payload, 2000, error), qPrintable(error));
    QCOMPARE(payload, Pattern(16, 8).mid(8, 4));
}

// The agent as the device that dials in to the TCP-server link.
void tst_PacketExchange::agentConnectsToAListeningLink()
{
    FakePacketAgent agent(kBase, 64);
    agent.SetMemory(kBase, Pattern(8, 4));
    QTcpServer server;
    // No port is given, so the system picks a free one and the agent is told which.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    FakeAgentHost host(&agent);
    QVERIFY(host.ConnectTo(QStringLiteral("127.0.0.1"), server.serverPort()));
    QVERIFY(server.waitForNewConnection(5000));
    // The socket belongs to the server, so it must not be used after the server is gone.
    QTcpSocket *device = server.nextPendingConnection();
    QVERIFY(device);

    ReadReqPacket req;
    req.Set(kBase, 8);
    QByteArray payload;
    // Encode and Decode get the same sequence number, 3, as a reply has to match its request.
    QVERIFY(ReadRespPacket().Decode(3, ExchangeOver(*device, req.Encode(3)), payload));
    QCOMPARE(payload, Pattern(8, 4));
    QCOMPARE(host.PeerCount(), 1);
}

// The agent behind one end of a pty pair, the way serial-link tests reach it.
void tst_PacketExchange::agentOnSerialPtyPair()
{
    QProcess socat;
    // socat reports the names of the ptys on standard error, so that stream is kept apart from the
    // output.
    socat.setProcessChannelMode(QProcess::SeparateChannels);
    socat.start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                          QStringLiteral("pty,raw,echo=0"),
                                          QStringLiteral("pty,raw,echo=0")});
    if (!socat.waitForStarted(5000))
        QSKIP("socat is not available");
    QStringList ptys;
    const QRegularExpression ptyLine(QStringLiteral("PTY is (\\S+)"));
    QDeadlineTimer deadline(5000);
    QByteArray log;
    while (ptys.size() < 2 && !deadline.hasExpired()) {
        // The wait watches standard output, the default read channel, so its result is ignored and
        // standard error is read on each pass.
        socat.waitForReadyRead(100);
        log.append(socat.readAllStandardError());
        // The whole log is searched again each time, since a line may arrive in pieces. Without
        // the clear, names found earlier would be listed twice.
        ptys.clear();
        auto it = ptyLine.globalMatch(QString::fromLocal8Bit(log));
        while (it.hasNext())
            ptys.append(it.next().captured(1));
    }
    QCOMPARE(ptys.size(), 2);

    FakePacketAgent agent(kBase, 64);
    agent.SetMemory(kBase, Pattern(16, 6));
    {
        // The inner block closes the agent's end and the port before socat, which joins the two,
        // is stopped.
        FakeAgentHost host(&agent);
        QVERIFY(host.OpenSerial(ptys[0], 115200));
        QSerialPort port(ptys[1]);
        port.setBaudRate(115200);
        QVERIFY(port.open(QIODevice::ReadWrite));

        WriteReqPacket write;
        write.Set(kBase + 8, 2, QByteArray("\x34\x12", 2));
        QVERIFY(WriteRespPacket().Decode(1, ExchangeOver(port, write.Encode(1))));
        QCOMPARE(agent.Memory(kBase + 8, 2), QByteArray("\x34\x12", 2));
        ReadReqPacket read;
        read.Set(kBase, 4);
        QByteArray payload;
        QVERIFY(ReadRespPacket().Decode(2, ExchangeOver(port, read.Encode(2)), payload));
        QCOMPARE(payload, Pattern(16, 6).left(4));
    }
    socat.terminate();
    // If socat does not end within 3 seconds it is killed, so the test leaves no process behind.
    if (!socat.waitForFinished(3000)) {
        socat.kill();
        socat.waitForFinished(3000);
    }
}

// No GUI application is created: sockets, serial ports and processes need just the core event
// loop.
QTEST_GUILESS_MAIN(tst_PacketExchange)
#include "tst_packet_exchange.moc"
