/*
 * Runs an NTP client against a fake time server in the same process and checks the request it
 * sends, the replies it accepts and the time it keeps. Responder listens on a free local UDP port,
 * records what arrives and answers as m_reply says, so a test sets m_reply before the client asks.
 * Server and client share one thread: a waiting client call must keep processing events, or Answer
 * would not run and no reply would come.
 */
#include "loopwaits.h"
#include "ntpclient.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include <ctime>

namespace {

// Seconds from 1900, where NTP starts counting, to 1970: 70 years with 17 leap days are 25567 days
// of 86400 seconds.
const qint64 kNtpToUnix = 2208988800LL;

QByteArray Stamp(const QDateTime &t)
{
    QByteArray s(8, '\0');
    const qint64 ms = t.toMSecsSinceEpoch();
    qToBigEndian(quint32(ms / 1000 + kNtpToUnix), s.data());
    // The fraction counts units of 1/2^32 second. The division rounds down, so 1 ms would give
    // 4294967, which truncates back to 0 ms; the added 1 makes it 4294968 and the millisecond
    // survives.
    qToBigEndian(quint32((quint64(ms % 1000) << 32) / 1000 + 1), s.data() + 4);
    return s;
}

} // namespace

// A time server on 127.0.0.1 that answers each request as the test tells it.
class Responder : public QObject
{
    Q_OBJECT

public:
    enum Reply { Good, ClientMode, WrongOriginate, Short, BadThenGood, Silent };

    Reply m_reply = Good;
    QDateTime m_time = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 250), Qt::UTC);
    QList<QByteArray> m_requests;
    QUdpSocket m_socket;

    Responder()
    {
        m_socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, &Responder::Answer);
    }

    // originate must be 8 bytes long: replace() with another length would shift the stamps behind
    // it and change the packet's size of 48.
    QByteArray Packet(quint8 first, const QByteArray &originate) const
    {
        QByteArray p(48, '\0');
        p[0] = char(first);
        p[1] = 2;  // stratum
        p.replace(24, 8, originate);
        p.replace(32, 8, Stamp(m_time));
        p.replace(40, 8, Stamp(m_time));
        return p;
    }

private slots:
    void Answer()
    {
        while (m_socket.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 port = 0;
            QByteArray request(int(m_socket.pendingDatagramSize()), '\0');
            m_socket.readDatagram(request.data(), request.size(), &from, &port);
            m_requests.append(request);
            // A reply carries the request's transmit stamp (bytes 40 to 47) back as its originate
            // stamp, which is how a client ties an answer to its question.
            const QByteArray originate = request.mid(40, 8);
            const auto send = [&](const QByteArray &p) { m_socket.writeDatagram(p, from, port); };
            switch (m_reply) {
            // 0x24 is version 4 with mode 4 (server); 0x23 in the next case differs only in mode 3
            // (client).
            case Good: send(Packet(0x24, originate)); break;
            case ClientMode: send(Packet(0x23, originate)); break;
            case WrongOriginate: send(Packet(0x24, QByteArray(8, '\x01'))); break;
            case Short: send(Packet(0x24, originate).left(47)); break;
            case BadThenGood:
                send(Packet(0x24, QByteArray(8, '\x01')));
                send(Packet(0x24, originate));
                break;
            case Silent: break;
            }
        }
    }
};

class TestNtpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Eight hours east of UTC, so that a request built from local time shows.
        qputenv("TZ", "CST-8");
        tzset();
    }

    void request()
    {
        Responder server;
        NtpClient client;
        client.SetServer("127.0.0.1", server.m_socket.localPort());
        QCOMPARE(client.getDateTime(true), server.m_time);
        QCOMPARE(server.m_requests.size(), 1);
        const QByteArray r = server.m_requests.first();
        QCOMPARE(r.size(), 48);
        QCOMPARE(r.left(10), QByteArray::fromHex("1b0004fa000100000001"));
        QCOMPARE(r.mid(10, 30), QByteArray(30, '\0'));
        const qint64 sent = qFromBigEndian<quint32>(r.constData() + 40);
        const qint64 now = QDateTime::currentSecsSinceEpoch() + kNtpToUnix;
        // A request built from local time would be off by 28800 seconds here, far more than the 5
        // allowed for a slow run.
        QVERIFY2(qAbs(sent - now) < 5, qPrintable(QString::number(sent - now)));
    }

    void replies_data()
    {
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("valid");
        QTest::newRow("server") << int(Responder::Good) << true;
        QTest::newRow("client mode") << int(Responder::ClientMode) << false;
        QTest::newRow("wrong originate") << int(Responder::WrongOriginate) << false;
        QTest::newRow("short") << int(Responder::Short) << false;
        QTest::newRow("forged, then real") << int(Responder::BadThenGood) << true;
        QTest::newRow("no reply") << int(Responder::Silent) << false;
    }
    void replies()
    {
        QFETCH(int, reply);
        QFETCH(bool, valid);
        Responder server;
        server.m_reply = Responder::Reply(reply);
        NtpClient client;
        client.SetServer("127.0.0.1", server.m_socket.localPort());
        QSignalSpy spy(&client, &NtpClient::receiveTime);
        const QDateTime t = client.getDateTime(true);
        QCOMPARE(t.isValid(), valid);
        // In the "forged, then real" row two replies arrive, but only the second may be signalled:
        // the client has to drop the first and go on listening.
        QCOMPARE(spy.size(), valid ? 1 : 0);
        if (valid)
            QCOMPARE(t, server.m_time);
    }

    void withoutWaitAndStoredTime()
    {
        Responder server;
        NtpClient client;
        client.SetServer("127.0.0.1", server.m_socket.localPort());
        QSignalSpy spy(&client, &NtpClient::receiveTime);
        QVERIFY(!client.getDateTime(false).isValid());
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.first().first().toDateTime(), server.m_time);

        // once a time came, a waiting call answers at once with it
        server.m_reply = Responder::Silent;
        LoopWaits waits;
        // The server no longer answers, so a valid result can only be the time kept from the first
        // exchange.
        QCOMPARE(client.getDateTime(true), server.m_time);
        QCOMPARE(waits.Count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNtpClient)
#include "tst_ntpclient.moc"
