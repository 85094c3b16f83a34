#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

class IPacketTransport;

// The exchange rules of one packet transaction, whatever the transport: send the request,
// wait for the reply that carries the request's sequence number, and decode it. Replies with
// another sequence number (late answers to requests that timed out) are skipped and the wait
// goes on within the same time budget; whoever makes the exchange is shown each of them.
class CPacketExchange
{
public:
    // Shown each complete frame with another sequence number while an exchange waits.
    using OtherFrames = std::function<void(const QByteArray &frame)>;

    // Time budget of one exchange: the base budget plus twice the time the request and the
    // reply take on the wire at bitRate (10 bits a byte); the base alone when bitRate is 0.
    static int ScaledTimeoutMs(int baseMs, int requestBytes, int replyBytes, int bitRate);

    // Sends request and returns in frame the first complete reply frame whose byte 1 is seq.
    // The frame is not checked further.
    static bool Exchange(IPacketTransport &transport, const QByteArray &request, quint8 seq,
                         int timeoutMs, QByteArray &frame, QString &error,
                         const OtherFrames &others = OtherFrames());

    // Whether a failed transaction's error says that no reply came in time (rather than a
    // reply that was malformed or refused).
    static bool IsNoReply(const QString &error);
    // Whether a failed write's error says that the agent answered and refused it; any other
    // failure leaves open whether the write took place.
    static bool IsRefused(const QString &error);
    // True when the error is the target's own answer that it does not hold the bytes asked
    // for: a read reply that holds together but carries fewer or more bytes.
    static bool IsShortRead(const QString &error);

    // One read transaction of 1..MAX_CHUNK bytes with sequence number seq; payload gets the
    // reply's data. timeoutMs is the base budget, scaled by the transport's bit rate.
    static bool Read(IPacketTransport &transport, quint8 seq, quint32 addr, int size,
                     QByteArray &payload, int timeoutMs, QString &error,
                     const OtherFrames &others = OtherFrames());

    // One write transaction of 1..MAX_CHUNK bytes; true when the agent acknowledged it.
    static bool Write(IPacketTransport &transport, quint8 seq, quint32 addr,
                      const QByteArray &data, int timeoutMs, QString &error,
                      const OtherFrames &others = OtherFrames());
};
