// The OpenOCD back end: against the real openocd program (dummy adapter, "testee" target) for
// connecting, the version and the error path of memory accesses, and against the scripted
// server on a RAM image for reads, writes, registers, RTT and a misbehaving server. The
// scripted server's reply formats are checked against the real program first.
#include "openocdclient.h"
#include "openocdprobe.h"
#include "rttlayout.h"
#include "scriptedopenocd.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

const quint32 kRam = 0x20000000;
const int kRamSize = 64 * 1024;
// No RAM of the scripted server here, and none on the testee target anywhere.
const quint32 kNoRam = 0x60000000;

// Port 0 lets the system pick an unused port. The temporary server closes on return, so another
// process can take the port before the caller binds it; initTestCase therefore tries several
// times. A result of 0 means that listening failed.
quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Byte i is (i * 7 + seed) modulo 256, so neighbouring bytes differ and a shifted or swapped byte
// shows. With seed 99 the data starts 99, 106, 113.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

// A raw exchange with a Tcl RPC server, for comparing replies byte for byte.
QByteArray RawReply(quint16 port, const QString &command)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return "<no connection>";
    socket.write(COpenOcdClient::Request(command));
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    // A reply may come in several pieces, so reading goes on until the terminator or for about 5
    // s. On a timeout the partial reply is returned as it is, and the caller has to check the
    // ending.
    while (!reply.endsWith(COpenOcdClient::kTerminator) && timer.elapsed() < 5000) {
        if (socket.waitForReadyRead(200))
            reply += socket.readAll();
    }
    return reply;
}

} // namespace

// One scripted server serves all the tests, so its RAM and registers carry over from one test to
// the next; OpenScripted clears only the command log. Tests of the real program share one process
// and skip when m_realPort is 0.
class tst_OpenOcdProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void realProgramConnectsAndGivesItsVersion();
    void realProgramMemoryErrorsBecomeErrors();
    void scriptedRepliesMatchTheRealProgram_data();
    void scriptedRepliesMatchTheRealProgram();

    void readsAndWritesAtEveryWidth_data();
    void readsAndWritesAtEveryWidth();
    void registersResetAndVersion();
    void rttThroughMemoryAccesses();
    void misbehavingServerFailsInTime_data();
    void misbehavingServerFailsInTime();
    void lateReplyIsSkipped();
    void noServerAndNoTarget();

private:
    std::unique_ptr<COpenOcdProbe> OpenScripted();

    QProcess m_openocd;
    // Set only after the real program has reported that it listens; 0 makes its tests skip.
    quint16 m_realPort = 0;
    // Output of the latest start attempt, shown when no attempt succeeded.
    QString m_realLog;
    CScriptedOpenOcd m_peer;
};

