// The TCP client layer against a QTcpServer peer on 127.0.0.1.
#include "framechecks.h"
#include "netdial.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <future>
#include <memory>

namespace {
// Answer() reads exactly this many bytes and compares them, so an exchange it serves must send
// this request.
const QByteArray kRequest = LengthFrame("read");
} // namespace

// Puts CNetDial in front of a real TCP peer in the same process: init() starts a listening server,
// Connect() joins the two ends, and Answer() plays the agent. An exchange blocks its caller, so
// where the agent must act meanwhile it runs on a second thread and the sockets of the peer stay
// on the test thread. The cases cover how an exchange can end: with a reply, at its time-out, by a
// close from either side or by an interrupt.
class tst_NetDial : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startRefuses_data();
    void startRefuses();
    void exchangeRunsOnCallersThread();
    void replyInChunks_data();
    void replyInChunks();
    void noReplyTimesOut();
    void waitingExchangeEndsAtOnce_data();
    void waitingExchangeEndsAtOnce();
    void replyBeforeHangUpCounts();
    void closeClientEndsConnection();
    void receiveBufferIsCapped();
    void resumeAfterForeignReply();

private:
    // Connects m_dial to m_server and takes the agent's end of the connection.
    bool Connect(FrameCompleteCheck check = &RecordingCheck);
    // Waits for the next request and answers it.
    bool Answer(const QByteArray &answer);

    QTcpServer m_server;
    std::unique_ptr<CNetDial> m_dial;
    // The socket is a child of m_server, which would delete it in the end; cleanup() deletes it
    // earlier so that the next test starts without it.
    QTcpSocket *m_agent = nullptr;
};

void tst_NetDial::init()
{
    CheckLog::Clear();
    // Port 0 lets the system pick a free port; Connect() asks the server which one it was.
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    m_dial = std::make_unique<CNetDial>();
}

void tst_NetDial::cleanup()
{
    m_dial.reset();
    // Still null in tests that never connected, where delete does nothing.
    delete m_agent;
    m_agent = nullptr;
    m_server.close();
}

bool tst_NetDial::Connect(FrameCompleteCheck check)
{
    QString error;
    // Client and server can share this thread: the system completes the handshake for a listening
    // socket, so StartClient() can return before the server accepts the connection below.
    if (!m_dial->StartClient(QStringLiteral("127.0.0.1"), m_server.serverPort(), false, check, error)) {
        qWarning() << error;
        return false;
    }
    if (!m_server.waitForNewConnection(3000))
        return false;
    m_agent = m_server.nextPendingConnection();
    return m_dial->IsOpen();
}

bool tst_NetDial::Answer(const QByteArray &answer)
{
    // TCP may deliver the request in pieces. The 3000 ms apply to one wait, not to the whole
    // request.
    while (m_agent->bytesAvailable() < kRequest.size()) {
        if (!m_agent->waitForReadyRead(3000))
            return false;
    }
    if (m_agent->read(kRequest.size()) != kRequest)
        return false;
    m_agent->write(answer);
    return m_agent->waitForBytesWritten(3000);
}

void tst_NetDial::startRefuses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("eventMode");

    // The server's port is not known when the rows are built, so -1 stands for it and -2 for the
    // same port after the server has closed. Address and port are good in this row, which leaves
    // the event mode as the reason for the refusal.
    QTest::newRow("event mode") << QStringLiteral("127.0.0.1") << -1 << true;
    QTest::newRow("no address") << QString() << -1 << false;
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1") << 0 << false;
    QTest::newRow("port too large") << QStringLiteral("127.0.0.1") << 70000 << false;
    QTest::newRow("nobody listens") << QStringLiteral("127.0.0.1") << -2 << false;
}

void tst_NetDial::startRefuses()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, eventMode);
    if (port == -1)
        port = m_server.serverPort();
    if (port == -2) {
        // The port is read before close(), since a server that no longer listens reports port 0,
        // and the row would then test the wrong refusal.
        port = m_server.serverPort();
        m_server.close();
    }

    QString error;
    QVERIFY(!m_dial->StartClient(address, port, eventMode, &RecordingCheck, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!m_dial->IsOpen());
    QByteArray reply("old");
    QVERIFY(!m_dial->SendForAck(kRequest, reply, 100));
    QCOMPARE(reply, QByteArray("old"));
}

