// The GDB remote protocol pieces: the framing (checksums, escapes, run lengths), the target
// description, and the client's conversation with a scripted server (acknowledgements and
// retransmissions, replies set aside, errors, a server that drops, stalls or floods). The
// back end against a real server is tested with QEMU's stub (tests/tools/firmware).
#include "gdbpacket.h"
#include "gdbregistermap.h"
#include "gdbremoteclient.h"

#include <QHostAddress>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

namespace {

// A frame as a server writes it, without escaping: for replies holding "*" run lengths.
QByteArray RawFrame(const QByteArray &body)
{
    // The checksum is the sum of the body's bytes as sent, modulo 256, in two lowercase hex
    // digits. "OK" is 0x4f + 0x4b = 0x9a, giving "$OK#9a". The padding matters for sums below 16,
    // such as the empty body's "00".
    return '$' + body + '#' + QByteArray::number(GdbPacket::Checksum(body), 16).rightJustified(2, '0');
}

// A GDB server that answers each frame it receives (and each "-") with the next of its
// scripted byte strings; "+" is taken silently. In a thread of its own.
class ScriptedGdbServer : public QThread
{
public:
    explicit ScriptedGdbServer(const QList<QByteArray> &script) : m_script(script) {}
    ~ScriptedGdbServer() override
    {
        // Ends the event loop in run() and waits for it to return. The thread works on the members
        // below, so they must not be destroyed before it has finished.
        quit();
        wait();
    }
    // Starts the thread and blocks until run() is listening, so the port returned is ready to
    // connect to. The semaphore also makes the write to m_port visible here without the mutex.
    quint16 Start()
    {
        start();
        m_started.acquire();
        return m_port;
    }
    // What the client sent, frames and "-" alike, in order.
    QList<QByteArray> Received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }

protected:
    void run() override
    {
        // The server and its sockets are made inside run() so that they belong to this thread and
        // their signals are handled by its exec().
        QTcpServer server;
        // Port 0 lets the system pick a free one, so tests running at the same time do not compete
        // for a fixed port.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        // Holds bytes from one read to the next, since TCP may deliver half a frame or several at
        // once.
        QByteArray pending;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            // The socket pointer is captured by value because it is a local of the outer lambda,
            // gone when that returns. The rest is captured by reference and lives in run() until
            // exec() ends.
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                pending += socket->readAll();
                for (;;) {
                    while (pending.startsWith('+'))
                        pending.remove(0, 1);
                    QByteArray token;
                    if (pending.startsWith('-')) {
                        token = "-";
                    } else {
                        // A frame ends two checksum digits after its "#": in "$OK#9a" the "#" is
                        // at 3 and the token is 6 bytes. With fewer bytes there, they stay in
                        // pending until the next read.
                        const int hash = pending.indexOf('#');
                        if (hash < 0 || pending.size() < hash + 3)
                            return;
                        token = pending.left(hash + 3);
                    }
                    pending.remove(0, token.size());
                    QByteArray answer;
                    {
                        // The token is recorded before its answer is written, so a client that has
                        // the answer finds its request in Received(). The lock is released before
                        // the write.
                        QMutexLocker lock(&m_mutex);
                        m_received << token;
                        // Once the script has run out the answer is empty and the server stays
                        // silent while keeping the connection open.
                        answer = m_script.isEmpty() ? QByteArray() : m_script.takeFirst();
                    }
                    // abort() closes the socket at once, so nothing more may be read from or
                    // written to it here.
                    if (answer == "<drop>") {
                        socket->abort();
                        return;
                    }
                    socket->write(answer);
                }
            });
        });
        m_started.release();
        exec();
    }

private:
    // Guards m_script and m_received, which the server thread changes while the test thread reads.
    // Mutable because Received() is const.
    mutable QMutex m_mutex;
    QList<QByteArray> m_script;
    QList<QByteArray> m_received;
    quint16 m_port = 0;
    QSemaphore m_started;
};

} // namespace

