#pragma once

#include "packettransport.h"

#include <QByteArray>
#include <QString>

// A packet transport over a plain blocking TCP socket, for the benchmarks' ceiling of an
// exchange: per exchange one write and the reads until the frame is complete, nothing else (no
// event loop, no poll, no buffer of Qt's). A road that makes its exchanges one at a time
// cannot do better on the same connection. Used in the thread that connected it.
class RawSocketTransport : public IPacketTransport
{
public:
    RawSocketTransport() = default;
    ~RawSocketTransport() override;
    RawSocketTransport(const RawSocketTransport &) = delete;
    RawSocketTransport &operator=(const RawSocketTransport &) = delete;

    bool Connect(const QString &host, quint16 port);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    bool SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs) override;
    bool ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs) override;

private:
    bool ReadUntilComplete(QByteArray &reply, int timeoutMs);

    int m_fd = -1;
    int m_timeoutMs = -1; // the socket's read time-out as last set
    QByteArray m_buffer;
};
