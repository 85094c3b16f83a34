// The simulated target as a user starts it: argument checks, the variable list, and each way
// of serving (TCP server, TCP client that reconnects, fault of a dropped link).
#include "agentcodec.h"
#include "packet.h"
#include "simfirmware.h"
#include "simtargetrunner.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// One read over a connected socket, the way the program's links frame it.
bool ReadOver(QTcpSocket &socket, quint8 seq, quint32 addr, int size, QByteArray &payload)
{
    ReadReqPacket request;
    request.Set(addr, quint32(size));
    socket.write(request.Encode(seq));
    QByteArray reply;
    // A reply may arrive in pieces. The 3 s count for each piece, and a dropped connection also
    // ends the wait with false.
    while (!IsFrameComplete(reply)) {
        if (!socket.waitForReadyRead(3000))
            return false;
        reply += socket.readAll();
    }
    // An empty payload is still a success here; a reply to another sequence number is not.
    return ReadRespPacket().Decode(seq, reply, payload);
}

// A failed read gives 0, which cannot pass for a counter that has moved on.
quint32 CounterOver(QTcpSocket &socket, quint8 seq)
{
    QByteArray payload;
    if (!ReadOver(socket, seq, CSimFirmware::Symbol(QStringLiteral("g_counter")).addr, 4, payload)
        || payload.size() != 4)
        return 0;
    return qFromLittleEndian<quint32>(payload.constData());
}

} // namespace

// Each test starts a target of its own, so a spent fault or a moved counter does not reach the
// next one.
class tst_SimTargetCli : public QObject
{
    Q_OBJECT

private slots:
    void refusesBadArguments_data();
    void refusesBadArguments();
    void writesTheVariableList();
    void servesAsTcpServer();
    void dialsAgainAfterADrop();
    void hangsUpOnce();
};

void tst_SimTargetCli::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no way to serve") << QStringList();
    // "--listen 0" is valid by itself and takes a free port, so in the rows that begin with it the
    // other argument is what gets refused.
    QTest::newRow("two ways to serve") << QStringList{"--listen", "0", "--connect", "127.0.0.1:5000"};
    QTest::newRow("listen on no port") << QStringList{"--listen", "127.0.0.1:"};
    QTest::newRow("listen on a host name") << QStringList{"--listen", "localhost:5000"};
    QTest::newRow("port too large") << QStringList{"--listen", "70000"};
    QTest::newRow("connect without a host") << QStringList{"--connect", "5000"};
    // Port 0 asks for a free port only when listening; there is nothing to dial at it.
    QTest::newRow("connect to port 0") << QStringList{"--connect", "127.0.0.1:0"};
    QTest::newRow("baud not a number") << QStringList{"--serial", "/dev/null", "--baud", "fast"};
    QTest::newRow("tick 0") << QStringList{"--listen", "0", "--tick", "0"};
    QTest::newRow("negative hang-up count") << QStringList{"--listen", "0", "--hangup-after", "-1"};
    QTest::newRow("unknown option") << QStringList{"--listen", "0", "--fast"};
    QTest::newRow("stray argument") << QStringList{"--listen", "0", "extra"};
    // The arguments are well formed here; it is opening the device that fails, with the same exit
    // code.
    QTest::newRow("no such serial device") << QStringList{"--serial", "/dev/orvane-no-such-port"};
}

void tst_SimTargetCli::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    // Started without CSimTargetRunner, which merges the two output channels; the last check needs
    // standard error by itself.
    process.start(CSimTargetRunner::Program(), arguments);
    // A target that accepted the arguments would go on serving, so it shows up here as a timeout.
    QVERIFY(process.waitForFinished(5000));
    // Checked first, because the exit code means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().startsWith("orvane_simtarget: "));
}

void tst_SimTargetCli::writesTheVariableList()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("symbols.txt"));
    CSimTargetRunner target;
    QString error;
    QVERIFY2(target.Start({"--listen", "0", "--symbols", file}, error), qPrintable(error));
    // Start has returned, so the file has to be complete by the time the ready line is printed.
    QFile list(file);
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(list.readAll()), CSimFirmware::SymbolTable());
    // What it printed names the same addresses.
    QCOMPARE(target.Addresses().size(), CSimFirmware::Symbols().size());
    for (const SimSymbol &symbol : CSimFirmware::Symbols())
        QCOMPARE(target.Address(symbol.name), symbol.addr);
}