// The first half checks the packet functions and the register map on byte strings alone. The
// conversation tests run CGdbRemoteClient over loopback against a ScriptedGdbServer, each with its
// own server and script.
class tst_GdbRemote : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void scanning_data();
    void scanning();
    void replyKinds();
    void targetDescription();

    void conversation_data();
    void conversation();
    void setAsideStopReply();
    void brokenServerFailsInTime_data();
    void brokenServerFailsInTime();
};

void tst_GdbRemote::framing_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("qSupported") << QByteArray("qSupported") << QByteArray("$qSupported#37");
    // The sum of these bytes is 0x24f, of which the low byte 4f is sent.
    QTest::newRow("read") << QByteArray("m20000000,4") << QByteArray("$m20000000,4#4f");
    QTest::newRow("empty") << QByteArray() << QByteArray("$#00");
    // Binary data of "X": the four special bytes go out escaped, the sum over what is sent.
    QTest::newRow("escapes") << QByteArray("X0,4:$#}*") << QByteArray("X0,4:}\x04}\x03}]}\x0a").prepend('$').append("#00");
}

void tst_GdbRemote::framing()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    // For a row with a payload and "#00", the checksum is worked out here from the escaped body;
    // cutting 4 bytes removes the "$" and the "#00". The empty payload keeps "#00", which is its
    // true sum.
    if (frame.endsWith("#00") && !payload.isEmpty()) {
        const QByteArray body = frame.mid(1, frame.size() - 4);
        frame = RawFrame(body);
    }
    QCOMPARE(GdbPacket::Frame(payload), frame);
    // And back: the scan gives the payload again.
    QByteArray decoded;
    int consumed = 0;
    QCOMPARE(GdbPacket::Take(frame, decoded, consumed), GdbPacket::Scan::Complete);
    QCOMPARE(decoded, payload);
    QCOMPARE(consumed, frame.size());
}

void tst_GdbRemote::scanning_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("scan");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("consumed");
    const QByteArray ok = RawFrame("OK");
    // The two leading acknowledgements count as consumed, 2 + 6 bytes, but the "+" behind the
    // frame is left in the buffer.
    QTest::newRow("acks before the frame") << QByteArray("++") + ok + "+" << int(GdbPacket::Scan::Complete) << QByteArray("OK") << 2 + ok.size();
    QTest::newRow("no checksum yet") << QByteArray("$OK#9") << int(GdbPacket::Scan::Incomplete) << QByteArray() << 0;
    QTest::newRow("no frame") << QByteArray("+") << int(GdbPacket::Scan::Incomplete) << QByteArray() << 0;
    // The sum of "OK" is 9a. A bad frame still reports its 6 bytes as consumed, so a caller can
    // step over it and go on.
    QTest::newRow("wrong checksum") << QByteArray("$OK#9b") << int(GdbPacket::Scan::BadChecksum) << QByteArray() << 6;
    // "0* " is "0" and 3 more; "f*!" "f" and 4 more.
    QTest::newRow("run lengths") << RawFrame("0* 1f*!") << int(GdbPacket::Scan::Complete) << QByteArray("00001fffff") << 11;
    QTest::newRow("escaped byte") << RawFrame("a}]b") << int(GdbPacket::Scan::Complete) << QByteArray("a}b") << 8;
    // This and the next two rows carry a correct checksum around a body that cannot be decoded,
    // and they are reported the same way as a wrong sum. 0x1f would mean 2 copies, below the least
    // allowed.
    QTest::newRow("run without a byte") << RawFrame("* 0") << int(GdbPacket::Scan::BadChecksum) << QByteArray() << 7;
    QTest::newRow("run count below 3") << RawFrame("0*\x1f") << int(GdbPacket::Scan::BadChecksum) << QByteArray() << 7;
    QTest::newRow("escape at the end") << RawFrame("a}") << int(GdbPacket::Scan::BadChecksum) << QByteArray() << 6;
}

