#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

struct RecorderBufferInfo;
struct RecorderChannel;
struct RecorderParam;

// The recorder's side of the link: what the shell's recorder start, its buffer report and its
// buffer-channel action write into and read from the firmware's recorder block, and how the
// recorder window pulls a channel. Every operation works on the current link and the blocks
// its last connect (or open) found. GUI thread.
//
// Where a channel's values lie: channel N of the recorder block records into RTT up buffer N,
// so a channel is pulled from that buffer as the RTT control block reports it, with a ring
// read of everything pending there (at most the buffer's size). The read takes the values
// out of the buffer, so every value is pulled once and the firmware sees the buffer drained.
class CRecorderLink
{
    Q_DECLARE_TR_FUNCTIONS(CRecorderLink)

public:
    // Time base, the channels with both address and width, then the trigger block built from
    // the first condition (the threshold goes out as a single-precision value). Refused
    // without a condition; false with the reason in error.
    static bool WriteSettings(const RecorderParam &param, QString &error);
    // The buffers the recorder block found at the last link open offers: count and time base
    // from the block, per buffer below the count its RTT up buffer's name and size, the
    // block's address and width entries and the name of the variable at that address. True
    // when the list is not empty.
    static bool ReadBuffers(RecorderBufferInfo &info);
    // The time base and every buffer with both address and width into the recorder block.
    static bool WriteBuffers(const RecorderBufferInfo &info);
    // Everything pending in RTT up buffer channel (see above); false when the link has no such
    // RTT buffer or the read fails.
    static bool PullChannel(int channel, QByteArray &bytes);
    // The values in bytes pulled from the channel. The firmware records the channel's width of
    // bytes from the variable's address and sends each sample zero-extended to a 32-bit
    // little-endian word, an 8-byte one as 8 bytes; the bytes are the variable's own, so a
    // sample is decoded by the variable's C type (float, double, signed or unsigned of its
    // width, its bits for a bit field). A variable the engine does not know, or whose length is
    // not the channel's width, is taken as a signed integer of the width.
    static QList<double> DecodeChannel(const RecorderChannel &channel, const QByteArray &bytes);

private:
    CRecorderLink() = delete;
};
