/*
 * Runs packet exchanges over a QTcpSocket with blocking waits. Sending clears leftovers, writes
 * the request and collects bytes until the frame check accepts the buffer; receiving again drops
 * the consumed bytes and collects on in the same buffer.
 */
#include "sockettransport.h"

#include "packet.h"

#include <QDeadlineTimer>

bool SocketPacketTransport::Connect(const QString &host, quint16 port, int timeoutMs)
{
    // Drops an earlier connection at once, so the socket can connect afresh.
    m_socket.abort();
    m_socket.connectToHost(host, port);
    if (!m_socket.waitForConnected(timeoutMs))
        return false;
    // Turns off Nagle's algorithm, which could hold back a small request.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void SocketPacketTransport::Close()
{
    m_socket.abort();
}

bool SocketPacketTransport::IsOpen() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool SocketPacketTransport::SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs)
{
    if (!IsOpen())
        return false;
    // Whatever came in before the request belongs to earlier exchanges.
    m_socket.waitForReadyRead(0);
    m_socket.readAll();
    m_buffer.clear();
    if (m_socket.write(request) != request.size())
        return false;
    m_socket.flush();
    return WaitComplete(reply, timeoutMs);
}

bool SocketPacketTransport::ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs)
{
    if (!IsOpen())
        return false;
    m_buffer.remove(0, consumed);
    return WaitComplete(reply, timeoutMs);
}

bool SocketPacketTransport::WaitComplete(QByteArray &reply, int timeoutMs)
{
    // One deadline spans all waits: with 100 ms allowed, a piece arriving after 30 leaves 70 for
    // the rest.
    QDeadlineTimer deadline(qMax(0, timeoutMs));
    for (;;) {
        // Reads before waiting, so a frame already there is returned even with a time-out of 0.
        m_buffer.append(m_socket.readAll());
        if (IsFrameComplete(m_buffer)) {
            reply = m_buffer;
            return true;
        }
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !m_socket.waitForReadyRead(int(left)))
            return false;
    }
}