void tst_GdbRemote::scanning()
{
    QFETCH(QByteArray, data);
    QFETCH(int, scan);
    QFETCH(QByteArray, payload);
    QFETCH(int, consumed);
    QByteArray got;
    int used = 0;
    QCOMPARE(int(GdbPacket::Take(data, got, used)), scan);
    // With an incomplete frame neither count nor payload is compared, and with a bad one just the
    // count, so the table's empty cells there are not requirements.
    if (scan != int(GdbPacket::Scan::Incomplete))
        QCOMPARE(used, consumed);
    if (scan == int(GdbPacket::Scan::Complete))
        QCOMPARE(got, payload);
}

void tst_GdbRemote::replyKinds()
{
    QVERIFY(GdbPacket::IsStopReply("T05thread:01;"));
    QVERIFY(GdbPacket::IsStopReply("S02"));
    QVERIFY(GdbPacket::IsStopReply("W00"));
    QVERIFY(!GdbPacket::IsStopReply("OK"));
    // A "T" or "S" needs two hex digits after it; the letter alone does not make a stop reply.
    QVERIFY(!GdbPacket::IsStopReply("Tx5"));
    QVERIFY(GdbPacket::IsConsoleOutput("O48690a"));
    // "OK" begins with the letter of console output, but "K" is no hex digit. Mistaking it would
    // make a client skip the answer it waits for.
    QVERIFY(!GdbPacket::IsConsoleOutput("OK"));
    QVERIFY(GdbPacket::IsError("E14"));
    // An error is "E" with two digits; one digit is not enough.
    QVERIFY(!GdbPacket::IsError("E1"));
    QVERIFY(!GdbPacket::IsError("00112233"));
    QByteArray bytes;
    QVERIFY(GdbPacket::FromHex("0aFF", bytes));
    QCOMPARE(bytes, QByteArray("\x0a\xff", 2));
    // Half a byte and a character that is no hex digit are both refused.
    QVERIFY(!GdbPacket::FromHex("0aF", bytes));
    QVERIFY(!GdbPacket::FromHex("0g", bytes));
}

void tst_GdbRemote::targetDescription()
{
    const QHash<QString, QByteArray> documents = {
        {"target.xml", "<?xml version=\"1.0\"?><target><architecture>arm</architecture>"
                       "<xi:include href=\"core.xml\"/><xi:include href=\"system.xml\"/></target>"},
        {"core.xml", "<feature name=\"org.gnu.gdb.arm.m-profile\">"
                     "<reg name=\"r0\" bitsize=\"32\"/><reg name=\"r1\" bitsize=\"32\"/>"
                     "<reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>"
                     "<reg name=\"xpsr\" bitsize=\"32\" regnum=\"25\"/></feature>"},
        {"system.xml", "<feature name=\"system\"><reg name=\"msp\" bitsize=\"32\"/></feature>"},
    };
    QStringList fetched;
    // Takes the server's place for Load(): hands out a document by name and notes the order of the
    // requests, which has to follow the includes in target.xml.
    const auto fetch = [&](const QString &annex, QByteArray &xml, QString &error) {
        fetched << annex;
        if (!documents.contains(annex)) {
            error = QStringLiteral("no %1").arg(annex);
            return false;
        }
        xml = documents.value(annex);
        return true;
    };
    CGdbRegisterMap map;
    QString error;
    QVERIFY2(map.Load(fetch, error), qPrintable(error));
    QCOMPARE(fetched, (QStringList{"target.xml", "core.xml", "system.xml"}));
    // Found whatever the case of the name. Registers without a regnum are numbered in order from
    // 0, so pc, after r0 and r1, is 2.
    QCOMPARE(map.Number(QStringLiteral("PC")), 2);
    QCOMPARE(map.Number(QStringLiteral("xpsr")), 25);
    QCOMPARE(map.Number(QStringLiteral("msp")), 26); // numbered on from the one before
    QCOMPARE(map.Number(QStringLiteral("control")), -1);
    int offset = 0;
    int bytes = 0;
    QVERIFY(map.Offset(2, offset, bytes));
    // r0 and r1 take 4 bytes each, which puts register 2 at byte 8.
    QCOMPARE(offset, 8);
    QCOMPARE(bytes, 4);
    QVERIFY(!map.Offset(25, offset, bytes)); // registers 3 to 24 are unknown: no "g" offset

    CGdbRegisterMap broken;
    // The fetch itself succeeds but delivers XML that breaks off, so the error has to come from
    // the parsing.
    const auto fails = [](const QString &, QByteArray &xml, QString &) {
        xml = "<target><reg name=\"r0\"";
        return true;
    };
    QVERIFY(!broken.Load(fails, error));
    QVERIFY2(error.contains(QStringLiteral("not well-formed")), qPrintable(error));

    CGdbRegisterMap classic;
    classic.LoadClassicArm();
    QCOMPARE(classic.Number(QStringLiteral("sp")), 13);
    QCOMPARE(classic.Number(QStringLiteral("xpsr")), 25);
    QVERIFY(classic.Offset(25, offset, bytes));
    // Before xpsr come 16 core registers of 4 bytes, 8 floating-point ones of 12 and their 4-byte
    // status register: 64 + 96 + 4 = 164.
    QCOMPARE(offset, 16 * 4 + 8 * 12 + 4);
}

