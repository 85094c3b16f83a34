#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The SEGGER RTT structures in target RAM (little-endian). The control block starts with a
// 16-byte identifier whose text begins "SEGGER RTT", then MaxNumUpBuffers and
// MaxNumDownBuffers, then the up-buffer descriptors and after them the down-buffer
// descriptors.
namespace RttLayout {
constexpr int ID_SIZE = 16;
constexpr int HEADER_SIZE = 24;
constexpr int UP_COUNT_OFFSET = 16;
constexpr int DOWN_COUNT_OFFSET = 20;
constexpr int DESC_SIZE = 24;
constexpr int WR_OFF_OFFSET = 12;
constexpr int RD_OFF_OFFSET = 16;
constexpr int NAME_READ_SIZE = 32;
// Buffers whose names the link keeps.
constexpr int NAMED_BUFFERS = 5;
// Counts outside these ranges mark a stale or foreign "SEGGER RTT" text, not a control block.
constexpr quint32 MIN_UP_BUFFERS = 1;
constexpr quint32 MAX_BUFFERS = 32;
// Up buffers larger than this are refused.
constexpr quint32 MAX_UP_BUFFER_SIZE = 0x2000;
} // namespace RttLayout

// One ring-buffer descriptor: sName, pBuffer, SizeOfBuffer, WrOff, RdOff, Flags.
struct RttBufferDesc
{
    quint32 sName = 0;
    quint32 pBuffer = 0;
    quint32 sizeOfBuffer = 0;
    quint32 wrOff = 0;
    quint32 rdOff = 0;
    quint32 flags = 0;

    // False for fewer than 24 bytes.
    static bool Parse(const QByteArray &bytes, RttBufferDesc &desc);

    // Both offsets within the buffer and the buffer inside the 32-bit address space.
    bool IsConsistent() const;
};

// The header and descriptors as the last control-block search read them: the two counts,
// the first NAMED_BUFFERS up and down descriptors (fewer when the counts are smaller).
struct RttControlImage
{
    quint32 blockAddr = 0;
    QByteArray header;
    quint32 upCount = 0;
    quint32 downCount = 0;
    QList<RttBufferDesc> up;
    QList<RttBufferDesc> down;
};

// Little-endian 32-bit word at offset; 0 when the bytes end before it.
quint32 ReadLe32(const QByteArray &bytes, int offset);
// Appends the word little-endian.
void AppendLe32(QByteArray &bytes, quint32 value);
QByteArray Le32Bytes(quint32 value);