// The scripted server has to start, while the real program is optional. If openocd is installed
// but does not come up, the whole run fails instead of skipping, so a broken setup does not go
// unnoticed.
void tst_OpenOcdProbe::initTestCase()
{
    QString error;
    m_peer.AddRam(kRam, kRamSize);
    QVERIFY2(m_peer.Start(error), qPrintable(error));

    const QString program = QStandardPaths::findExecutable(QStringLiteral("openocd"));
    if (program.isEmpty())
        return; // the tests of the real program skip
    // Another process may grab the port between FreePort and the start of openocd, so a failed
    // attempt is repeated with a new port, five times at most.
    for (int attempt = 0; attempt < 5 && m_realPort == 0; ++attempt) {
        const quint16 port = FreePort();
        // OpenOCD logs to standard error; merging the channels lets readAll below see the line it
        // waits for.
        m_openocd.setProcessChannelMode(QProcess::MergedChannels);
        // The dummy adapter needs no hardware. With the gdb and telnet ports disabled only the Tcl
        // port is opened, so another running OpenOCD cannot clash on the default ports.
        m_openocd.start(program, {"-c", "adapter driver dummy", "-c", "transport select jtag",
                                  "-c", "jtag newtap testee cpu -irlen 4",
                                  "-c", "target create testee.cpu testee -chain-position testee.cpu",
                                  "-c", "gdb_port disabled", "-c", "telnet_port disabled",
                                  "-c", QStringLiteral("tcl_port %1").arg(port)});
        QVERIFY2(m_openocd.waitForStarted(5000), qPrintable(m_openocd.errorString()));
        QByteArray log;
        const QByteArray listening = QStringLiteral("Listening on port %1 for tcl connections").arg(port).toLatin1();
        QElapsedTimer timer;
        timer.start();
        // Three things end the wait: the expected line, the exit of the program (for instance when
        // the port is taken), or 10 s. The output is collected piecewise because the line may
        // arrive split.
        while (!log.contains(listening) && m_openocd.state() == QProcess::Running && timer.elapsed() < 10000) {
            m_openocd.waitForReadyRead(200);
            log += m_openocd.readAll();
        }
        m_realLog = QString::fromLocal8Bit(log);
        if (log.contains(listening))
            m_realPort = port;
        else {
            // The same QProcess is started again in the next attempt, and start() does nothing
            // while a process is still running.
            m_openocd.kill();
            m_openocd.waitForFinished(3000);
        }
    }
    QVERIFY2(m_realPort != 0, qPrintable(m_realLog));
}

void tst_OpenOcdProbe::cleanupTestCase()
{
    // The process has to end before the QProcess member is destroyed. When openocd was not found
    // nothing was started, and there is nothing to kill.
    if (m_openocd.state() != QProcess::NotRunning) {
        m_openocd.kill();
        m_openocd.waitForFinished(3000);
    }
}

void tst_OpenOcdProbe::realProgramConnectsAndGivesItsVersion()
{
    if (m_realPort == 0)
        QSKIP("openocd is not installed");
    COpenOcdProbe probe(QStringLiteral("127.0.0.1"), m_realPort);
    QString error;
    QVERIFY2(probe.Open(0, 0, error), qPrintable(error));
    QVERIFY(probe.IsOpen());
    // An exact comparison: the expected text has to match the release of openocd installed on the
    // test machine.
    QCOMPARE(probe.Version(), QStringLiteral("Open On-Chip Debugger 0.12.0"));
    QVERIFY2(probe.Connect(1000000, error), qPrintable(error));
    QVERIFY(probe.Close());
    QVERIFY(!probe.IsOpen());
}

void tst_OpenOcdProbe::realProgramMemoryErrorsBecomeErrors()
{
    if (m_realPort == 0)
        QSKIP("openocd is not installed");
    COpenOcdProbe probe(QStringLiteral("127.0.0.1"), m_realPort);
    QString error;
    QVERIFY2(probe.Open(0, 0, error) && probe.Connect(1000000, error), qPrintable(error));
    quint8 bytes[16] = {};
    // The expected warning has to be announced before the call that logs it, and the test fails if
    // it does not come. Only one is announced, because the write failure that follows is not
    // logged again.
    QTest::ignoreMessage(QtWarningMsg, "probe: OpenOCD: read_memory: failed to read memory");
    QVERIFY(!probe.ReadMem(kRam, 16, bytes));
    QCOMPARE(probe.LastError(), QStringLiteral("OpenOCD: read_memory: failed to read memory"));
    // Logged once per run of failures; the text stays that of the last one.
    QVERIFY(!probe.WriteU32(kRam, 0x12345678));
    QCOMPARE(probe.LastError(), QStringLiteral("OpenOCD: write_memory: failed to write memory"));
    // The connection survives an error reply.
    QVERIFY(probe.IsOpen());
    // An odd address with 3 bytes needs byte-wide accesses; the error text has to be the same as
    // for the aligned read above.
    QVERIFY(!probe.ReadMem(kRam + 1, 3, bytes));
    QCOMPARE(probe.LastError(), QStringLiteral("OpenOCD: read_memory: failed to read memory"));
    probe.Close();
}

