/*
 * Sends one SNTP request over UDP and turns the matching reply into a QDateTime. getDateTime
 * starts the connection, the socket's connected signal runs sendData, and readyRead runs readData,
 * which hands each datagram to ParseReply. m_sentStamp ties a reply to the request it answers. The
 * result reaches a waiting caller through m_received and m_time, and others through receiveTime.
 */
#include "ntpclient.h"

#include "functool.h"

#include <QDebug>
#include <QtEndian>
#include <QUdpSocket>

namespace {

const int kPacketSize = 48;
// A server copies the request's transmit stamp, bytes 40 to 47, into bytes 24 to 31 of its reply.
const int kOriginateOffset = 24;
const int kTransmitOffset = 40;
const quint8 kModeServer = 4;
// Seconds from 1900-01-01 to 1970-01-01.
const qint64 kNtpToUnix = 2208988800LL;
const int kWaitChecks = 500;

// Seconds and fraction since 1900 as the 8-byte NTP timestamp.
QByteArray NtpStamp(qint64 msecsSinceEpoch)
{
    // For 1500 ms the seconds are 2208988801 and the fraction is 500 * 2^32 / 1000 = 0x80000000.
    // Seconds past 32 bits wrap around, which ParseReply allows for.
    QByteArray stamp(8, '\0');
    const qint64 secs = msecsSinceEpoch / 1000 + kNtpToUnix;
    const quint32 fraction = quint32((quint64(msecsSinceEpoch % 1000) << 32) / 1000);
    qToBigEndian(quint32(secs), stamp.data());
    qToBigEndian(fraction, stamp.data() + 4);
    return stamp;
}

} // namespace

NtpClient::NtpClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
    , m_server(QStringLiteral("pool.ntp.org"))
{
    connect(m_socket, &QUdpSocket::connected, this, &NtpClient::sendData);
    connect(m_socket, &QUdpSocket::readyRead, this, &NtpClient::readData);
}

NtpClient::~NtpClient()
{
    m_socket->abort();
    delete m_socket;
}

void NtpClient::SetServer(const QString &host, quint16 port)
{
    m_server = host;
    m_port = port;
}

QString NtpClient::Server() const
{
    return m_server;
}

quint16 NtpClient::Port() const
{
    return m_port;
}

QDateTime NtpClient::getDateTime(bool wait)
{
    // connectToHost needs an unconnected socket, so an earlier request still under way is dropped
    // first.
    m_socket->abort();
    m_socket->connectToHost(m_server, m_port);
    if (!wait)
        return QDateTime();
    for (int i = 0; i < kWaitChecks; ++i) {
        if (m_received)
            return m_time;
        FuncTool::DoDelay(1);
    }
    // Catches an answer that came during the last delay, after the loop's last look.
    return m_received ? m_time : QDateTime();
}

void NtpClient::sendData()
{
    qDebug() << "ntp server connected, send request data.";
    QByteArray request(kPacketSize, '\0');
    request[0] = char(0x1B);  // version 3, client mode
    request[2] = char(4);     // poll interval
    request[3] = char(250);   // precision
    request[5] = char(1);     // root delay 1.0
    request[9] = char(1);     // root dispersion 1.0
    // Kept before the write, because ParseReply compares the reply with these exact bytes.
    m_sentStamp = NtpStamp(QDateTime::currentMSecsSinceEpoch());
    request.replace(kTransmitOffset, 8, m_sentStamp);
    const qint64 sent = m_socket->write(request);
    qDebug() << sent << "bytes sent.";
}

QDateTime NtpClient::ParseReply(const QByteArray &reply) const
{
    // The low three bits of the first byte are the mode: 0x1C & 7 = 4 passes, an echoed request
    // 0x1B gives 3 and does not.
    if (reply.size() < kPacketSize || (quint8(reply.at(0)) & 7) != kModeServer)
        return QDateTime();
    if (m_sentStamp.isEmpty() || reply.mid(kOriginateOffset, 8) != m_sentStamp)
        return QDateTime();
    const uchar *p = reinterpret_cast<const uchar *>(reply.constData()) + kTransmitOffset;
    const quint32 secs = qFromBigEndian<quint32>(p);
    const quint32 fraction = qFromBigEndian<quint32>(p + 4);
    if (secs == 0 && fraction == 0)
        return QDateTime();
    // Timestamps with the top bit clear belong to the era that begins in 2036.
    const qint64 ntpSecs = (secs & 0x80000000u) ? qint64(secs) : qint64(secs) + (qint64(1) << 32);
    // The fraction is widened to 64 bits before it is multiplied: 0x80000000 * 1000 >> 32 = 500
    // ms.
    const qint64 msecs = (ntpSecs - kNtpToUnix) * 1000 + qint64((quint64(fraction) * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch(msecs);
}

void NtpClient::readData()
{
    qDebug() << "get ack, read data.";
    QDateTime time;
    // Empties the queue, since one readyRead can stand for several datagrams; the last valid one
    // counts.
    while (m_socket->hasPendingDatagrams()) {
        QByteArray datagram(int(qMax<qint64>(m_socket->pendingDatagramSize(), 0)), '\0');
        const qint64 n = m_socket->readDatagram(datagram.data(), datagram.size());
        if (n < 0)
            continue;
        datagram.truncate(int(n));
        const QDateTime t = ParseReply(datagram);
        if (t.isValid())
            time = t;
    }
    // A stray or forged datagram leaves the request open for the real answer.
    if (!time.isValid())
        return;
    // Disconnected before the signal, so that a slot which starts a new request does not have it
    // cut off here.
    m_socket->disconnectFromHost();
    qDebug() << "get valid time.";
    m_time = time;
    m_received = true;
    emit receiveTime(time);
}
