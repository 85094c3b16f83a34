#pragma once

#include "rttdatafield.h"

#include <QList>
#include <QString>

// One variable that the firmware streams in dynamic-RTT mode.
struct DynRttItem
{
    enum Kind { KIND_UNSIGNED = 0, KIND_SIGNED = 1, KIND_REAL = 2 };

    QString name;
    QString showType; // English display type name
    quint32 addr = 0;
    int size = 0;     // 1, 2, 4 or 8
    int kind = KIND_SIGNED;
    // A bit field's bits in the item's bytes (bit offset from the first byte's least
    // significant bit, bit count 1..63); 0 bits: the whole item. Host side only: the firmware
    // streams the item's bytes and the host takes the field from them.
    int bitOffset = 0;
    int bitSize = 0;
};

// A dynamic-RTT configuration: up to MAX_ITEMS items (owned), a sample divider and a check
// mode (1: each frame carries a header, a sequence number and a checksum). Copies are deep.
class DynRttConfig
{
public:
    static constexpr int MAX_ITEMS = 10;
    // The largest sample divider the block's one byte holds; 0 stands for 1.
    static constexpr int MAX_SAMPLE_DIV = 255;

    DynRttConfig() = default;
    DynRttConfig(const DynRttConfig &other);
    DynRttConfig(DynRttConfig &&other) noexcept;
    DynRttConfig &operator=(const DynRttConfig &other);
    DynRttConfig &operator=(DynRttConfig &&other) noexcept;
    ~DynRttConfig();

    // Deletes every item and empties the list.
    void ClearItems();
    // Takes ownership of the item.
    void AddItem(DynRttItem *item);

    // 1 to MAX_ITEMS items, each with a non-zero address and a size of 1, 2, 4 or 8, and a
    // sample divider of 0 to MAX_SAMPLE_DIV.
    bool IsValid() const;
    int PayloadSize() const;
    // The payload size, plus 3 in check mode 1.
    int FrameSize() const;
    // Equal divider, check mode, item count and, per item, address, size and kind.
    bool SameAs(const DynRttConfig &other) const;

    QList<DynRttItem *> items;
    int sampleDiv = 1;
    int crcMode = 0;
};

// The record layout of the items: "u" for kind 0, "s" for kind 1, "f" for kind 2, with the
// item's size.
RttDataFields DynRttTypeName(const QList<DynRttItem *> &items);
RttDataFields DynRttTypeName(const DynRttConfig &config);
