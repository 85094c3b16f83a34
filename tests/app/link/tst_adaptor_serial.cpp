// The serial link through a socat pty pair, with the simulated target on the other end.
#include "globalparams.h"
#include "linkserial.h"
#include "packet.h"
#include "simtargetrunner.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTest>
#include <QtEndian>

#include <future>

namespace {

// Time limits of a read: generous, since on a busy machine the target program and socat can
// stall for a while; an exchange that must end with the port is given far longer still.
constexpr int kReadMs = 10000;
constexpr int kLongReadMs = 60000;

} // namespace

// Each test gets a fresh pty pair, parameter set and link from init(). OpenLink() then joins them:
// the target talks on the first end of the pair, the link on the second. Tests that need a closed
// or failing link skip OpenLink() and fill m_params themselves.
class tst_AdaptorSerial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsWritesAndRtt();
    void cablePulledMidExchangeFailsAtOnce();
    void openFails_data();
    void openFails();
    void description();

private:
    // Starts the target on one end of a new pair and opens the link on the other.
    bool OpenLink(QString &error);
    // Also used after m_target.Stop(), so the lookup must not depend on a running target.
    quint32 Addr(const char *name) const { return m_target.Address(QLatin1String(name)); }

    std::unique_ptr<CPtyPair> m_pair;
    CSimTargetRunner m_target;
    // The link is given a pointer to this object, so it must outlive m_link; being declared
    // earlier, it is destroyed later.
    GlobalParams m_params;
    std::unique_ptr<CLinkSerial> m_link;
};

void tst_AdaptorSerial::initTestCase()
{
    // A skip raised here skips every test of the class, not just this step.
    const QString missing = CPtyPair::MissingPrerequisites();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
}

void tst_AdaptorSerial::init()
{
    m_pair = std::make_unique<CPtyPair>();
    m_params = GlobalParams();
    m_link = std::make_unique<CLinkSerial>();
    // The port and baud are filled in after this call; they count as long as they are set before
    // Open().
    m_link->SetParams(&m_params);
}

void tst_AdaptorSerial::cleanup()
{
    // The link goes first, while its peer and its port still exist; the pair goes last because
    // both others use its ends.
    m_link.reset();
    m_target.Stop();
    m_pair.reset();
}

bool tst_AdaptorSerial::OpenLink(QString &error)
{
    // The pair has to run before either of its end names can be handed out.
    if (!m_pair->Start(error))
        return false;
    if (!m_target.Start({QStringLiteral("--serial"), m_pair->FirstEnd()}, error))
        return false;
    m_params.commPort = m_pair->SecondEnd();
    m_params.commBaud = QStringLiteral("115200");
    if (!m_link->Open()) {
        error = QStringLiteral("the link did not open");
        return false;
    }
    return true;
}

void tst_AdaptorSerial::readsWritesAndRtt()
{
    QString error;
    QVERIFY2(OpenLink(error), qPrintable(error));
    QVERIFY(m_link->IsOpen());

    QByteArray first;
    QVERIFY(m_link->ReadMem(Addr("g_counter"), 4, first, kReadMs));
    QByteArray later;
    // The macro repeats the whole expression, so each try reads the counter anew until it has
    // passed the first value.
    QTRY_VERIFY(m_link->ReadMem(Addr("g_counter"), 4, later, kReadMs)
                && qFromLittleEndian<quint32>(later.constData()) > qFromLittleEndian<quint32>(first.constData()));

    QByteArray block(300, '\0');
    // The values wrap at 256: i = 19 gives 247, i = 20 gives 260, stored as 4. Neighbouring bytes
    // differ, so a shifted or repeated piece would show.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 13);
    QVERIFY(m_link->WriteMem(Addr("g_scratch"), block.size(), block));
    QByteArray back;
    QVERIFY(m_link->ReadMem(Addr("g_scratch"), block.size(), back, kReadMs));
    QCOMPARE(back, block);

    // The channel calls below rely on the control block found here.
    QVERIFY(m_link->findRttControlBlock());
    QCOMPARE(m_link->UpChannelName(0), QStringLiteral("Terminal"));
    QVERIFY(m_link->RTTWrite(0, "status\n"));
    QByteArray text;
    // The echo may arrive split over several reads or after other output, so text lives outside
    // the lambda and grows from try to try.
    QTRY_VERIFY([&] {
        QByteArray chunk;
        if (m_link->RTTRead(0, chunk))
            text += chunk;
        return text.contains("echo: status\n");
    }());
}