// Each row pairs a command for the real program with one for the scripted server, and the two
// replies must be equal. Except for the last row both get the same command, aimed at an address
// where neither has memory, so that the failure replies can be compared.
void tst_OpenOcdProbe::scriptedRepliesMatchTheRealProgram_data()
{
    QTest::addColumn<QString>("realCommand");
    QTest::addColumn<QString>("scriptedCommand");
    const auto same = [](const char *name, const QString &command) { QTest::newRow(name) << command << command; };
    same("version", QStringLiteral("version"));
    same("read_memory known", QStringLiteral("info commands read_memory"));
    same("read failure", QStringLiteral("read_memory 0x%1 32 4").arg(kNoRam, 0, 16));
    same("write failure", QStringLiteral("write_memory 0x%1 32 {0x1 0x2}").arg(kNoRam, 0, 16));
    same("zero-length write", QStringLiteral("write_memory 0x%1 32 {}").arg(kNoRam, 0, 16));
    same("bad width", QStringLiteral("read_memory 0x%1 33 1").arg(kNoRam, 0, 16));
    // 70000 elements exceed the 65536 that the row's name refers to, so this compares the refusal
    // of an oversized count, not a failed access.
    same("over 64K elements", QStringLiteral("read_memory 0x%1 8 70000").arg(kNoRam, 0, 16));
    same("unknown command", QStringLiteral("bogus 1 2"));
    // The list of values of a successful read: the real testee target reads no memory, so the
    // same list is made by Tcl's own list formatting there.
    QTest::newRow("read values") << QStringLiteral("list 0x12 0x0 0xdeadbeef")
                                 << QStringLiteral("read_memory 0x%1 32 3").arg(kRam + 0x100, 0, 16);
}

void tst_OpenOcdProbe::scriptedRepliesMatchTheRealProgram()
{
    if (m_realPort == 0)
        QSKIP("openocd is not installed");
    QFETCH(QString, realCommand);
    QFETCH(QString, scriptedCommand);
    QByteArray values;
    // The words are stored in the byte order of the target, so 0x12 becomes 12 00 00 00. The three
    // of them fill the 12 bytes that the "read values" row reads back as 32-bit values.
    for (quint32 v : {0x12u, 0x0u, 0xdeadbeefu}) {
        char word[4];
        qToLittleEndian(v, word);
        values.append(word, 4);
    }
    m_peer.SetRam(kRam + 0x100, values);
    const QByteArray real = RawReply(m_realPort, realCommand);
    // Without this check two failed connections would compare equal, as RawReply gives the same
    // placeholder text for both.
    QVERIFY2(real.endsWith(COpenOcdClient::kTerminator), real.constData());
    QCOMPARE(RawReply(m_peer.Port(), scriptedCommand), real);
}

// Gives a connected probe with a connection of its own, so a fault that closes one does not reach
// the next test. QVERIFY cannot be used in a function that returns a value; failure is therefore a
// null pointer, which the callers have to check.
std::unique_ptr<COpenOcdProbe> tst_OpenOcdProbe::OpenScripted()
{
    auto probe = std::make_unique<COpenOcdProbe>(QStringLiteral("127.0.0.1"), m_peer.Port());
    QString error;
    if (!probe->Open(0, 0, error) || !probe->Connect(4000000, error)) {
        qWarning().noquote() << error;
        return nullptr;
    }
    // Whatever Open and Connect sent is forgotten, so the first logged command is the first one of
    // the test itself.
    m_peer.ClearCommands();
    return probe;
}

