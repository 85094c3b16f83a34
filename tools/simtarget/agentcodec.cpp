/*
 * Cuts request frames out of a received byte stream, checks and unpacks them, and builds replies
 * in the same layout. A frame is a start byte, a sequence number, a length n, a check byte and
 * then n bytes that begin with the command. Nothing is kept between calls: the caller owns the
 * buffer and repeats TakeFrame until it returns false.
 */
#include "agentcodec.h"

#include "packet.h"

#include <QtEndian>

using namespace PacketFrame;

namespace {
// Header, command and the 4-byte address.
constexpr int kRequestHead = 9;
// Command, 4 address bytes and the count byte.
constexpr int kReadN = 6;
constexpr int kMinN = 5;
} // namespace

bool CAgentCodec::TakeFrame(QByteArray &stream, QByteArray &frame)
{
    const int start = stream.indexOf(START_BYTE);
    if (start < 0) {
        stream.clear();
        return false;
    }
    // An unfinished frame stays buffered from its start byte on, so a later call can complete it.
    stream.remove(0, start);
    if (!IsFrameComplete(stream))
        return false;
    const int length = DeclaredLength(stream);
    frame = stream.left(length);
    stream.remove(0, length);
    return true;
}

bool CAgentCodec::DecodeRequest(const QByteArray &frame, AgentRequest &request)
{
    if (frame.size() < kRequestHead || !IsFrameComplete(frame))
        return false;
    const int n = quint8(frame.at(2));
    const auto *bytes = reinterpret_cast<const quint8 *>(frame.constData());
    if (n < kMinN || xorChecksum(bytes + HEADER_SIZE, n) != quint8(frame.at(3)))
        return false;
    AgentRequest req;
    req.seq = quint8(frame.at(1));
    req.command = quint8(frame.at(4));
    req.addr = qFromLittleEndian<quint32>(frame.constData() + 5);
    if (req.command == CMD_READ) {
        if (n != kReadN)
            return false;
        req.size = quint8(frame.at(9));
    } else if (req.command == CMD_WRITE) {
        // n also counts the command and address: n = 9 leaves 4 data bytes.
        req.size = n - kMinN;
        req.data = frame.mid(kRequestHead, req.size);
    } else {
        return false;
    }
    // Assigned last, so a rejected frame leaves the caller's request untouched.
    request = req;
    return true;
}

QByteArray CAgentCodec::ReplyFrame(quint8 seq, quint8 command, const QByteArray &body)
{
    QByteArray frame(HEADER_SIZE, '\0');
    frame.append(char(command));
    frame.append(body);
    const int n = frame.size() - HEADER_SIZE;
    frame[0] = START_BYTE;
    frame[1] = char(seq);
    frame[2] = char(n);
    frame[3] = char(xorChecksum(reinterpret_cast<const quint8 *>(frame.constData()) + HEADER_SIZE, n));
    return frame;
}
