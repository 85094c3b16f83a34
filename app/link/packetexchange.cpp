/*
 * Runs one request and its reply over a packet transport that may also deliver noise, late replies
 * or frames with other sequence numbers. Read and Write check the size, encode the request,
 * stretch the time budget for slow lines and call Exchange, which sends once and sifts the
 * received bytes until a frame with the request's sequence number is complete. They then decode
 * that frame. Failures come back as error texts, which IsNoReply, IsRefused and IsShortRead tell
 * apart by their wording.
 */
#include "packetexchange.h"

#include "packet.h"
#include "packettransport.h"

#include <QElapsedTimer>

#include <limits>

int CPacketExchange::ScaledTimeoutMs(int baseMs, int requestBytes, int replyBytes, int bitRate)
{
    const int base = qMax(0, baseMs);
    if (bitRate <= 0)
        return base;
    const qint64 bits = qint64(qMax(0, requestBytes) + qMax(0, replyBytes)) * 10;
    // Rounded up, in 64 bits to keep the product from overflowing. A 240-byte read moves 10 + 245
    // bytes, counted as 2550 bits; at 115200 bit/s that is 23 ms, so 46 ms are added to the base.
    const qint64 wireMs = (bits * 1000 + bitRate - 1) / bitRate;
    return int(qMin<qint64>(base + 2 * wireMs, std::numeric_limits<int>::max()));
}

namespace {
const QLatin1String kRefused("write not acknowledged");
const QLatin1String kShortRead("read reply carries ");
}

bool CPacketExchange::IsNoReply(const QString &error)
{
    // Every error text that Exchange sets begins with these words; rewording one there changes
    // what is recognised here.
    return error.startsWith(QLatin1String("no reply"));
}

bool CPacketExchange::IsRefused(const QString &error)
{
    return error == kRefused;
}

bool CPacketExchange::IsShortRead(const QString &error)
{
    return error.startsWith(kShortRead);
}

bool CPacketExchange::Exchange(IPacketTransport &transport, const QByteArray &request,
                               quint8 seq, int timeoutMs, QByteArray &frame, QString &error,
                               const OtherFrames &others)
{
    QElapsedTimer timer;
    timer.start();
    // One budget covers the whole exchange: each later wait gets only what is left, so foreign
    // frames do not restart the clock.
    const qint64 budget = qMax(0, timeoutMs);

    QByteArray received;
    if (!transport.SendForAck(request, received, int(budget))) {
        error = QStringLiteral("no reply within %1 ms").arg(budget);
        return false;
    }
    for (;;) {
        // Bytes before consumed can no longer hold the reply.
        int consumed = received.size();
        int pos = 0;
        while ((pos = received.indexOf(PacketFrame::START_BYTE, pos)) >= 0) {
            const bool ours = received.size() - pos >= 2 && quint8(received.at(pos + 1)) == seq;
            const int length = PacketFrame::CompleteLengthAt(received, pos);
            if (length == 0) {
                // Still arriving. Unless it is the reply, it is what is left of an earlier
                // frame or a start byte in noise, and the reply may follow it.
                if (ours || received.size() - pos < 2) {
                    // Keeps the bytes from this start byte on, since the rest of the frame, or the
                    // sequence number that identifies it, is still to come.
                    consumed = pos;
                    break;
                }
                ++pos;
                continue;
            }
            if (ours) {
                // Returned without testing the check byte. The caller's Decode does that, so a
                // damaged reply fails at once as malformed instead of using up the budget.
                frame = received.mid(pos, length);
                return true;
            }
            if (PacketFrame::CheckByteHolds(received, pos, length)) {
                if (others)
                    others(received.mid(pos, length));
                // Steps over the whole frame, so that an 'h' in its body is not taken for a start
                // byte.
                pos += length;
            } else {
                ++pos; // a start byte in noise: look again from the next byte
            }
        }
        const qint64 left = budget - timer.elapsed();
        if (left < 1) {
            error = QStringLiteral("no reply with sequence number %1 within %2 ms").arg(seq).arg(budget);
            return false;
        }
        if (!transport.ReceiveForAck(consumed, received, int(left))) {
            error = QStringLiteral("no reply with sequence number %1 within %2 ms").arg(seq).arg(budget);
            return false;
        }
    }
}

bool CPacketExchange::Read(IPacketTransport &transport, quint8 seq, quint32 addr, int size,
                           QByteArray &payload, int timeoutMs, QString &error,
                           const OtherFrames &others)
{
    // Tested before encoding, because the request holds only the low byte of the size.
    if (size < 1 || size > PacketFrame::MAX_CHUNK) {
        error = QStringLiteral("read of %1 bytes does not fit one transaction").arg(size);
        return false;
    }
    ReadReqPacket req;
    req.Set(addr, quint32(size));
    const QByteArray request = req.Encode(seq);
    const int timeout = ScaledTimeoutMs(timeoutMs, request.size(), PacketFrame::HEADER_SIZE + 1 + size,
                                        transport.BitRate());
    QByteArray frame;
    if (!Exchange(transport, request, seq, timeout, frame, error, others))
        return false;
    if (!ReadRespPacket().Decode(seq, frame, payload)) {
        error = QStringLiteral("malformed read reply");
        return false;
    }
    // A shorter or longer payload would shift every byte that follows it.
    if (payload.size() != size) {
        error = kShortRead + QStringLiteral("%1 bytes instead of %2").arg(payload.size()).arg(size);
        return false;
    }
    return true;
}

bool CPacketExchange::Write(IPacketTransport &transport, quint8 seq, quint32 addr,
                            const QByteArray &data, int timeoutMs, QString &error,
                            const OtherFrames &others)
{
    if (data.isEmpty() || data.size() > PacketFrame::MAX_WRITE_DATA) {
        error = QStringLiteral("write of %1 bytes does not fit one transaction").arg(data.size());
        return false;
    }
    WriteReqPacket req;
    req.Set(addr, quint32(data.size()), data);
    const QByteArray request = req.Encode(seq);
    const int timeout = ScaledTimeoutMs(timeoutMs, request.size(), PacketFrame::WRITE_REPLY_SIZE,
                                        transport.BitRate());
    QByteArray frame;
    if (!Exchange(transport, request, seq, timeout, frame, error, others))
        return false;
    // A reply that does not hold together says nothing about the write; one that does and
    // carries a zero acknowledgement is the agent's refusal.
    QByteArray body;
    // Decoded as a read reply first, because WriteRespPacket returns false for damage and refusal
    // alike. A non-empty body means N is at least 2, so the only thing left to fail below is a
    // zero acknowledgement: an intact frame with N 2 and byte 5 at 0 ends as refused, one with N 1
    // as malformed.
    if (!ReadRespPacket().Decode(seq, frame, body) || body.isEmpty()) {
        error = QStringLiteral("malformed write reply");
        return false;
    }
    if (!WriteRespPacket().Decode(seq, frame)) {
        error = kRefused;
        return false;
    }
    return true;
}