// The access width follows from the alignment of both address and size: offset 0x42 with 6 bytes
// gives three 16-bit reads, while offset 0x43 with 5 bytes leaves only single bytes.
void tst_OpenOcdProbe::readsAndWritesAtEveryWidth_data()
{
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("firstRead");
    QTest::newRow("word") << 0x40u << 4 << QStringLiteral("read_memory 0x20000040 32 1");
    QTest::newRow("half-words") << 0x42u << 6 << QStringLiteral("read_memory 0x20000042 16 3");
    QTest::newRow("odd bytes") << 0x43u << 5 << QStringLiteral("read_memory 0x20000043 8 5");
    QTest::newRow("one byte") << 0x7u << 1 << QStringLiteral("read_memory 0x20000007 8 1");
    // 10000 bytes are split into 4096, 4096 and 1808. The first command therefore asks for 1024
    // words.
    QTest::newRow("three chunks") << 0x1000u << 10000 << QStringLiteral("read_memory 0x20001000 32 1024");
}

void tst_OpenOcdProbe::readsAndWritesAtEveryWidth()
{
    QFETCH(quint32, offset);
    QFETCH(int, size);
    QFETCH(QString, firstRead);
    std::unique_ptr<COpenOcdProbe> probe = OpenScripted();
    QVERIFY(probe);
    const QByteArray image = Pattern(size, int(offset));
    m_peer.SetRam(kRam + offset, image);
    QByteArray read(size, '\0');
    QVERIFY2(probe->ReadMem(kRam + offset, size, reinterpret_cast<quint8 *>(read.data())), qPrintable(probe->LastError()));
    QCOMPARE(read, image);
    QCOMPARE(m_peer.Commands().value(0), firstRead);
    // Rounded-up division: with chunks of 4096 bytes, 10000 bytes give 14095 / 4096 = 3 commands.
    // This has to be checked before the write below adds commands of its own.
    QCOMPARE(m_peer.Commands().size(), (size + COpenOcdProbe::kMaxChunk - 1) / COpenOcdProbe::kMaxChunk);

    // Seed 99 differs from the row offsets modulo 256, so every byte differs from the image read
    // before and one that was not written is noticed.
    const QByteArray written = Pattern(size, 99);
    QVERIFY2(probe->WriteMem(kRam + offset, size, reinterpret_cast<const quint8 *>(written.constData())),
             qPrintable(probe->LastError()));
    QCOMPARE(m_peer.Ram(kRam + offset, size), written);
    // Nothing beyond the written span changed.
    QCOMPARE(m_peer.Ram(kRam + offset + quint32(size), 4), QByteArray(4, '\0'));
}

void tst_OpenOcdProbe::registersResetAndVersion()
{
    std::unique_ptr<COpenOcdProbe> probe = OpenScripted();
    QVERIFY(probe);
    QCOMPARE(probe->Version(), QLatin1String(CScriptedOpenOcd::kVersion));
    m_peer.SetRegister(QStringLiteral("pc"), 0x0800041c);
    m_peer.SetRegister(QStringLiteral("xPSR"), 0x61000000);
    quint32 value = 0;
    QVERIFY(probe->ReadReg(ARM_REG_R15, value));
    QCOMPARE(value, 0x0800041cu);
    QVERIFY(probe->ReadReg(ARM_REG_XPSR, value));
    QCOMPARE(value, 0x61000000u);
    // The core is halted around the read only when it runs.
    QVERIFY(m_peer.Commands().last().contains(QStringLiteral("if {$orvane_state eq \"running\"} {halt}")));
    // The scripted server was given only pc and xPSR, so msp is unknown to it.
    QTest::ignoreMessage(QtWarningMsg, "probe: OpenOCD: unknown register 'msp'");
    QVERIFY(!probe->ReadReg(ARM_REG_MSP, value));
    // The count is one past the last register and serves as an index out of range.
    QVERIFY(!probe->ReadReg(ARM_REG(ARM_REG_COUNT), value));
    QVERIFY(probe->ResetTarget());
    QCOMPARE(m_peer.Commands().last(), QStringLiteral("reset run"));
}