// Entry n of a script answers the n-th frame or "-" from the client. With ackMode on the server's
// first answer opens with "+" or "-"; with it off the replies stand alone.
void tst_GdbRemote::conversation_data()
{
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<bool>("ackMode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<QByteArray>>("received");
    QTest::addColumn<int>("retransmits");
    const QByteArray request = GdbPacket::Frame("m0,4");
    const QByteArray ok = RawFrame("OK");
    QTest::newRow("acknowledged") << QList<QByteArray>{"+" + RawFrame("01020304")} << true << QByteArray("01020304")
                                  << QList<QByteArray>{request} << 0;
    // The quote character is 34, so 5 more zeros follow the first: six in all.
    QTest::newRow("run-length reply") << QList<QByteArray>{"+" + RawFrame("0*\"")} << true << QByteArray("000000")
                                      << QList<QByteArray>{request} << 0;
    // The client answers the wrong sum with "-" and gets the reply again. The request went out
    // once, so retransmits stays 0; it counts repeated requests, as in the next row.
    QTest::newRow("bad checksum asked again")
        << QList<QByteArray>{"+$OK#00", "$OK#9a"} << true << QByteArray("OK") << QList<QByteArray>{request, "-"} << 0;
    QTest::newRow("server asks again") << QList<QByteArray>{"-", "+" + ok} << true << QByteArray("OK")
                                       << QList<QByteArray>{request, request} << 1;
    QTest::newRow("console output skipped") << QList<QByteArray>{RawFrame("O6869") + ok} << false << QByteArray("OK")
                                            << QList<QByteArray>{request} << 0;
    // An error from the target is still an answer: Request() succeeds and hands "E14" over for the
    // caller to judge.
    QTest::newRow("error reply") << QList<QByteArray>{RawFrame("E14")} << false << QByteArray("E14")
                                 << QList<QByteArray>{request} << 0;
}

void tst_GdbRemote::conversation()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(bool, ackMode);
    QFETCH(QByteArray, reply);
    QFETCH(QList<QByteArray>, received);
    QFETCH(int, retransmits);
    ScriptedGdbServer server(script);
    CGdbRemoteClient client;
    QString error;
    QVERIFY2(client.Connect(QStringLiteral("127.0.0.1"), server.Start(), 3000, error), qPrintable(error));
    client.SetAckMode(ackMode);
    QByteArray got;
    QVERIFY2(client.Request("m0,4", 3000, got, error), qPrintable(error));
    QCOMPARE(got, reply);
    // The server drops each "+" without recording it, so the acknowledgements a client sends do
    // not belong in the expected list.
    QTRY_COMPARE(server.Received(), received);
    QCOMPARE(client.Retransmits(), retransmits);
    QVERIFY(client.IsOpen());
}

