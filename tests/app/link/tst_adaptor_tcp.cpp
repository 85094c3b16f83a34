// The TCP client and TCP server links against the simulated target started as a process, and
// against the in-process fake agent for late and slow replies.
#include "apppaths.h"
#include "fakeagenthost.h"
#include "fakepacketagent.h"
#include "globalparams.h"
#include "linktcpc.h"
#include "linktcps.h"
#include "pubactions.h"
#include "simtargetrunner.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <future>
#include <memory>

namespace {

enum Kind { Client, Server };

const QString kLocalHost = QStringLiteral("127.0.0.1");
const quint32 kAgentBase = 0x20000000;

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

quint32 Le32(const QByteArray &bytes)
{
    return bytes.size() >= 4 ? qFromLittleEndian<quint32>(bytes.constData()) : 0;
}

// A TCP link of either kind, opened towards the simulated target process.
struct SimRig
{
    bool Open(Kind kind, const QStringList &extra, QString &error)
    {
        if (kind == Client) {
            if (!target.Start(QStringList{QStringLiteral("--listen"), QStringLiteral("0")} + extra, error))
                return false;
            params.remoteIP = kLocalHost;
            params.remotePort = QString::number(target.Port());
            link = std::make_unique<CLinkTcpC>();
        } else {
            const quint16 port = FreePort();
            params.localPort = QString::number(port);
            // The target keeps dialling until the link listens.
            if (!target.Start(QStringList{QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(port)} + extra, error))
                return false;
            link = std::make_unique<CLinkTcpS>();
        }
        link->SetParams(&params);
        if (!link->Open()) {
            error = QStringLiteral("the link did not open: ") + target.Output();
            return false;
        }
        return true;
    }

    quint32 Addr(const char *name) const { return target.Address(QLatin1String(name)); }

    GlobalParams params;
    CSimTargetRunner target;
    std::unique_ptr<CLinkCommu> link;
};

// A TCP link of either kind opened towards the in-process fake agent.
struct AgentRig
{
    AgentRig() : agent(kAgentBase, 1024), host(&agent)
    {
        agent.SetMemory(kAgentBase, FakePacketAgent::Pattern(1024));
    }

    bool Open(Kind kind)
    {
        if (kind == Client) {
            const quint16 port = host.Listen();
            params.remoteIP = kLocalHost;
            params.remotePort = QString::number(port);
            link = std::make_unique<CLinkTcpC>();
            link->SetParams(&params);
            return port != 0 && link->Open();
        }
        const quint16 port = FreePort();
        params.localPort = QString::number(port);
        link = std::make_unique<CLinkTcpS>();
        link->SetParams(&params);
        CLinkCommu *server = link.get();
        auto opened = std::async(std::launch::async, [server] { return server->Open(); });
        // The agent dials once the link listens.
        QElapsedTimer timer;
        timer.start();
        while (!host.ConnectTo(kLocalHost, port, 500) && timer.elapsed() < 4000) {
        }
        return opened.get();
    }

    FakePacketAgent agent;
    FakeAgentHost host;
    GlobalParams params;
    std::unique_ptr<CLinkCommu> link;
};

void AddKinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("TCP client") << int(Client);
    QTest::newRow("TCP server") << int(Server);
}

} // namespace

class tst_AdaptorTcp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void readsVariablesThatMove_data() { AddKinds(); }
    void readsVariablesThatMove();
    void writesReachTheTarget_data() { AddKinds(); }
    void writesReachTheTarget();
    void rttThroughTheAgent_data() { AddKinds(); }
    void rttThroughTheAgent();
    void peerGoneMidExchangeFailsAtOnce_data() { AddKinds(); }
    void peerGoneMidExchangeFailsAtOnce();
    void lateRepliesAreSkipped_data() { AddKinds(); }
    void lateRepliesAreSkipped();
    void strayBytesOnTheWireAreSkipped_data();
    void strayBytesOnTheWireAreSkipped();
    void slowWriteAcknowledgementIsWaitedFor_data() { AddKinds(); }
    void slowWriteAcknowledgementIsWaitedFor();

    void clientOpenFails_data();
    void clientOpenFails();
    void serverPeerSetting();
    void serverRefusedSettingLeavesNothingListening();
    void descriptions();

private:
    QTemporaryDir m_dir;
};