void tst_OpenOcdProbe::rttThroughMemoryAccesses()
{
    using namespace RttLayout;
    std::unique_ptr<COpenOcdProbe> probe = OpenScripted();
    QVERIFY(probe);
    // A control block with one up and one down channel of 64 bytes; the up channel holds
    // "hello" wrapped around its end.
    const quint32 block = kRam + 0x8000;
    const quint32 upBuffer = kRam + 0x8100;
    const quint32 downBuffer = kRam + 0x8200;
    // Fields not set below stay zero, which makes the down channel start empty with both offsets
    // at 0.
    QByteArray head(int(kDescriptors + 2 * kDescriptorSize), '\0');
    head.replace(0, int(sizeof(kId)), QByteArray(kId, int(sizeof(kId))));
    const auto put = [&head](quint32 at, quint32 value) { qToLittleEndian(value, head.data() + at); };
    put(kUpCount, 1);
    put(kDownCount, 1);
    const quint32 up = kDescriptors;
    const quint32 down = kDescriptors + kDescriptorSize;
    put(up + kBuffer, upBuffer);
    put(up + kSize, 64);
    // Write offset 3 and read offset 62 in a ring of 64 leave (3 - 62) mod 64 = 5 bytes to read:
    // positions 62 and 63, then 0 to 2.
    put(up + kWriteOffset, 3);
    put(up + kReadOffset, 62);
    put(down + kBuffer, downBuffer);
    put(down + kSize, 64);
    m_peer.SetRam(block, head);
    m_peer.SetRam(upBuffer + 62, "he");
    m_peer.SetRam(upBuffer, "llo");

    QVERIFY(probe->RTTStart(block));
    char text[32] = {};
    QCOMPARE(probe->RTTRead(0, int(sizeof text), text), 5);
    QCOMPARE(QByteArray(text, 5), QByteArray("hello"));
    // The host has to store its new read offset on the target: 62 + 5 wraps to 3, which equals the
    // write offset. The ring is then empty and the next read gives 0.
    QCOMPARE(qFromLittleEndian<quint32>(m_peer.Ram(block + up + kReadOffset, 4).constData()), 3u);
    QCOMPARE(probe->RTTRead(0, int(sizeof text), text), 0);
    QCOMPARE(probe->RTTWrite(0, 4, "cmd\n"), 4);
    QCOMPARE(m_peer.Ram(downBuffer, 4), QByteArray("cmd\n"));
    QCOMPARE(qFromLittleEndian<quint32>(m_peer.Ram(block + down + kWriteOffset, 4).constData()), 4u);
    QVERIFY(probe->RTTStop());
    // After the stop a read reports -1, as distinct from the 0 of an empty ring.
    QCOMPARE(probe->RTTRead(0, int(sizeof text), text), -1);
}

void tst_OpenOcdProbe::misbehavingServerFailsInTime_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("why");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("connection dropped") << int(CScriptedOpenOcd::Fault::Drop)
                                        << QStringLiteral("closed the connection") << false;
    // A mere timeout keeps the connection, since the reply may still arrive and be skipped. The
    // other two faults end the connection.
    QTest::newRow("reply without terminator")
        << int(CScriptedOpenOcd::Fault::NoTerminator)
        << QStringLiteral("did not answer \"read_memory 0x20000000 32 1\" within 2000 ms") << true;
    QTest::newRow("reply too large") << int(CScriptedOpenOcd::Fault::Huge)
                                     << QStringLiteral("sent more than 262144 bytes without ending its reply") << false;
}

