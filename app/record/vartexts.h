#pragma once

#include <QString>

// "0x" and the address in lower-case hexadecimal, at least 8 digits (0x2000a0f0, 0x00001234).
QString HexAddrText(quint32 address);
// Name of the engine's variable of an RTT channel: "rtt_channel" and the channel number.
QString RttChannelName(int channel);
