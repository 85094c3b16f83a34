// The TCP server transport against devices that connect over 127.0.0.1.
#include "fakedevice.h"
#include "netlisten.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <dirent.h>
#include <future>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// A port below the range the system hands out for port 0 and for outgoing connections, so
// sockets of tests running beside this one do not land on it between this probe and the
// server's listen, and no stranger reaches a port a test expects to be closed.
quint16 FreePort()
{
    for (;;) {
        const auto port = quint16(QRandomGenerator::global()->bounded(20000, 32000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
}

bool Refused(const QString &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    socket.waitForConnected(2000);
    return socket.error() == QAbstractSocket::ConnectionRefusedError;
}

const QByteArray kRequest = LengthFrame("read");

// Long enough that a call which waits for it cannot be mistaken for one that returns at once,
// however busy the machine.
constexpr int kLongWaitMs = 30000;
constexpr int kAtOnceMs = kLongWaitMs / 2;

// The server's end of the device's connection: the descriptor of this process whose local
// port is the server's and whose peer port is the device's; -1 when there is none.
int ServerEnd(quint16 serverPort, quint16 devicePort)
{
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int found = -1;
    while (const dirent *entry = ::readdir(fds)) {
        bool number = false;
        const int fd = QByteArray(entry->d_name).toInt(&number);
        if (!number)
            continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) == 0
            && ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) == 0
            && local.sin_family == AF_INET && ntohs(local.sin_port) == serverPort
            && ntohs(peer.sin_port) == devicePort) {
            found = fd;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

// What the kernel counts for the server's end of the device's connection: the bytes received
// in all, and how many of them nobody has read yet (-1 while there is no such connection).
struct ServerEndCounts
{
    quint64 received = 0;
    int unread = -1;
};

ServerEndCounts ServerEndOf(quint16 serverPort, const FakeDevice &device)
{
    ServerEndCounts counts;
    const int fd = ServerEnd(serverPort, device.LocalPort());
    tcp_info info{};
    socklen_t length = sizeof info;
    if (fd >= 0 && ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
        && ::ioctl(fd, FIONREAD, &counts.unread) == 0)
        counts.received = info.tcpi_bytes_received;
    return counts;
}

// True once the server's end has received more than before and holds nothing unread: the
// server's thread has taken the bytes off the connection.
bool ServerTookOff(quint16 serverPort, const FakeDevice &device, quint64 before)
{
    const ServerEndCounts counts = ServerEndOf(serverPort, device);
    return counts.received > before && counts.unread == 0;
}

} // namespace

class tst_NetListen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void instanceRegistration();
    void startRefusesBadArguments_data();
    void startRefusesBadArguments();
    void exchangeRunsOnCallingThread();
    void replyInPieces_data();
    void replyInPieces();
    void noReplyTimesOut();
    void droppedDeviceMakesRoomForNext_data();
    void droppedDeviceMakesRoomForNext();
    void listensOnLoopbackByDefault();
    void secondDeviceIsDropped();
    void reconnectFromSameAddressReplaces();
    void allowedPeerLimitsDevices();
    void receiveBufferIsCapped();
    void failedStartClosesListener();
    void refusedRestartClosesListener();
    void closeServerDropsDevices();
    void restartOnSamePortKeepsDevice();
    void restartOnOtherPortMovesToNewDevice();
    void sendDataAndCloseConnection();
    void resumeAfterForeignReply();

private:
    bool Start(FakeDevice &device, quint16 port, FrameCompleteCheck check = &RecordingCheck,
               const QString &ip = QStringLiteral("127.0.0.1"));

    CNetListen *m_net = nullptr;
    quint16 m_port = 0;
};

bool tst_NetListen::Start(FakeDevice &device, quint16 port, FrameCompleteCheck check, const QString &ip)
{
    device.ConnectTo(port);
    QString error;
    if (!m_net->StartServer(ip, port, false, check, 5000, error)) {
        qWarning() << error;
        return false;
    }
    // The server has accepted the connection; the device may not have seen it complete yet,
    // and bytes it writes before then are lost with its connection.
    return QTest::qWaitFor([&] { return device.IsConnected(); }, 5000);
}

void tst_NetListen::initTestCase()
{
    QCOMPARE(CNetListen::Instance(), nullptr);

    // Before the first start nothing is there to talk to, and nothing waits.
    CNetListen net;
    net.CloseServer();
    net.CloseConnection(QStringLiteral("127.0.0.1"), 1);
    net.SendData(QString(), 0, "x");
    QByteArray reply("old");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!net.SendForAck(QString(), 0, kRequest, reply, kLongWaitMs));
    QVERIFY(timer.elapsed() < kAtOnceMs);
    QCOMPARE(reply, QByteArray("old"));
    QVERIFY(!net.ReceiveForAck(0, reply, 100));
    // Reading outside an exchange is not offered: it reads nothing and says so.
    QVERIFY(!net.ReadData(QString(), 0, reply, 10));
    QCOMPARE(reply, QByteArray("old"));
}