void tst_AdaptorTcp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    SetIniFile(m_dir.filePath(QStringLiteral("orvane.ini")));
}

void tst_AdaptorTcp::cleanup()
{
    CPubActions().DeleteItem(QLatin1String(CLinkTcpS::PEER_GROUP), QLatin1String(CLinkTcpS::PEER_KEY), GetIniFile());
    CNetListen().CloseServer();
}

void tst_AdaptorTcp::readsVariablesThatMove()
{
    QFETCH(int, kind);
    SimRig rig;
    QString error;
    QVERIFY2(rig.Open(Kind(kind), {}, error), qPrintable(error));
    QVERIFY(rig.link->IsOpen());

    QByteArray first;
    QVERIFY(rig.link->ReadMem(rig.Addr("g_counter"), 4, first, 1000));
    QCOMPARE(first.size(), 4);
    QByteArray later;
    QTRY_VERIFY(rig.link->ReadMem(rig.Addr("g_counter"), 4, later, 1000) && Le32(later) > Le32(first));

    // The drive ramps towards its set point of 1000.
    QByteArray motor;
    QVERIFY(rig.link->ReadMem(rig.Addr("g_motor"), 16, motor, 1000));
    QCOMPARE(motor.size(), 16);
    QVERIFY(qFromLittleEndian<qint16>(motor.constData()) > 0);

    // An address the target does not have fails the read.
    QByteArray none;
    QVERIFY(!rig.link->ReadMem(0x10000000, 4, none, 1000));
}

void tst_AdaptorTcp::writesReachTheTarget()
{
    QFETCH(int, kind);
    SimRig rig;
    QString error;
    QVERIFY2(rig.Open(Kind(kind), {}, error), qPrintable(error));

    const quint32 setpoint = rig.Addr("g_setpoint");
    QVERIFY(rig.link->WriteU32(setpoint, quint32(-250)));
    QByteArray back;
    QVERIFY(rig.link->ReadMem(setpoint, 4, back, 1000));
    QCOMPARE(qint32(Le32(back)), -250);
    // The firmware follows the new set point.
    QTRY_VERIFY(rig.link->ReadMem(rig.Addr("g_motor.speed"), 2, back, 1000)
                && qFromLittleEndian<qint16>(back.constData()) < 0);

    // More than two chunks of 240 bytes each way.
    const QByteArray block = FakePacketAgent::Pattern(500, 3);
    QVERIFY(rig.link->WriteMem(rig.Addr("g_scratch"), block.size(), block));
    QVERIFY(rig.link->ReadMem(rig.Addr("g_scratch"), block.size(), back, 1000));
    QCOMPARE(back, block);

    QVERIFY(!rig.link->WriteMem(0x10000000, 4, Le32Bytes(1)));
}

void tst_AdaptorTcp::rttThroughTheAgent()
{
    QFETCH(int, kind);
    SimRig rig;
    QString error;
    QVERIFY2(rig.Open(Kind(kind), {}, error), qPrintable(error));

    // Without debug information the search scans RAM from rttAddr.
    QVERIFY(rig.link->findRttControlBlock());
    QCOMPARE(rig.link->RttControlBlockAddr(), rig.Addr("_SEGGER_RTT"));
    QCOMPARE(rig.link->UpChannelName(0), QStringLiteral("Terminal"));

    QByteArray text;
    const auto readMore = [&] {
        QByteArray chunk;
        if (rig.link->RTTRead(0, chunk))
            text += chunk;
        return text;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readMore().contains("uptime 1 s"), 5000);
    QVERIFY(rig.link->RTTWrite(0, "ping\n"));
    QTRY_VERIFY(readMore().contains("echo: ping\n"));
}

void tst_AdaptorTcp::peerGoneMidExchangeFailsAtOnce()
{
    QFETCH(int, kind);
    SimRig rig;
    QString error;
    QVERIFY2(rig.Open(Kind(kind), {QStringLiteral("--hangup-after"), QStringLiteral("1")}, error),
             qPrintable(error));
    QByteArray out;
    QVERIFY(rig.link->ReadTransact(rig.Addr("g_counter"), 4, out, 1000));

    // The target drops the connection instead of answering.
    if (kind == Client)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TCP client link lost: .*closed the connection")));
    QElapsedTimer timer;
    timer.start();
    // A time-out far longer than any busy machine holds an exchange up.
    constexpr int kLongReadMs = 60000;
    QVERIFY(!rig.link->ReadTransact(rig.Addr("g_counter"), 4, out, kLongReadMs));
    QVERIFY2(timer.elapsed() < kLongReadMs / 2, "the exchange ends with the connection, not at its time-out");
    QVERIFY(!rig.link->LastError().isEmpty());
    QVERIFY(!rig.link->WriteU32(rig.Addr("g_setpoint"), 5));
}

