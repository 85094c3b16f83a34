#pragma once

#include "dynrttconfig.h"
#include "varvalue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>

class VarDef;

// The dynamic-RTT block `g_vytRttScope` (92 bytes):
//   0..1 "VY", 2 version 2, 3 state (host 1; firmware 2 RUNNING, 3 ERROR), 4 sample divider,
//   5 item count, 6 apply flag, 7 error code, 8 check mode, 9..11 reserved,
//   12 + 8i item i: address (4), size, kind, 0, 0; slots past the item count are zero.
// Data frames on up channel 1 carry the item values in item order, little-endian. Check
// mode 0 sends bare payloads; check mode 1 sends "Z", a sequence number, the payload and the
// 8-bit sum of the bytes before it.
namespace DynRttLayout {
constexpr int BLOCK_SIZE = 92;
constexpr int STATE_READ_SIZE = 16;
constexpr int FIND_READ_SIZE = 8;
constexpr quint8 VERSION = 2;
constexpr int OFF_VERSION = 2;
constexpr int OFF_STATE = 3;
constexpr int OFF_SAMPLE_DIV = 4;
constexpr int OFF_ITEM_COUNT = 5;
constexpr int OFF_APPLY = 6;
constexpr int OFF_ERROR = 7;
constexpr int OFF_CHECK_MODE = 8;
constexpr int OFF_ITEMS = 12;
constexpr int ITEM_SIZE = 8;
constexpr quint8 STATE_HOST = 1;
constexpr quint8 STATE_RUNNING = 2;
constexpr quint8 STATE_ERROR = 3;
constexpr char FRAME_START = 'Z';
constexpr int FRAME_OVERHEAD = 3;
constexpr int POLL_MS = 10;
} // namespace DynRttLayout

// Frame counters of one channel, kept by the caller across calls of ParseDynRttFrames.
struct DynRttStats
{
    int lostFrames = 0;
    int crcErrors = 0;
    bool seqSeen = false;
    quint8 lastSeq = 0;
};

// Check modes the firmware knows.
bool IsKnownDynRttCheckMode(int mode);

// The 92-byte block for the configuration: divider 0 goes out as 1; at most 10 items.
QByteArray BuildDynRttBlock(const DynRttConfig &config, quint8 applyFlag);
// The configuration in a block. A block shorter than 92 bytes, with another magic or version,
// or with an unknown check mode gives an empty configuration (divider 1, check mode 0).
DynRttConfig ParseDynRttBlock(const QByteArray &block);

// Decodes the complete frames (or payloads) in data; consumed tells how many bytes were
// used, the caller keeps the rest for the next call. An unknown check mode or an empty item
// list consumes everything and decodes nothing.
// Each value as the item's kind holds it (a bit field's bits only).
QVector<VarValue> ParseDynRttFrames(const QByteArray &data, const DynRttConfig &config,
                                    int &consumed, DynRttStats *stats);
// Little-endian value of the item's size and kind (a bit field's bits only); 0 for a size
// other than 1, 2, 4, 8 or fewer bytes than that.
VarValue DecodeDynRttValue(const QByteArray &bytes, const DynRttItem &item);

// What the item resolution needs of the engine and the link manager; they install it at
// start-up. Until then no name is found and a pointer variable is refused while connected.
struct DynRttLookup
{
    std::function<VarDef *(const QString &name)> findVar;
    std::function<bool()> linkOpen;
    std::function<bool(VarDef *var, quint32 &addr)> resolveAddress;
};
void SetDynRttLookup(const DynRttLookup &lookup);

// The item that streams the variable: its name, display type, address (the effective one for
// a variable behind pointers), size and kind. False for a null variable, address 0, a
// container, a size other than 1, 2, 4 or 8, Real below 4 bytes, another display type, or a
// pointer that cannot be resolved.
bool VarToDynRttItem(VarDef *var, DynRttItem &item);
// VarToDynRttItem of the engine's variable of that name; item and var are filled when given.
bool ResolveDynRttItem(const QString &name, DynRttItem *item, VarDef **var);