void tst_NetListen::init()
{
    m_net = new CNetListen;
    m_port = FreePort();
    CheckLog::Clear();
}

void tst_NetListen::cleanup()
{
    m_net->CloseServer();
    delete m_net;
    m_net = nullptr;
    CNetListen::SetAllowedPeer(QString());

    // The close is queued to the server thread, and what that thread logs must not cross into
    // the next test function or the end of the test log: the test logger is not safe for that.
    // A start that cannot listen is answered after the close, and closing a listener that
    // never listened logs nothing.
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
    CNetListen net;
    QString error;
    QVERIFY(!net.StartServer(QStringLiteral("127.0.0.1"), occupant.serverPort(), false, nullptr, 5000, error));
    QVERIFY(error.contains(QStringLiteral("cannot listen")));
}

void tst_NetListen::instanceRegistration()
{
    QCOMPARE(CNetListen::Instance(), m_net);
    {
        CNetListen second;
        QCOMPARE(CNetListen::Instance(), &second);
        CNetListen copy(second);
        copy = second;
        QCOMPARE(CNetListen::Instance(), &second);
    }
    // A destroyed object is not handed out.
    QCOMPARE(CNetListen::Instance(), nullptr);
}

void tst_NetListen::startRefusesBadArguments_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("eventMode");

    QTest::newRow("event mode") << QStringLiteral("127.0.0.1") << 20000 << true;
    QTest::newRow("not an address") << QStringLiteral("localhost:80") << 20000 << false;
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1") << 0 << false;
    QTest::newRow("port too large") << QStringLiteral("127.0.0.1") << 70000 << false;
    QTest::newRow("address of another host") << QStringLiteral("192.0.2.1") << 20000 << false;
}

void tst_NetListen::startRefusesBadArguments()
{
    QFETCH(QString, ip);
    QFETCH(int, port);
    QFETCH(bool, eventMode);

    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY(!m_net->StartServer(ip, port, eventMode, &RecordingCheck, kLongWaitMs, error));
    QVERIFY2(!error.isEmpty(), "the failure names its reason");
    QVERIFY2(timer.elapsed() < kAtOnceMs, "no wait for a device that cannot connect");
}

void tst_NetListen::exchangeRunsOnCallingThread()
{
    FakeDevice device;
    QVERIFY(Start(device, m_port));

    // The reply is taken on the thread that waits for it, never on "TcpServerThread".
    QThread::currentThread()->setObjectName(QStringLiteral("caller"));
    QByteArray reply;
    for (int i = 0; i < 50; ++i) {
        QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
        QCOMPARE(reply, kRequest);
    }
    QCOMPARE(device.Requests().size(), 50);

    const QStringList threads = CheckLog::Threads();
    QVERIFY(!threads.isEmpty());
    for (const QString &name : threads)
        QCOMPARE(name, QStringLiteral("caller"));
}

void tst_NetListen::replyInPieces_data()
{
    QTest::addColumn<bool>("withCheck");
    QTest::newRow("frame check joins the pieces") << true;
    QTest::newRow("without a check the first bytes complete") << false;
}

