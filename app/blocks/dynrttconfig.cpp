/*
 * Owns the list of stream items behind a dynamic-RTT configuration and derives the payload size,
 * frame size and record layout from it. The items are raw pointers, so the copy and move
 * operations see to it that no two configurations delete the same item.
 */
#include "dynrttconfig.h"

#include "dynrttblock.h"

#include <utility>

DynRttConfig::DynRttConfig(const DynRttConfig &other)
    : sampleDiv(other.sampleDiv), crcMode(other.crcMode)
{
    // Null entries are copied as null, so positions and count match the source.
    for (const DynRttItem *item : other.items)
        items << (item ? new DynRttItem(*item) : nullptr);
}

DynRttConfig::DynRttConfig(DynRttConfig &&other) noexcept
    : items(std::move(other.items)), sampleDiv(other.sampleDiv), crcMode(other.crcMode)
{
    // The source must end up without the pointers, or its destructor would delete items that now
    // belong here.
    other.items.clear();
}

DynRttConfig &DynRttConfig::operator=(const DynRttConfig &other)
{
    if (this != &other) {
        // The deep copy is finished before the old items go, and the move assignment then takes it
        // over.
        DynRttConfig copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DynRttConfig &DynRttConfig::operator=(DynRttConfig &&other) noexcept
{
    if (this != &other) {
        ClearItems();
        items.swap(other.items);
        sampleDiv = other.sampleDiv;
        crcMode = other.crcMode;
    }
    return *this;
}

DynRttConfig::~DynRttConfig()
{
    ClearItems();
}

void DynRttConfig::ClearItems()
{
    qDeleteAll(items);
    // qDeleteAll leaves the dangling pointers in the list; without the clear, the destructor would
    // delete them again.
    items.clear();
}

void DynRttConfig::AddItem(DynRttItem *item)
{
    if (item)
        items << item;
}

bool DynRttConfig::IsValid() const
{
    if (items.isEmpty() || items.size() > MAX_ITEMS)
        return false;
    // The divider is one byte of the block (0 goes out as 1): 256 would go out as 0.
    if (sampleDiv < 0 || sampleDiv > MAX_SAMPLE_DIV)
        return false;
    for (const DynRttItem *item : items) {
        if (!item || item->addr == 0)
            return false;
        if (item->size != 1 && item->size != 2 && item->size != 4 && item->size != 8)
            return false;
    }
    return true;
}

int DynRttConfig::PayloadSize() const
{
    int total = 0;
    // Skips null entries just as DecodePayload does. Example: items of 4, 2 and 1 bytes give 7,
    // and a frame of 10 in check mode 1.
    for (const DynRttItem *item : items) {
        if (item)
            total += item->size;
    }
    return total;
}

int DynRttConfig::FrameSize() const
{
    return PayloadSize() + (crcMode == 1 ? DynRttLayout::FRAME_OVERHEAD : 0);
}

// Names, display types and bit fields do not count, since they do not reach the firmware.
bool DynRttConfig::SameAs(const DynRttConfig &other) const
{
    if (sampleDiv != other.sampleDiv || crcMode != other.crcMode
        || items.size() != other.items.size())
        return false;
    for (int i = 0; i < items.size(); ++i) {
        const DynRttItem *a = items.at(i);
        const DynRttItem *b = other.items.at(i);
        if (!a || !b) {
            if (a != b)
                return false;
            continue;
        }
        if (a->addr != b->addr || a->size != b->size || a->kind != b->kind)
            return false;
    }
    return true;
}

RttDataFields DynRttTypeName(const QList<DynRttItem *> &items)
{
    RttDataFields fields;
    for (const DynRttItem *item : items) {
        if (!item)
            continue;
        const char *letter = item->kind == DynRttItem::KIND_UNSIGNED ? "u"
                             : item->kind == DynRttItem::KIND_REAL   ? "f"
                                                                     : "s";
        // A negative size is raised to 0 first; -1 would turn into 4294967295 as unsigned.
        fields << RttDataField(QLatin1String(letter), quint32(qMax(item->size, 0)));
    }
    return fields;
}

RttDataFields DynRttTypeName(const DynRttConfig &config)
{
    return DynRttTypeName(config.items);
}
