#pragma once

#include <QByteArray>

// The acknowledged exchange a packet link runs over (serial port, TCP client or server). All
// calls come from the thread that holds the adaptor's link mutex and block it.
class IPacketTransport
{
public:
    virtual ~IPacketTransport();

    // Discards bytes received before the request, writes the request and waits up to
    // timeoutMs until IsFrameComplete accepts the bytes received since. True with reply set to
    // all of those bytes; false on time-out or without a connection.
    virtual bool SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs) = 0;

    // Keeps listening after a reply that belonged to an earlier request: drops the first
    // consumed bytes of what was received since the request, and waits up to timeoutMs until
    // IsFrameComplete accepts the rest (at once when it already does). True with reply set to
    // those remaining bytes. Transports that cannot wait without sending keep this default,
    // which gives up.
    virtual bool ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs);

    // Bits per second of the slowest leg of the link, for the exchange time of long frames;
    // 0 when the link's speed does not bound it.
    virtual int BitRate() const;

    // Microseconds of the clock the exchanges run on, for the link's pace: a steady clock, or
    // a transport's own when it keeps time of its own (a simulated line).
    virtual qint64 ClockUs() const;
};