void tst_NetListen::replyInPieces()
{
    QFETCH(bool, withCheck);
    FakeDevice device;
    device.SetResponder([](const QByteArray &) { return QByteArray(); });
    QVERIFY(Start(device, m_port, withCheck ? &RecordingCheck : nullptr));

    const QByteArray answer = LengthFrame("0123456789");
    QByteArray reply;
    auto done = std::async(std::launch::async, [&] {
        return m_net->SendForAck(QString(), 0, kRequest, reply, 10000);
    });
    QTRY_COMPARE(device.Requests().size(), 1);
    device.Send(answer.left(4));
    if (withCheck) {
        QTRY_VERIFY(CheckLog::Saw(answer.left(4)));
        QVERIFY(!Ready(done));
        device.Send(answer.mid(4));
        QVERIFY(done.get());
        QCOMPARE(reply, answer);
    } else {
        QVERIFY(done.get());
        QCOMPARE(reply, answer.left(4));
    }
}

void tst_NetListen::noReplyTimesOut()
{
    FakeDevice device;
    device.SetResponder([](const QByteArray &) { return QByteArray(); });
    QVERIFY(Start(device, m_port));

    QByteArray reply("old");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_net->SendForAck(QString(), 0, kRequest, reply, 150));
    QVERIFY(timer.elapsed() >= 140);
    QCOMPARE(reply, QByteArray("old"));

    // A reply that comes after the time-out, before the next request, is not taken for the next
    // exchange's, also when the server thread has read it while watching the quiet connection.
    // (One that comes after the next request is the packet layer's to pass over.)
    const quint64 before = ServerEndOf(m_port, device).received;
    device.Send(LengthFrame("late"));
    device.SetResponder(&FakeDevice::Echo);
    QTRY_VERIFY(ServerTookOff(m_port, device, before));
    const QByteArray next = LengthFrame("next");
    QVERIFY(m_net->SendForAck(QString(), 0, next, reply, 3000));
    QCOMPARE(reply, next);
}

void tst_NetListen::droppedDeviceMakesRoomForNext_data()
{
    QTest::addColumn<int>("when");
    QTest::newRow("drops during an exchange") << 0;
    QTest::newRow("drops right after a run of exchanges") << 1;
    QTest::newRow("drops while the connection is quiet") << 2;
}

void tst_NetListen::droppedDeviceMakesRoomForNext()
{
    QFETCH(int, when);
    FakeDevice first;
    QVERIFY(Start(first, m_port));

    QByteArray reply("old");
    if (when == 0) {
        first.SetCloseOnRequest(true);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!m_net->SendForAck(QString(), 0, kRequest, reply, 20000));
        QVERIFY2(timer.elapsed() < 10000, "the exchange ends when the device leaves, not at its time-out");
        QCOMPARE(reply, QByteArray("old"));
        timer.restart();
        QVERIFY(!m_net->SendForAck(QString(), 0, kRequest, reply, 20000));
        QVERIFY(timer.elapsed() < 10000);
    } else {
        // A run of exchanges makes the server thread keep off the connection for a while.
        for (int i = 0; i < 200; ++i)
            QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
        if (when == 2)
            QTest::qWait(300);
        first.Close();
        QTRY_COMPARE(first.Disconnections(), 1);
    }

    // The server lets go of the device by itself: a start on the same address and port keeps
    // the listener but finds no device.
    QString error;
    QTRY_VERIFY_WITH_TIMEOUT(!m_net->StartServer(QStringLiteral("127.0.0.1"), m_port, false, &RecordingCheck, 300, error),
                             10000);
    // That start closes the listener; a device must not reach it before it is gone.
    QTRY_VERIFY(Refused(QStringLiteral("127.0.0.1"), m_port));

    // A device from another address is taken, not refused for the one that has gone.
    FakeDevice second;
    second.ConnectTo(m_port, QStringLiteral("127.0.0.2"));
    QVERIFY2(m_net->StartServer(QStringLiteral("127.0.0.1"), m_port, false, &RecordingCheck, 5000, error),
             qPrintable(error));
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
    QCOMPARE(reply, kRequest);
    QCOMPARE(second.Requests().size(), 1);
    QCOMPARE(second.Disconnections(), 0);
}

