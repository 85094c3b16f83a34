#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The firmware's recorder block `_VYT_VIEWER` (little-endian), n = number of channels:
//   0   12 bytes   name field; the tag "VYT_VIEWER" lies within it
//   12  4          n
//   16  4          time base
//   20  4 n        variable address per channel
//   20 + 4n  4 n   variable width per channel
//   20 + 8n  28    trigger block: condition address, operator, threshold, post-trigger
//                  count, 1, 0, 0
namespace ViewerLayout {
constexpr int NAME_FIELD_SIZE = 12;
constexpr int COUNT_OFFSET = 12;
constexpr int TIME_BASE_OFFSET = 16;
constexpr int TABLE_OFFSET = 20;
constexpr int TRIGGER_SIZE = 28;
// What the connect reads first to learn n.
constexpr int HEADER_READ_SIZE = 96;
// A larger n is taken for a block that is not the recorder block.
constexpr quint32 MAX_CHANNELS = 16;

inline quint32 AddrEntry(quint32 channel) { return TABLE_OFFSET + 4 * channel; }
inline quint32 WidthEntry(quint32 n, quint32 channel) { return TABLE_OFFSET + 4 * n + 4 * channel; }
inline quint32 TriggerOffset(quint32 n) { return TABLE_OFFSET + 8 * n; }
inline quint32 BlockSize(quint32 n) { return TriggerOffset(n) + TRIGGER_SIZE; }
} // namespace ViewerLayout

// One channel entry to write: the table index and the variable the firmware buffers there.
// Entries whose address or width is 0 are not written.
struct RecorderSlot
{
    int channel = 0;
    quint32 addr = 0;
    quint32 width = 0;

    bool IsSet() const { return addr != 0 && width != 0; }
};

// The recorder's trigger condition as the block takes it. The operator is the 1-based index
// into the recorder's operator table (0 for none). The threshold goes out as the bits of an
// IEEE-754 single, the precision in which it was entered.
struct RecorderTrigger
{
    quint32 addr = 0;
    quint32 oper = 0;
    double threshold = 0.0;
    quint32 postNum = 0;
};

// The 28-byte trigger block.
QByteArray BuildRecorderTriggerBlock(const RecorderTrigger &trigger);

// The recorder block as the last connect read it (time base, n and the channel tables);
// the buffer-channel dialog is filled from it.
struct ViewerBlockImage
{
    quint32 blockAddr = 0;      // 0: no recorder block
    quint32 count = 0;          // n
    quint32 timeBase = 0;
    QList<quint32> addrs;       // per channel
    QList<quint32> widths;      // per channel
    QByteArray bytes;           // as read

    // From the bytes read at the block start; false (and an empty image) when n exceeds
    // MAX_CHANNELS or the bytes do not cover the tables.
    static bool Parse(quint32 blockAddr, const QByteArray &bytes, ViewerBlockImage &image);
};