void tst_NetDial::exchangeRunsOnCallersThread()
{
    QVERIFY(Connect());
    QByteArray reply;
    bool ok = false;
    // ok and reply are written on the caller thread and read here only after wait() has seen it
    // end.
    std::unique_ptr<QThread> caller(QThread::create([&] { ok = m_dial->SendForAck(kRequest, reply, 5000); }));
    caller->setObjectName(QStringLiteral("ExchangeCaller"));
    caller->start();
    QVERIFY(Answer(LengthFrame("data")));
    QVERIFY(caller->wait(5000));
    QVERIFY(ok);
    QCOMPARE(reply, LengthFrame("data"));
    // No other thread sees the reply: the one that waits for it is woken by it.
    QVERIFY(!CheckLog::Threads().isEmpty());
    // The loop alone would pass on an empty log, hence the check before it.
    for (const QString &name : CheckLog::Threads())
        QCOMPARE(name, QStringLiteral("ExchangeCaller"));
}

void tst_NetDial::replyInChunks_data()
{
    QTest::addColumn<bool>("withCheck");
    QTest::newRow("frame check joins the chunks") << true;
    QTest::newRow("without a check the first bytes complete") << false;
}

void tst_NetDial::replyInChunks()
{
    QFETCH(bool, withCheck);
    // With no check there is nothing to tell a part from a whole, so whatever arrives first is the
    // reply.
    QVERIFY(Connect(withCheck ? &RecordingCheck : nullptr));
    const QByteArray answer = LengthFrame("0123456789");
    QByteArray reply;
    auto done = std::async(std::launch::async, [&] { return m_dial->SendForAck(kRequest, reply, 10000); });
    QVERIFY(Answer(answer.left(3)));
    if (withCheck) {
        // The rest is held back until the check has seen the first three bytes alone; otherwise
        // both parts could arrive as one chunk. The exchange must then still be waiting.
        QTRY_VERIFY(CheckLog::Saw(answer.left(3)));
        QVERIFY(!Ready(done));
        m_agent->write(answer.mid(3));
        QVERIFY(m_agent->waitForBytesWritten(3000));
        QVERIFY(done.get());
        QCOMPARE(reply, answer);
    } else {
        QVERIFY(done.get());
        // The remaining bytes are never sent, so three bytes must be enough to finish.
        QCOMPARE(reply, answer.left(3));
    }
}

void tst_NetDial::noReplyTimesOut()
{
    QVERIFY(Connect());
    QByteArray reply("old");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_dial->SendForAck(kRequest, reply, 150));
    QVERIFY(timer.elapsed() >= 140);
    QCOMPARE(reply, QByteArray("old"));
    // A time-out ends the exchange, not the connection.
    QVERIFY(m_dial->IsOpen());
}

void tst_NetDial::waitingExchangeEndsAtOnce_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("open");
    // The number picks who ends the exchange, the text is looked for in LastError(), and the last
    // column says whether the connection survives.
    QTest::newRow("the agent closes") << 0 << QStringLiteral("closed") << false;
    QTest::newRow("another thread closes") << 1 << QStringLiteral("closed") << false;
    QTest::newRow("another thread interrupts") << 2 << QStringLiteral("interrupted") << true;
}

// An exchange that waits for its reply ends with the connection, or when another thread closes
// or interrupts it, not at its time-out; an interrupt leaves the connection as it is.
void tst_NetDial::waitingExchangeEndsAtOnce()
{
    QFETCH(int, end);
    QFETCH(QString, error);
    QFETCH(bool, open);
    QVERIFY(Connect());
    QByteArray reply("old");
    QElapsedTimer timer;
    timer.start();
    auto done = std::async(std::launch::async, [&] { return m_dial->SendForAck(kRequest, reply, 30000); });
    // The request has arrived, so the exchange is under way before anything ends it.
    QVERIFY(m_agent->waitForReadyRead(3000));
    if (end == 0)
        m_agent->close();
    else if (end == 1)
        m_dial->CloseClient();
    else
        m_dial->Interrupt();
    QVERIFY(!done.get());
    // Half of the 30000 ms time-out, so running into the time-out cannot pass.
    QVERIFY2(timer.elapsed() < 15000, "the exchange ends when told, not at its time-out");
    QCOMPARE(reply, QByteArray("old"));
    QVERIFY2(m_dial->LastError().contains(error), qPrintable(m_dial->LastError()));
    QCOMPARE(m_dial->IsOpen(), open);

    timer.restart();
    // The next exchange must fail at once too. In the interrupt row the connection is still open,
    // so the interruption has to outlast the exchange it broke.
    QVERIFY(!m_dial->SendForAck(kRequest, reply, 20000));
    QVERIFY(timer.elapsed() < 1000);
}

