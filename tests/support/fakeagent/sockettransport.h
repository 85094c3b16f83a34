#pragma once

#include "packettransport.h"

#include <QString>
#include <QTcpSocket>

// A packet transport over a TCP connection, used blocking in the thread that created it: the
// client side of the fake agent for tests and the benchmark.
class SocketPacketTransport : public IPacketTransport
{
public:
    SocketPacketTransport() = default;

    bool Connect(const QString &host, quint16 port, int timeoutMs = 3000);
    void Close();
    bool IsOpen() const;

    bool SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs) override;
    bool ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs) override;
    int BitRate() const override { return m_bitRate; }
    void SetBitRate(int bitsPerSecond) { m_bitRate = bitsPerSecond; }

private:
    bool WaitComplete(QByteArray &reply, int timeoutMs);

    QTcpSocket m_socket;
    QByteArray m_buffer;
    int m_bitRate = 0;
};