void tst_SimTargetCli::servesAsTcpServer()
{
    CSimTargetRunner target;
    QString error;
    QVERIFY2(target.Start({"--listen", "0", "--tick", "5"}, error), qPrintable(error));
    QVERIFY(target.Port() != 0);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, target.Port());
    QVERIFY(socket.waitForConnected(3000));
    const quint32 first = CounterOver(socket, 1);
    quint8 seq = 1;
    // QTRY_VERIFY evaluates this again and again, and each try takes the next sequence number so
    // that its reply can be told from an earlier one.
    QTRY_VERIFY(CounterOver(socket, ++seq) > first);

    // Memory the target lacks: no data, and no acknowledgement.
    QByteArray payload("x");
    // payload starts as x, so finding it empty shows that Decode cleared it.
    QVERIFY(ReadOver(socket, ++seq, 0x10000000, 4, payload));
    QVERIFY(payload.isEmpty());
    WriteReqPacket write;
    write.Set(0x10000000, 1, QByteArray(1, '\1'));
    socket.write(write.Encode(++seq));
    QByteArray reply;
    while (!IsFrameComplete(reply) && socket.waitForReadyRead(3000))
        reply += socket.readAll();
    QVERIFY(!WriteRespPacket().Decode(seq, reply));
    // The size proves that a full reply came and was a refusal; a timeout would fail Decode as
    // well.
    QCOMPARE(reply.size(), PacketFrame::WRITE_REPLY_SIZE);
}

void tst_SimTargetCli::dialsAgainAfterADrop()
{
    // The roles are turned round: the test listens and the target dials.
    QTcpServer program;
    QVERIFY(program.listen(QHostAddress::LocalHost, 0));
    CSimTargetRunner target;
    QString error;
    QVERIFY2(target.Start({"--connect", QStringLiteral("127.0.0.1:%1").arg(program.serverPort())}, error),
             qPrintable(error));
    QVERIFY(program.waitForNewConnection(5000));
    QTcpSocket *first = program.nextPendingConnection();
    const quint32 setpoint = CSimFirmware::Symbol(QStringLiteral("g_setpoint")).addr;
    QByteArray payload;
    QVERIFY(ReadOver(*first, 1, setpoint, 4, payload));
    // abort closes at once, without waiting for anything still to be sent.
    first->abort();
    delete first;
    // The device comes back on its own.
    QVERIFY(program.waitForNewConnection(5000));
    QTcpSocket *second = program.nextPendingConnection();
    QVERIFY(ReadOver(*second, 2, setpoint, 4, payload));
    // 1000 is the set point's starting value.
    QCOMPARE(qFromLittleEndian<qint32>(payload.constData()), 1000);
    delete second;
}

void tst_SimTargetCli::hangsUpOnce()
{
    CSimTargetRunner target;
    QString error;
    QVERIFY2(target.Start({"--listen", "0", "--hangup-after", "2"}, error), qPrintable(error));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, target.Port());
    QVERIFY(socket.waitForConnected(3000));
    QByteArray payload;
    QVERIFY(ReadOver(socket, 1, CSimFirmware::RTT_ADDR, 16, payload));
    QVERIFY(ReadOver(socket, 2, CSimFirmware::RTT_ADDR, 16, payload));
    // Two answers are allowed, so the third request gets none and the read fails.
    QVERIFY(!ReadOver(socket, 3, CSimFirmware::RTT_ADDR, 16, payload));
    // The state comes first because waitForDisconnected returns false on a socket that is already
    // unconnected.
    QVERIFY(socket.state() != QAbstractSocket::ConnectedState || socket.waitForDisconnected(3000));
    // The message may arrive after the socket closes, so the output is polled.
    QTRY_VERIFY(target.Output().contains(QStringLiteral("hanging up instead of answering request 3")));

    // The fault is spent: a new connection is served.
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, target.Port());
    QVERIFY(again.waitForConnected(3000));
    QVERIFY(ReadOver(again, 1, CSimFirmware::RTT_ADDR, 16, payload));
    QVERIFY(payload.startsWith("SEGGER RTT"));
}

QTEST_GUILESS_MAIN(tst_SimTargetCli)
#include "tst_simtarget_cli.moc"