void tst_OpenOcdProbe::misbehavingServerFailsInTime()
{
    QFETCH(int, fault);
    QFETCH(QString, why);
    QFETCH(bool, staysOpen);
    std::unique_ptr<COpenOcdProbe> probe = OpenScripted();
    QVERIFY(probe);
    // Armed only after OpenScripted, otherwise the commands of Open or Connect would use up the
    // fault.
    m_peer.FailNext(CScriptedOpenOcd::Fault(fault));
    quint8 bytes[4];
    QElapsedTimer timer;
    timer.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^probe: ")));
    QVERIFY(!probe->ReadMem(kRam, 4, bytes));
    // The 2 s on top of the exchange timeout allow for a slow machine; what matters is that the
    // call does not hang.
    QVERIFY(timer.elapsed() < COpenOcdProbe::kExchangeTimeoutMs + 2000);
    QVERIFY2(probe->LastError().contains(why), qPrintable(probe->LastError()));
    QCOMPARE(probe->IsOpen(), staysOpen);
}

void tst_OpenOcdProbe::lateReplyIsSkipped()
{
    std::unique_ptr<COpenOcdProbe> probe = OpenScripted();
    QVERIFY(probe);
    m_peer.SetRam(kRam, QByteArray::fromHex("11223344"));
    m_peer.SetRam(kRam + 4, QByteArray::fromHex("55667788"));
    // The reply comes 1500 ms after the first read has given up. The second read is waiting by
    // then, and the extra delay has to stay below its own timeout, or that read would fail too.
    m_peer.FailNext(CScriptedOpenOcd::Fault::Late, COpenOcdProbe::kExchangeTimeoutMs + 1500);
    quint8 bytes[4];
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not answer")));
    QVERIFY(!probe->ReadMem(kRam, 4, bytes));
    // The late reply to the first read arrives first and is not taken for the second one's.
    QVERIFY2(probe->ReadMem(kRam + 4, 4, bytes), qPrintable(probe->LastError()));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(bytes), 4), QByteArray::fromHex("55667788"));
    // A further read shows that requests and replies are in step again, not just that one reply
    // was dropped.
    QVERIFY(probe->ReadMem(kRam, 4, bytes));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(bytes), 4), QByteArray::fromHex("11223344"));
}

void tst_OpenOcdProbe::noServerAndNoTarget()
{
    // Nothing listens on a port that was just released, so the connection is refused.
    COpenOcdProbe nobody(QStringLiteral("127.0.0.1"), FreePort());
    QString error;
    QVERIFY(!nobody.Open(0, 0, error));
    QVERIFY2(error.startsWith(QStringLiteral("OpenOCD is not reachable: cannot connect to 127.0.0.1:")), qPrintable(error));
    QVERIFY(!nobody.IsOpen());

    if (m_realPort == 0)
        QSKIP("openocd is not installed");
    // The real program with no target configured.
    QProcess bare;
    const quint16 port = FreePort();
    bare.setProcessChannelMode(QProcess::MergedChannels);
    bare.start(QStandardPaths::findExecutable(QStringLiteral("openocd")),
               {"-c", "adapter driver dummy", "-c", "transport select jtag", "-c", "gdb_port disabled",
                "-c", "telnet_port disabled", "-c", QStringLiteral("tcl_port %1").arg(port)});
    QVERIFY(bare.waitForStarted(5000));
    COpenOcdProbe probe(QStringLiteral("127.0.0.1"), port);
    QElapsedTimer timer;
    timer.start();
    // Open fails until the new process listens, so it is repeated for up to 10 s. This takes the
    // place of the log check in initTestCase.
    while (!probe.Open(0, 0, error) && timer.elapsed() < 10000)
        QTest::qWait(50);
    QVERIFY2(probe.IsOpen(), qPrintable(error));
    // Open needs only the server; the missing target is noticed in Connect.
    QVERIFY(!probe.Connect(1000000, error));
    QCOMPARE(error, QStringLiteral("OpenOCD at 127.0.0.1:%1 has no target configured").arg(port));
    probe.Close();
    bare.kill();
    bare.waitForFinished(3000);
}

QTEST_MAIN(tst_OpenOcdProbe)
#include "tst_openocdprobe.moc"