void tst_AdaptorTcp::lateRepliesAreSkipped()
{
    QFETCH(int, kind);
    AgentRig rig;
    QVERIFY(rig.Open(Kind(kind)));
    const QByteArray image = FakePacketAgent::Pattern(1024);

    // A stale reply of an earlier request comes first: the link waits for its own.
    rig.agent.InjectFault(FakePacketAgent::FAULT_STALE_FIRST);
    QByteArray out;
    QVERIFY(rig.link->ReadTransact(kAgentBase + 16, 8, out, 500));
    QCOMPARE(out, image.mid(16, 8));

    // A reply that misses its exchange arrives during the next one and is passed over.
    rig.agent.SetReplyDelay(150);
    QVERIFY(!rig.link->ReadTransact(kAgentBase, 4, out, 30));
    QVERIFY(rig.link->ReadTransact(kAgentBase + 100, 4, out, 1000));
    QCOMPARE(out, image.mid(100, 4));
    rig.agent.SetReplyDelay(0);

    // A request the agent swallows fails on its own; the next one is answered.
    rig.agent.InjectFault(FakePacketAgent::FAULT_NO_REPLY);
    QVERIFY(!rig.link->ReadTransact(kAgentBase, 4, out, 30));
    QVERIFY(rig.link->ReadMem(kAgentBase + 200, 300, out, 1000));
    QCOMPARE(out, image.mid(200, 300));
}

void tst_AdaptorTcp::strayBytesOnTheWireAreSkipped_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("fault");
    const QList<QPair<const char *, FakePacketAgent::Fault>> strays{
        {"late reply", FakePacketAgent::FAULT_TRAIL_LATE_REPLY},
        {"first bytes of a reply", FakePacketAgent::FAULT_TRAIL_HEAD},
        {"noise with start bytes", FakePacketAgent::FAULT_TRAIL_NOISE}};
    for (const Kind kind : {Client, Server}) {
        for (const auto &stray : strays)
            QTest::addRow("%s, %s", kind == Client ? "TCP client" : "TCP server", stray.first)
                << int(kind) << int(stray.second);
    }
}

// Bytes that answer no request and reach the link between two exchanges are passed over: the
// next request gets its own reply, never those bytes, and no exchange waits to its time-out.
void tst_AdaptorTcp::strayBytesOnTheWireAreSkipped()
{
    QFETCH(int, kind);
    QFETCH(int, fault);
    AgentRig rig;
    QVERIFY(rig.Open(Kind(kind)));
    const QByteArray image = FakePacketAgent::Pattern(1024);
    QByteArray out;
    for (int i = 0; i < 3; ++i) {
        rig.agent.InjectFault(FakePacketAgent::Fault(fault));
        QVERIFY(rig.link->ReadTransact(kAgentBase + 8 * i, 8, out, 1000));
        QCOMPARE(out, image.mid(8 * i, 8));
        // The stray bytes come after the reply and lie on the wire when the next request goes.
        QTest::qWait(FakePacketAgent::kTrailingDelayMs + 200);
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(rig.link->ReadTransact(kAgentBase + 100 + 8 * i, 8, out, 5000), qPrintable(rig.link->LastError()));
        QCOMPARE(out, image.mid(100 + 8 * i, 8));
        QVERIFY2(timer.elapsed() < 2500, "the reply was found, not waited for to the time-out");
    }
    QVERIFY(rig.link->ReadMem(kAgentBase + 200, 300, out, 1000));
    QCOMPARE(out, image.mid(200, 300));
}