// An agent that answers and goes away at once: the reply it completed is the exchange's, the
// loss shows in the next exchange.
void tst_NetDial::replyBeforeHangUpCounts()
{
    QVERIFY(Connect());
    const QByteArray answer = LengthFrame("last");
    QByteArray reply;
    auto done = std::async(std::launch::async, [&] { return m_dial->SendForAck(kRequest, reply, 10000); });
    QVERIFY(Answer(answer));
    // The close may reach the client before the waiting thread has taken the reply, so bytes and
    // hang-up can be found together; the completed reply must win.
    m_agent->close();
    QVERIFY(done.get());
    QCOMPARE(reply, answer);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_dial->SendForAck(kRequest, reply, 20000));
    QVERIFY(timer.elapsed() < 10000);
    // The loss is noticed by the failed exchange above, and from then on the connection counts as
    // closed.
    QVERIFY(!m_dial->IsOpen());
}

void tst_NetDial::closeClientEndsConnection()
{
    QVERIFY(Connect());
    m_dial->CloseClient();
    QVERIFY(!m_dial->IsOpen());
    // The agent's socket may already have noticed the close, and waitForDisconnected() would then
    // fail.
    if (m_agent->state() == QAbstractSocket::ConnectedState)
        QVERIFY(m_agent->waitForDisconnected(3000));

    QByteArray reply;
    QVERIFY(!m_dial->SendForAck(kRequest, reply, 3000));
    // The same object connects again.
    delete m_agent;
    // Connect() may fail before it sets a new socket, and cleanup() would then delete the old one
    // a second time.
    m_agent = nullptr;
    QVERIFY(Connect());
}

void tst_NetDial::receiveBufferIsCapped()
{
    QVERIFY(Connect(&LineCheck));
    QByteArray reply;
    auto done = std::async(std::launch::async, [&] { return m_dial->SendForAck(kRequest, reply, 10000); });
    // An agent that streams without ever completing a reply, then completes one.
    QVERIFY(Answer(QByteArray(5 * CWireExchange::kMaxReceiveBuffer, 'x') + "ok\n"));
    QVERIFY(done.get());
    // The stream is five times the limit, so the reply cannot be whole; what must survive is its
    // end, which completes it.
    QVERIFY(reply.endsWith("ok\n"));
    QVERIFY(reply.size() <= CWireExchange::kMaxReceiveBuffer);
    // The limit also holds for what the frame check is handed along the way, not just for the
    // final reply.
    QVERIFY(CheckLog::Largest() <= CWireExchange::kMaxReceiveBuffer);
}

void tst_NetDial::resumeAfterForeignReply()
{
    const QByteArray stale = LengthFrame("stale");
    const QByteArray fresh = LengthFrame("fresh");
    QVERIFY(Connect());

    QByteArray reply;
    auto done = std::async(std::launch::async, [&] { return m_dial->SendForAck(kRequest, reply, 5000); });
    QVERIFY(Answer(stale));
    QVERIFY(done.get());
    QCOMPARE(reply, stale);
    auto rest = std::async(std::launch::async, [&] { return m_dial->ReceiveForAck(stale.size(), reply, 5000); });
    // Written directly, because ReceiveForAck() sends no request and Answer() would wait for one
    // in vain. Starting at stale.size() must yield the fresh frame alone.
    m_agent->write(fresh);
    QVERIFY(m_agent->waitForBytesWritten(3000));
    QVERIFY(rest.get());
    QCOMPARE(reply, fresh);

    // Frames already received must not answer a new request, so this runs into its time-out.
    // Nothing has arrived since, so receiving from 0 finds nothing either.
    QVERIFY(!m_dial->SendForAck(kRequest, reply, 50));
    QVERIFY(!m_dial->ReceiveForAck(0, reply, 50));
}

QTEST_GUILESS_MAIN(tst_NetDial)
#include "tst_netdial.moc"