void tst_AdaptorSerial::cablePulledMidExchangeFailsAtOnce()
{
    QString error;
    QVERIFY2(OpenLink(error), qPrintable(error));
    QByteArray out;
    // One good exchange first, so that the later failure can only come from the pulled cable.
    QVERIFY(m_link->ReadTransact(Addr("g_counter"), 4, out, kReadMs));

    // The target stops answering; the cable is pulled once the request is on its way.
    m_target.Stop();
    QSerialPort silent(m_pair->FirstEnd());
    QVERIFY(silent.open(QIODevice::ReadWrite));
    // The warning is also required: the test fails if it does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^serial link lost: ")));
    QElapsedTimer timer;
    timer.start();
    // The worker gets plain copies of pointer and address, and this thread leaves the link alone
    // until read.get() returns.
    CLinkSerial *link = m_link.get();
    const quint32 addr = Addr("g_counter");
    auto read = std::async(std::launch::async, [link, addr] {
        QByteArray bytes;
        return link->ReadTransact(addr, 4, bytes, kLongReadMs);
    });
    QByteArray request;
    // The request may come in pieces. Only when all of it is here is the link known to be waiting
    // for a reply.
    while (request.size() < PacketFrame::READ_REQUEST_SIZE && silent.waitForReadyRead(kReadMs))
        request += silent.readAll();
    QCOMPARE(request.size(), PacketFrame::READ_REQUEST_SIZE);
    silent.close();
    m_pair->Kill();
    QVERIFY(!read.get());
    // Half the time-out is 30 s: ample for a slow machine, yet out of reach for an exchange that
    // waits its full 60 s.
    QVERIFY2(timer.elapsed() < kLongReadMs / 2, "the exchange ends with the port, not at its time-out");
    QVERIFY(!m_link->IsOpen());
    QVERIFY(!m_link->ReadMem(addr, 4, out, 1000));
}

void tst_AdaptorSerial::openFails_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");

    QTest::newRow("baud text not a number gives baud 0") << QStringLiteral("pair") << QStringLiteral("fast");
    QTest::newRow("no port chosen") << QString() << QStringLiteral("115200");
    QTest::newRow("no such device") << QStringLiteral("/dev/orvane-no-such-port") << QStringLiteral("115200");
}

void tst_AdaptorSerial::openFails()
{
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QString error;
    QVERIFY2(m_pair->Start(error), qPrintable(error));
    // "pair" stands for the real second end, whose name is known only at run time, so in that row
    // the baud text alone is at fault.
    m_params.commPort = port == QLatin1String("pair") ? m_pair->SecondEnd() : port;
    m_params.commBaud = baud;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^串口打开失败 ")));
    QVERIFY(!m_link->Open());
    QVERIFY(!m_link->IsOpen());
    QByteArray out;
    QVERIFY(!m_link->ReadMem(0x20000000, 4, out, 50));
}

void tst_AdaptorSerial::description()
{
    // No such device is needed: the description is built from the parameters, even while the link
    // is closed.
    m_params.commPort = QStringLiteral("ttyUSB3");
    m_params.commBaud = QStringLiteral("921600");
    QCOMPARE(m_link->Description(), QStringLiteral("串口[ttyUSB3:921600] 已关闭"));
    QVERIFY(!m_link->ResetTarget());
    QCOMPARE(m_link->LinkType(), 2);

    QString error;
    QVERIFY2(OpenLink(error), qPrintable(error));
    QCOMPARE(m_link->Description(), QStringLiteral("串口[%1:115200] 已打开").arg(m_pair->SecondEnd()));
    QVERIFY(m_link->Close());
    QVERIFY(!m_link->IsOpen());
    QCOMPARE(m_link->Description(), QStringLiteral("串口[%1:115200] 已关闭").arg(m_pair->SecondEnd()));
}

QTEST_GUILESS_MAIN(tst_AdaptorSerial)
#include "tst_adaptor_serial.moc"
