#pragma once

#include "packettransport.h"

#include <QByteArray>
#include <QString>

// A packet transport over a plain blocking TCP socket, for the benchmarks' ceiling of an
// exchange: per exchange one write and one read of what came; a reply that came only in part is
// waited for in at most two more reads (its header, then the rest of the length it declares),
// each woken only once all it asked for is there. Nothing else: no event loop, no poll, no
// buffer of Qt's. A road that waits for its replies asleep and makes its exchanges one at a
// time needs at least a write, a wake-up and a read per exchange, and wakes at least as often
// as this: it cannot do better on the same connection. Used in the thread that connected it.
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
