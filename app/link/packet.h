#pragma once

#include <QByteArray>
#include <QtGlobal>

// The "h" frames exchanged with the firmware agent on the serial, TCP and BLE links:
//   byte 0  'h'
//   byte 1  sequence number
//   byte 2  N, the number of bytes from byte 4 to the end of the frame
//   byte 3  XOR of those N bytes
//   byte 4  command (1 read, 2 write; not examined in replies)
//   byte 5.. body; multi-byte fields little-endian
// A frame is N + 4 bytes long.

// Tells a transport whether the bytes buffered since its request was sent hold a complete
// reply. Transports may call it from a thread of their own; it must read only its argument.
using FrameCompleteCheck = bool (*)(const QByteArray &);

namespace PacketFrame {
constexpr char START_BYTE = 'h';
constexpr int HEADER_SIZE = 4;
constexpr int MIN_FRAME_SIZE = 5;
constexpr quint8 CMD_READ = 1;
constexpr quint8 CMD_WRITE = 2;
constexpr int READ_REQUEST_SIZE = 10;
constexpr int WRITE_REPLY_SIZE = 6;
// Largest count a read or write transaction moves, so that a reply stays within N.
constexpr int MAX_CHUNK = 240;
// Largest data a write request can carry.
constexpr int MAX_WRITE_DATA = 246;

// N + 4 of a buffer that holds at least the header; computed without 8-bit wrap-around.
inline int DeclaredLength(const QByteArray &frame)
{
    return HEADER_SIZE + quint8(frame.at(2));
}

// N + 4 of the frame whose start byte is at pos when all of it is in buffer; 0 while it is not.
int CompleteLengthAt(const QByteArray &buffer, int pos);
// Whether the check byte of the complete frame of length bytes at pos matches its body.
bool CheckByteHolds(const QByteArray &buffer, int pos, int length);
} // namespace PacketFrame

// XOR of the bytes; 0 for a length below 1.
quint8 xorChecksum(const quint8 *data, int length);

// At least 5 bytes, byte 0 is 'h' and all N + 4 bytes of the first frame are present (extra
// bytes after it are allowed).
bool IsFrameComplete(const QByteArray &buffer);

// The FrameCompleteCheck of the packet links, which take a reply off a stream that may carry
// stray bytes before it (the rest of a reply that came too late, noise a line picked up): true
// once the frame at the first start byte is complete, or a later one is complete and its check
// byte holds.
bool HoldsCompleteFrame(const QByteArray &buffer);

// A request or reply of one transaction.
class Packet
{
public:
    Packet() = default;
    virtual ~Packet();
    // The request frame with the given sequence number; empty for replies.
    virtual QByteArray Encode(quint8 seq) const;

    quint32 Address() const { return m_addr; }
    quint32 Size() const { return m_size; }

protected:
    quint32 m_addr = 0;
    quint32 m_size = 0;
};

// Read request, 10 bytes: address at 5..8, the low byte of the size at 9.
class ReadReqPacket : public Packet
{
public:
    void Set(quint32 addr, quint32 size);
    QByteArray Encode(quint8 seq) const override;
};

// Write request: address at 5..8, then every byte of data. Data longer than MAX_WRITE_DATA
// does not fit the length byte: Encode then returns an empty array.
class WriteReqPacket : public Packet
{
public:
    void Set(quint32 addr, quint32 size, const QByteArray &data);
    QByteArray Encode(quint8 seq) const override;

    const QByteArray &Data() const { return m_data; }

private:
    QByteArray m_data;
};

// Checks of a reply, in order: at least 5 bytes, the request's sequence number, 'h', all N + 4
// bytes present, and the check byte. Bytes after the frame are ignored.
class ReadRespPacket : public Packet
{
public:
    // On success payload holds the N - 1 bytes from byte 5. Its size is not compared with the
    // request here; the read transaction does that.
    bool Decode(quint8 seq, const QByteArray &reply, QByteArray &payload) const;
};

class WriteRespPacket : public Packet
{
public:
    // True when the reply passes the checks and its acknowledgement byte 5 is not 0.
    bool Decode(quint8 seq, const QByteArray &reply) const;
};
