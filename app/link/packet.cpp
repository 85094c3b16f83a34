/*
 * Builds the request frames for the firmware agent and checks its replies. RequestBody lays out a
 * request, Encode fills it, and FillHeader must come last because the length and check bytes cover
 * the finished body. On the way back HoldsCompleteFrame tells a transport when to stop waiting,
 * CompleteLengthAt and CheckByteHolds help to find a frame in a stream, and the Decode methods
 * judge the frame found.
 */
#include "packet.h"

#include <QtEndian>

namespace {

const quint8 *Bytes(const QByteArray &buffer)
{
    return reinterpret_cast<const quint8 *>(buffer.constData());
}

// Writes the header of a frame whose body (from byte 4) is already in place.
void FillHeader(QByteArray &frame, quint8 seq)
{
    // n has to fit the one length byte: the largest write, with 246 data bytes, gives 1 + 4 + 246
    // = 251.
    const int n = frame.size() - PacketFrame::HEADER_SIZE;
    frame[0] = PacketFrame::START_BYTE;
    frame[1] = char(seq);
    frame[2] = char(n);
    frame[3] = char(xorChecksum(Bytes(frame) + PacketFrame::HEADER_SIZE, n));
}

QByteArray RequestBody(quint8 command, quint32 addr, int bodySize)
{
    QByteArray frame(PacketFrame::HEADER_SIZE + 1 + 4 + bodySize, '\0');
    frame[4] = char(command);
    qToLittleEndian<quint32>(addr, frame.data() + 5);
    return frame;
}

// The checks both reply kinds share. minN is the smallest N that keeps every byte the caller
// reads inside the frame.
bool CheckReply(quint8 seq, const QByteArray &reply, int minN)
{
    if (reply.size() < PacketFrame::MIN_FRAME_SIZE)
        return false;
    if (quint8(reply.at(1)) != seq)
        return false;
    if (reply.at(0) != PacketFrame::START_BYTE)
        return false;
    // Through quint8, since a plain char may be signed: the reply to a 240-byte read has N 241,
    // which could turn negative.
    const int n = quint8(reply.at(2));
    // The size test must come before the checksum, which reads n bytes without looking at the end
    // of the buffer.
    if (n < minN || reply.size() < PacketFrame::DeclaredLength(reply))
        return false;
    return xorChecksum(Bytes(reply) + PacketFrame::HEADER_SIZE, n) == quint8(reply.at(3));
}

} // namespace

quint8 xorChecksum(const quint8 *data, int length)
{
    quint8 sum = 0;
    for (int i = 0; i < length; ++i)
        sum ^= data[i];
    return sum;
}

bool IsFrameComplete(const QByteArray &buffer)
{
    return buffer.size() >= PacketFrame::MIN_FRAME_SIZE && buffer.at(0) == PacketFrame::START_BYTE
           && buffer.size() >= PacketFrame::DeclaredLength(buffer);
}

int PacketFrame::CompleteLengthAt(const QByteArray &buffer, int pos)
{
    const int left = buffer.size() - pos;
    // Also ensures that the length byte at pos + 2 exists before it is read.
    if (left < PacketFrame::MIN_FRAME_SIZE)
        return 0;
    const int length = PacketFrame::HEADER_SIZE + quint8(buffer.at(pos + 2));
    return left >= length ? length : 0;
}

bool PacketFrame::CheckByteHolds(const QByteArray &buffer, int pos, int length)
{
    const int body = length - PacketFrame::HEADER_SIZE;
    return xorChecksum(Bytes(buffer) + pos + PacketFrame::HEADER_SIZE, body) == quint8(buffer.at(pos + 3));
}

bool HoldsCompleteFrame(const QByteArray &buffer)
{
    int pos = buffer.indexOf(PacketFrame::START_BYTE);
    if (pos < 0)
        return false;
    if (PacketFrame::CompleteLengthAt(buffer, pos) > 0)
        return true;
    // The first start byte may be noise that declares bytes which never come, so later ones are
    // tried too. These need a matching check byte, because an 'h' can also lie inside the body of
    // a frame that is still arriving.
    while ((pos = buffer.indexOf(PacketFrame::START_BYTE, pos + 1)) >= 0) {
        const int length = PacketFrame::CompleteLengthAt(buffer, pos);
        if (length > 0 && PacketFrame::CheckByteHolds(buffer, pos, length))
            return true;
    }
    return false;
}

Packet::~Packet() = default;

QByteArray Packet::Encode(quint8 seq) const
{
    Q_UNUSED(seq)
    return QByteArray();
}

void ReadReqPacket::Set(quint32 addr, quint32 size)
{
    m_addr = addr;
    m_size = size;
}

QByteArray ReadReqPacket::Encode(quint8 seq) const
{
    QByteArray frame = RequestBody(PacketFrame::CMD_READ, m_addr, 1);
    // A size of 256 would go out as 0; CPacketExchange::Read admits 1 to 240 only. Example: 240
    // bytes at 0x20000000 give the body 01 00 00 00 20 F0, N 6 and check byte D1.
    frame[9] = char(m_size & 0xFF);
    FillHeader(frame, seq);
    return frame;
}

void WriteReqPacket::Set(quint32 addr, quint32 size, const QByteArray &data)
{
    m_addr = addr;
    m_size = size;
    m_data = data;
}

QByteArray WriteReqPacket::Encode(quint8 seq) const
{
    if (m_data.size() > PacketFrame::MAX_WRITE_DATA)
        return QByteArray();
    // The frame has no field for m_size; N alone tells the data length, being 5 plus the bytes of
    // m_data.
    QByteArray frame = RequestBody(PacketFrame::CMD_WRITE, m_addr, m_data.size());
    if (!m_data.isEmpty())
        memcpy(frame.data() + 9, m_data.constData(), size_t(m_data.size()));
    FillHeader(frame, seq);
    return frame;
}

bool ReadRespPacket::Decode(quint8 seq, const QByteArray &reply, QByteArray &payload) const
{
    // N counts the command byte, so a reply with N 0 carries no valid payload length.
    if (!CheckReply(seq, reply, 1))
        return false;
    payload = reply.mid(5, quint8(reply.at(2)) - 1);
    return true;
}

bool WriteRespPacket::Decode(quint8 seq, const QByteArray &reply) const
{
    // The acknowledgement must lie inside the frame.
    if (!CheckReply(seq, reply, 2))
        return false;
    return reply.at(5) != 0;
}