void tst_NetListen::listensOnLoopbackByDefault()
{
    FakeDevice device;
    QVERIFY(Start(device, m_port, &RecordingCheck, QString()));
    QByteArray reply;
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
    // Bound to 127.0.0.1 only: another loopback address of this host is not served.
    QVERIFY(Refused(QStringLiteral("127.0.0.2"), m_port));
}

void tst_NetListen::secondDeviceIsDropped()
{
    FakeDevice first;
    QVERIFY(Start(first, m_port));

    FakeDevice second;
    second.ConnectTo(m_port, QStringLiteral("127.0.0.2"));
    QTRY_COMPARE(second.Disconnections(), 1);

    QByteArray reply;
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
    QCOMPARE(first.Requests().size(), 1);
    QVERIFY(second.Received().isEmpty());
    QCOMPARE(first.Disconnections(), 0);
}

void tst_NetListen::reconnectFromSameAddressReplaces()
{
    FakeDevice before;
    QVERIFY(Start(before, m_port));

    FakeDevice after;
    after.ConnectTo(m_port);
    QTRY_COMPARE(before.Disconnections(), 1);

    QByteArray reply;
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
    QCOMPARE(after.Requests().size(), 1);
    QVERIFY(before.Requests().isEmpty());
}

void tst_NetListen::allowedPeerLimitsDevices()
{
    QVERIFY(!CNetListen::SetAllowedPeer(QStringLiteral("device.local")));
    QCOMPARE(CNetListen::AllowedPeer(), QString());
    QVERIFY(CNetListen::SetAllowedPeer(QStringLiteral("127.0.0.2")));
    QCOMPARE(CNetListen::AllowedPeer(), QStringLiteral("127.0.0.2"));

    FakeDevice stranger;
    stranger.ConnectTo(m_port);
    FakeDevice device;
    device.ConnectTo(m_port, QStringLiteral("127.0.0.2"));
    QString error;
    QVERIFY2(m_net->StartServer(QStringLiteral("127.0.0.1"), m_port, false, &RecordingCheck, 5000, error),
             qPrintable(error));
    QTRY_VERIFY(stranger.Disconnections() >= 1);

    QByteArray reply;
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
    QCOMPARE(device.Requests().size(), 1);
    QVERIFY(stranger.Received().isEmpty());
}

void tst_NetListen::receiveBufferIsCapped()
{
    FakeDevice device;
    device.SetResponder([](const QByteArray &) { return QByteArray("ok\n"); });
    QVERIFY(Start(device, m_port, &LineCheck));

    // A device that streams without ever completing a reply.
    device.Send(QByteArray(5 * CNetListen::kMaxReceiveBuffer, 'x'));
    QByteArray reply;
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 5000));
    QVERIFY(reply.endsWith("ok\n"));
    QVERIFY(reply.size() <= CNetListen::kMaxReceiveBuffer);
    QVERIFY(CheckLog::Largest() <= CNetListen::kMaxReceiveBuffer);
}

void tst_NetListen::failedStartClosesListener()
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY(!m_net->StartServer(QStringLiteral("127.0.0.1"), m_port, false, &RecordingCheck, 200, error));
    QVERIFY(timer.elapsed() >= 190);
    QVERIFY(error.contains(QStringLiteral("no device")));
    // A device that comes later is not taken: the link is not open.
    QTRY_VERIFY(Refused(QStringLiteral("127.0.0.1"), m_port));
}

void tst_NetListen::refusedRestartClosesListener()
{
    FakeDevice device;
    QVERIFY(Start(device, m_port));
    QString error;
    QVERIFY(!m_net->StartServer(QStringLiteral("127.0.0.1"), 0, false, &RecordingCheck, 5000, error));
    QTRY_COMPARE(device.Disconnections(), 1);
    QVERIFY(Refused(QStringLiteral("127.0.0.1"), m_port));
}

