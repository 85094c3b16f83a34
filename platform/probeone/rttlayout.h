#pragma once

#include <QtGlobal>

// The SEGGER RTT control block in target RAM (32-bit target): the id text, the channel
// counts, then one 24-byte descriptor per up channel and per down channel.
namespace RttLayout {
constexpr char kId[] = "SEGGER RTT";
constexpr int kIdSize = 16;
constexpr quint32 kUpCount = 16;
constexpr quint32 kDownCount = 20;
constexpr quint32 kDescriptors = 24;
constexpr quint32 kDescriptorSize = 24;
// Fields of a descriptor.
constexpr quint32 kName = 0;
constexpr quint32 kBuffer = 4;
constexpr quint32 kSize = 8;
constexpr quint32 kWriteOffset = 12;
constexpr quint32 kReadOffset = 16;
constexpr quint32 kFlags = 20;
// Channel counts beyond this are taken for a damaged block.
constexpr int kMaxChannels = 32;

inline quint32 DescriptorAddress(quint32 controlBlock, int upCount, bool up, int channel)
{
    return controlBlock + kDescriptors + kDescriptorSize * quint32(up ? channel : upCount + channel);
}
} // namespace RttLayout
