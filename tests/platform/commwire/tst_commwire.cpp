// The serial layer through a pty pair made by socat: the layer on one end, the agent on the
// other.
#include "commwire.h"
#include "framechecks.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// ReadRequest() counts and compares exactly these bytes, so a test that has the agent wait for a
// request must send this one.
const QByteArray kRequest = LengthFrame("read");
} // namespace

// Runs the layer against a live serial line: init() gives a test its own socat process, pty pair,
// agent port and CCommWire, and cleanup() takes them down. Where the agent has to act during an
// exchange, the blocking call runs on a second thread while the test thread plays the agent
// through ReadRequest() and Write(). Tests that expect a failure preset the reply to "old",
// because a failed exchange must leave the caller's buffer as it was.
class tst_CommWire : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startRefuses_data();
    void startRefuses();
    void exchangeInChunksOnCallersThread();
    void noReplyTimesOut();
    void closeAndReopen();
    void closedPortOpensForAnotherUser();
    void resumeAfterForeignReply();
    void agentGoingAwayMidExchangeFailsAtOnce();

private:
    // Opens m_wire on one end of the pair and the agent's port on the other.
    bool Open();
    bool ReadRequest();
    void Write(const QByteArray &bytes);

    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_wireEnd;
    std::unique_ptr<CCommWire> m_wire;
    std::unique_ptr<QSerialPort> m_agent;
};

void tst_CommWire::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A skip in initTestCase() skips the whole test case, so a machine without socat reports a
    // skip and not a failure in init().
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
        QSKIP("socat is not installed");
}

void tst_CommWire::init()
{
    CheckLog::Clear();
    // A new number for each init() keeps a link left by an earlier socat from satisfying the wait
    // below. Data rows count too: in a full run the four startRefuses rows use wire1 to wire4, and
    // the next test gets wire5.
    static int pair = 0;
    ++pair;
    m_wireEnd = m_dir.filePath(QStringLiteral("wire%1").arg(pair));
    const QString agentEnd = m_dir.filePath(QStringLiteral("agent%1").arg(pair));
    // raw and echo=0 keep the line discipline from translating bytes or sending them back, which
    // would put the layer's own request into its reply.
    m_socat.start(QStringLiteral("socat"),
                  {QStringLiteral("pty,raw,echo=0,link=") + m_wireEnd,
                   QStringLiteral("pty,raw,echo=0,link=") + agentEnd});
    QVERIFY(m_socat.waitForStarted(3000));
    // A started process has not yet made its links. exists() follows a link, so this waits for the
    // devices behind them as well.
    QTRY_VERIFY(QFileInfo::exists(m_wireEnd) && QFileInfo::exists(agentEnd));

    m_agent = std::make_unique<QSerialPort>(agentEnd);
    QVERIFY(m_agent->open(QIODevice::ReadWrite));
    m_wire = std::make_unique<CCommWire>();
}

void tst_CommWire::cleanup()
{
    m_wire.reset();
    m_agent.reset();
    // The test that pulls the cable has already ended socat. Otherwise it must be stopped here,
    // since the same QProcess is started again by the next init().
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000))
            m_socat.kill();
        m_socat.waitForFinished(3000);
    }
}

// Returns a bool for the caller to QVERIFY: a failed QVERIFY in here would return from this helper
// alone and let the test run on.
bool tst_CommWire::Open()
{
    QString error;
    if (!m_wire->StartSerial(m_wireEnd, 115200, &RecordingCheck, error)) {
        qWarning() << error;
        return false;
    }
    return m_wire->IsOpen();
}

// The request may arrive in pieces, so this gathers until its full length is there. The 3000 ms
// apply to one wait, not to the whole request. The bytes are consumed, so a later request is
// compared from its own start.
bool tst_CommWire::ReadRequest()
{
    while (m_agent->bytesAvailable() < kRequest.size()) {
        if (!m_agent->waitForReadyRead(3000))
            return false;
    }
    return m_agent->read(kRequest.size()) == kRequest;
}

void tst_CommWire::Write(const QByteArray &bytes)
{
    m_agent->write(bytes);
    // QSerialPort buffers writes and the test thread may block right after this call, so the bytes
    // are pushed out here and not left to an event loop.
    m_agent->waitForBytesWritten(3000);
}

void tst_CommWire::startRefuses_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("baud");

    QTest::newRow("no port") << QString() << 115200;
    QTest::newRow("baud 0, as a baud text that is no number gives") << QStringLiteral("wire") << 0;
    QTest::newRow("negative baud") << QStringLiteral("wire") << -9600;
    QTest::newRow("no such device") << QStringLiteral("/dev/orvane-no-such-port") << 115200;
}