void tst_NetListen::closeServerDropsDevices()
{
    FakeDevice device;
    QVERIFY(Start(device, m_port));
    m_net->CloseServer();
    QTRY_COMPARE(device.Disconnections(), 1);
    QVERIFY(Refused(QStringLiteral("127.0.0.1"), m_port));

    QByteArray reply("old");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_net->SendForAck(QString(), 0, kRequest, reply, kLongWaitMs));
    QVERIFY(timer.elapsed() < kAtOnceMs);
    QCOMPARE(reply, QByteArray("old"));
}

void tst_NetListen::restartOnSamePortKeepsDevice()
{
    FakeDevice device;
    QVERIFY(Start(device, m_port));

    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY(m_net->StartServer(QStringLiteral("127.0.0.1"), m_port, false, &RecordingCheck, kLongWaitMs, error));
    QVERIFY2(timer.elapsed() < kAtOnceMs, "the connected device counts at once");

    QByteArray reply;
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
    QCOMPARE(device.Requests().size(), 1);
    QCOMPARE(device.Disconnections(), 0);
}

void tst_NetListen::restartOnOtherPortMovesToNewDevice()
{
    FakeDevice oldDevice;
    QVERIFY(Start(oldDevice, m_port));

    FakeDevice newDevice;
    const quint16 otherPort = FreePort();
    QVERIFY(Start(newDevice, otherPort));
    QTRY_COMPARE(oldDevice.Disconnections(), 1);

    QByteArray reply;
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
    QCOMPARE(newDevice.Requests().size(), 1);
    QVERIFY(Refused(QStringLiteral("127.0.0.1"), m_port));
}

void tst_NetListen::sendDataAndCloseConnection()
{
    FakeDevice device;
    QVERIFY(Start(device, m_port));

    m_net->SendData(QString(), 0, "to all");
    QTRY_COMPARE(device.Received(), QByteArray("to all"));

    m_net->CloseConnection(QString(), m_port);
    m_net->SendData(QStringLiteral("127.0.0.1"), device.LocalPort(), "to one");
    QTRY_COMPARE(device.Received(), QByteArray("to allto one"));
    QCOMPARE(device.Disconnections(), 0);

    m_net->CloseConnection(QStringLiteral("127.0.0.1"), device.LocalPort());
    QTRY_COMPARE(device.Disconnections(), 1);
}

void tst_NetListen::resumeAfterForeignReply()
{
    const QByteArray stale = LengthFrame("stale");
    const QByteArray fresh = LengthFrame("fresh");
    FakeDevice device;
    device.SetResponder([&](const QByteArray &) { return stale + fresh; });
    QVERIFY(Start(device, m_port));

    // Both frames in the buffer: the rest is there at once.
    QByteArray reply;
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
    QVERIFY(reply.startsWith(stale));
    QVERIFY(m_net->ReceiveForAck(stale.size(), reply, 3000));
    QCOMPARE(reply, fresh);

    // The right frame comes after the wrong one.
    device.SetResponder([&](const QByteArray &) { return stale; });
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
    QCOMPARE(reply, stale);
    auto rest = std::async(std::launch::async, [&] { return m_net->ReceiveForAck(stale.size(), reply, 5000); });
    device.Send(fresh);
    QVERIFY(rest.get());
    QCOMPARE(reply, fresh);

    // Bytes that come between the exchange and its continuation, while the server thread
    // watches the quiet connection, are kept for the continuation.
    QVERIFY(m_net->SendForAck(QString(), 0, kRequest, reply, 3000));
    QCOMPARE(reply, stale);
    const quint64 before = ServerEndOf(m_port, device).received;
    device.Send(fresh);
    QTRY_VERIFY(ServerTookOff(m_port, device, before));
    QVERIFY(m_net->ReceiveForAck(stale.size(), reply, 0));
    QCOMPARE(reply, fresh);

    // Nothing to resume after a failed exchange.
    device.SetResponder([](const QByteArray &) { return QByteArray(); });
    QVERIFY(!m_net->SendForAck(QString(), 0, kRequest, reply, 50));
    QVERIFY(!m_net->ReceiveForAck(0, reply, 50));
}

QTEST_GUILESS_MAIN(tst_NetListen)
#include "tst_netlisten.moc"