void tst_AdaptorTcp::slowWriteAcknowledgementIsWaitedFor()
{
    QFETCH(int, kind);
    AgentRig rig;
    QVERIFY(rig.Open(Kind(kind)));
    // As an agent behind a slow serial leg: a full chunk is acknowledged later than the 10 ms
    // a write chunk gets on links that know their bit rate. Every try of a link that gave up
    // after those 10 ms would end before its acknowledgement, and the write would fail. (A busy
    // machine can still hold a reply past the TCP links' longer wait, and a try is repeated;
    // the write succeeds all the same.)
    rig.agent.SetReplyDelay(15);
    const QByteArray block = FakePacketAgent::Pattern(240, 9);
    QVERIFY(rig.link->WriteMem(kAgentBase + 64, block.size(), block));
    QCOMPARE(rig.agent.Memory(kAgentBase + 64, 240), block);
}

void tst_AdaptorTcp::clientOpenFails_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");

    QTest::newRow("nothing listens") << kLocalHost << QString::number(FreePort());
    QTest::newRow("port not a number") << kLocalHost << QStringLiteral("50x");
    QTest::newRow("port 0") << kLocalHost << QStringLiteral("0");
    QTest::newRow("no address") << QString() << QStringLiteral("5000");
}

void tst_AdaptorTcp::clientOpenFails()
{
    QFETCH(QString, address);
    QFETCH(QString, port);
    GlobalParams params;
    params.remoteIP = address;
    params.remotePort = port;
    CLinkTcpC link;
    // Without params the link has nothing to open.
    QVERIFY(!link.Open());
    link.SetParams(&params);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!link.Open());
    QVERIFY(!link.IsOpen());
    QVERIFY(timer.elapsed() < 3000);
    QByteArray out;
    QVERIFY(!link.ReadMem(kAgentBase, 4, out, 50));
}

void tst_AdaptorTcp::serverPeerSetting()
{
    CPubActions().WriteString(QLatin1String(CLinkTcpS::PEER_GROUP), QLatin1String(CLinkTcpS::PEER_KEY),
                              kLocalHost, GetIniFile());
    SimRig rig;
    QString error;
    QVERIFY2(rig.Open(Server, {}, error), qPrintable(error));
    QCOMPARE(CNetListen::AllowedPeer(), kLocalHost);
    QByteArray out;
    QVERIFY(rig.link->ReadMem(rig.Addr("g_counter"), 4, out, 1000));
}

void tst_AdaptorTcp::serverRefusedSettingLeavesNothingListening()
{
    const quint16 port = FreePort();
    GlobalParams params;
    params.localPort = QString::number(port);
    CLinkTcpS link;
    link.SetParams(&params);
    CPubActions().WriteString(QLatin1String(CLinkTcpS::PEER_GROUP), QLatin1String(CLinkTcpS::PEER_KEY),
                              QStringLiteral("not-an-address"), GetIniFile());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!link.Open());
    QVERIFY(timer.elapsed() < 3000);
    QVERIFY(!link.IsOpen());

    QTcpSocket socket;
    socket.connectToHost(kLocalHost, port);
    QVERIFY(!socket.waitForConnected(1000));
}

void tst_AdaptorTcp::descriptions()
{
    GlobalParams params;
    params.remoteIP = QStringLiteral("192.168.1.7");
    params.remotePort = QStringLiteral("5000");
    params.localPort = QStringLiteral("6000");
    CLinkTcpC client;
    client.SetParams(&params);
    CLinkTcpS server;
    server.SetParams(&params);
    QCOMPARE(client.Description(), QStringLiteral("TCP客户端[192.168.1.7:5000] 未连接"));
    // An empty local address listens on loopback, and says so.
    QCOMPARE(server.Description(), QStringLiteral("TCP服务端[127.0.0.1:6000] 未连接"));
    QVERIFY(!client.ResetTarget());
    QVERIFY(!server.ResetTarget());
    QCOMPARE(client.LinkType(), 5);
    QCOMPARE(server.LinkType(), 4);

    SimRig rig;
    QString error;
    QVERIFY2(rig.Open(Client, {}, error), qPrintable(error));
    QCOMPARE(rig.link->Description(), QStringLiteral("TCP客户端[127.0.0.1:%1] 已连接").arg(rig.target.Port()));
    QVERIFY(rig.link->Close());
    QVERIFY(!rig.link->IsOpen());
    QCOMPARE(rig.link->Description(), QStringLiteral("TCP客户端[127.0.0.1:%1] 未连接").arg(rig.target.Port()));
}

QTEST_GUILESS_MAIN(tst_AdaptorTcp)
#include "tst_adaptor_tcp.moc"