void tst_CommWire::startRefuses()
{
    QFETCH(QString, port);
    QFETCH(int, baud);
    // The rows are built before init() runs, when m_wireEnd has no value yet, so "wire" stands for
    // it until here.
    if (port == QLatin1String("wire"))
        port = m_wireEnd;

    QString error;
    QVERIFY(!m_wire->StartSerial(port, baud, &RecordingCheck, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!m_wire->IsOpen());
    QByteArray reply("old");
    QVERIFY(!m_wire->SendForAck(kRequest, reply, 100));
    QCOMPARE(reply, QByteArray("old"));
}

void tst_CommWire::exchangeInChunksOnCallersThread()
{
    QVERIFY(Open());
    const QByteArray answer = LengthFrame("0123456789");
    QByteArray reply;
    // -1 means the exchange has not returned; its bool turns this into 0 or 1.
    std::atomic<int> result{-1};
    std::unique_ptr<QThread> caller(QThread::create([&] { result = m_wire->SendForAck(kRequest, reply, 10000); }));
    // The name is what the check log is compared with at the end, so it is set before the thread
    // starts.
    caller->setObjectName(QStringLiteral("ExchangeCaller"));
    caller->start();
    QVERIFY(ReadRequest());
    Write(answer.left(3));
    // Waits until the check has been shown the three bytes alone. Without this both writes could
    // arrive as one chunk and the joining would go untested.
    QTRY_VERIFY(CheckLog::Saw(answer.left(3)));
    QCOMPARE(result.load(), -1);
    Write(answer.mid(3));
    // The caller thread writes reply, so it is read only after that thread has ended.
    QVERIFY(caller->wait(10000));
    QCOMPARE(result.load(), 1);
    QCOMPARE(reply, answer);
    for (const QString &name : CheckLog::Threads())
        QCOMPARE(name, QStringLiteral("ExchangeCaller"));
}

void tst_CommWire::noReplyTimesOut()
{
    QVERIFY(Open());
    QByteArray reply("old");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_wire->SendForAck(kRequest, reply, 150));
    // 10 ms under the time-out leaves room for timer rounding.
    QVERIFY(timer.elapsed() >= 140);
    QCOMPARE(reply, QByteArray("old"));
    // The request did go out: it is still waiting in the agent's port.
    QVERIFY(ReadRequest());
}

void tst_CommWire::closeAndReopen()
{
    QVERIFY(Open());
    m_wire->CloseSerial();
    QVERIFY(!m_wire->IsOpen());
    QByteArray reply("old");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_wire->SendForAck(kRequest, reply, 3000));
    // Far below the 3000 ms time-out: a closed port must fail without waiting for a reply.
    QVERIFY(timer.elapsed() < 1000);

    QVERIFY(Open());
    auto done = std::async(std::launch::async, [&] { return m_wire->SendForAck(kRequest, reply, 5000); });
    QVERIFY(ReadRequest());
    Write(LengthFrame("again"));
    QVERIFY(done.get());
    QCOMPARE(reply, LengthFrame("again"));
}

void tst_CommWire::closedPortOpensForAnotherUser()
{
    // A closed port is no longer held for exclusive use: a process of a user without root's
    // privileges opens it (root would pass in any case, so as root the check drops to nobody).
    QVERIFY(Open());
    m_wire->CloseSerial();
    // The link lies in a temporary directory that its owner alone may enter, so the other user
    // needs the device's real path. It is worked out before the fork, leaving the child nothing
    // but system calls.
    const QByteArray device = QFile::encodeName(QFileInfo(m_wireEnd).canonicalFilePath());
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chmod(device.constData(), 0666), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, setgid() would be refused.
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        // O_NONBLOCK keeps open() from waiting for a carrier, O_NOCTTY keeps the pty from becoming
        // the controlling terminal. Exit codes: 0 opened, 1 held exclusively, 2 another error, 3
        // privileges not dropped. _exit() skips the exit handlers the child inherited from the
        // test.
        const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ::_exit(fd >= 0 ? 0 : errno == EBUSY ? 1 : 2);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QVERIFY2(WEXITSTATUS(status) != 1, "the closed port is still held for exclusive use (EBUSY)");
    QCOMPARE(WEXITSTATUS(status), 0);
}

void tst_CommWire::resumeAfterForeignReply()
{
    const QByteArray stale = LengthFrame("stale");
    const QByteArray fresh = LengthFrame("fresh");
    QVERIFY(Open());

    QByteArray reply;
    auto done = std::async(std::launch::async, [&] { return m_wire->SendForAck(kRequest, reply, 5000); });
    QVERIFY(ReadRequest());
    Write(stale);
    QVERIFY(done.get());
    QCOMPARE(reply, stale);
    // Starting at stale.size() leaves the first frame out: the reply must be the fresh frame
    // alone, not both joined. No second request goes out, so the agent simply writes.
    auto rest = std::async(std::launch::async, [&] { return m_wire->ReceiveForAck(stale.size(), reply, 5000); });
    Write(fresh);
    QVERIFY(rest.get());
    QCOMPARE(reply, fresh);
}

void tst_CommWire::agentGoingAwayMidExchangeFailsAtOnce()
{
    QVERIFY(Open());
    QByteArray reply("old");
    QElapsedTimer timer;
    timer.start();
    auto done = std::async(std::launch::async, [&] { return m_wire->SendForAck(kRequest, reply, 20000); });
    // Seeing the request proves that the exchange is under way before the line is cut.
    QVERIFY(ReadRequest());
    // The cable is pulled: the pty pair goes away.
    m_agent.reset();
    m_socat.kill();
    QVERIFY(m_socat.waitForFinished(3000));
    QVERIFY(!done.get());
    // Half of the 20000 ms time-out, so running into the time-out cannot pass.
    QVERIFY2(timer.elapsed() < 10000, "the exchange ends with the port, not at its time-out");
    QCOMPARE(reply, QByteArray("old"));
    QVERIFY(!m_wire->IsOpen());
    QVERIFY(!m_wire->LastError().isEmpty());
}

QTEST_GUILESS_MAIN(tst_CommWire)
#include "tst_commwire.moc"