void tst_GdbRemote::setAsideStopReply()
{
    // The first entry puts a stop reply ahead of the "OK" to "Hg0". The second just acknowledges
    // "c", and the third answers "?".
    ScriptedGdbServer server({"+" + RawFrame("T05thread:01;") + RawFrame("OK"), "+", "+" + RawFrame("T02thread:01;")});
    CGdbRemoteClient client;
    QString error;
    QVERIFY(client.Connect(QStringLiteral("127.0.0.1"), server.Start(), 3000, error));
    QByteArray got;
    QVERIFY2(client.Request("Hg0", 3000, got, error), qPrintable(error));
    QCOMPARE(got, QByteArray("OK"));
    QByteArray stop;
    // The stop reply that came in during Request() was kept and is handed out once. The second
    // call succeeds with an empty result: no stop waiting is not an error.
    QVERIFY(client.TakeStop(stop, error));
    QCOMPARE(stop, QByteArray("T05thread:01;"));
    QVERIFY(client.TakeStop(stop, error));
    QVERIFY(stop.isEmpty());
    // "c" gets only its acknowledgement; "?" gets a stop reply as its reply.
    QVERIFY2(client.Send("c", 3000, error), qPrintable(error));
    // The last argument lets a stop reply count as the answer. Without it this one would be set
    // aside like the T05 above and the request would wait for another.
    QVERIFY2(client.Request("?", 3000, got, error, true), qPrintable(error));
    QCOMPARE(got, QByteArray("T02thread:01;"));
}

void tst_GdbRemote::brokenServerFailsInTime_data()
{
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<bool>("ackMode");
    QTest::addColumn<QString>("why");
    QTest::newRow("dropped") << QList<QByteArray>{"<drop>"} << true << QStringLiteral("closed the connection");
    QTest::newRow("silent") << QList<QByteArray>{"+"} << true << QStringLiteral("did not answer in time");
    QTest::newRow("half a frame") << QList<QByteArray>{"+$0102"} << true << QStringLiteral("did not answer in time");
    // 307200 bytes and no "#": the limit has to act on an unfinished frame, or the buffer would
    // grow for as long as the server sends.
    QTest::newRow("too large") << QList<QByteArray>{"$" + QByteArray(300 * 1024, '0')} << false
                               << QStringLiteral("larger than 262144 bytes");
    // Without acknowledgements there is no "-" to ask for the frame again, so one bad checksum
    // ends the request.
    QTest::newRow("bad checksum without acknowledgements") << QList<QByteArray>{"$OK#00"} << false
                                                           << QStringLiteral("bad checksum");
    // The first sending and three repeats are each turned down, after which the client gives up.
    QTest::newRow("rejected again and again") << QList<QByteArray>{"-", "-", "-", "-"} << true
                                              << QStringLiteral("rejected a packet 4 times");
}

void tst_GdbRemote::brokenServerFailsInTime()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(bool, ackMode);
    QFETCH(QString, why);
    ScriptedGdbServer server(script);
    CGdbRemoteClient client;
    QString error;
    QVERIFY(client.Connect(QStringLiteral("127.0.0.1"), server.Start(), 3000, error));
    client.SetAckMode(ackMode);
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client.Request("m0,4", 500, got, error));
    // The request has 500 ms. The wider bound leaves room for a slow machine but still catches a
    // client that hangs or starts its time again with each retry.
    QVERIFY(timer.elapsed() < 3000);
    QVERIFY2(error.contains(why), qPrintable(error));
    // The conversation is in an unknown state: the connection is closed.
    QVERIFY(!client.IsOpen());
}

QTEST_MAIN(tst_GdbRemote)
#include "tst_gdbremote.moc"
