/*
 * Translates between a dynamic-RTT configuration and its 92-byte block, turns streamed bytes into
 * values, and makes stream items from program variables. VarToDynRttItem fixes an item's address,
 * size and kind; the block carries these, and the frame decoder later cuts the stream by the same
 * sizes in the same order. The configuration given to ParseDynRttFrames must therefore match the
 * one the stream was made with. The lookup callbacks are shared state behind a mutex and must be
 * installed with SetDynRttLookup before a name can be resolved.
 */
#include "dynrttblock.h"

#include "ctypeclass.h"
#include "imainwindowhost.h"
#include "rttcontrolblock.h"
#include "showtype.h"
#include "vardef.h"

#include <QMutex>
#include <QtEndian>

#include <cstring>

namespace {
QMutex s_lookupMutex;
DynRttLookup s_lookup;

// Hands out a copy, so the callbacks run with the mutex released; one that itself reached
// SetDynRttLookup would otherwise block on this non-recursive mutex.
DynRttLookup Lookup()
{
    QMutexLocker locker(&s_lookupMutex);
    return s_lookup;
}

bool IsValueSize(int size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// The item's value in the size bytes at p, as its kind holds it; a bit field's bits only,
// sign-extended for a signed one.
VarValue DecodeValue(const char *p, const DynRttItem &item)
{
    const int size = item.size;
    if (item.kind == DynRttItem::KIND_REAL && size == 4) {
        // The bytes become a host-order integer first and are then copied bit for bit, because p
        // may be unaligned inside a frame.
        const quint32 bits = qFromLittleEndian<quint32>(p);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return VarValue::FromFloat(value);
    }
    if (item.kind == DynRttItem::KIND_REAL && size == 8) {
        const quint64 bits = qFromLittleEndian<quint64>(p);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return VarValue::FromDouble(value);
    }
    if (!IsValueSize(size))
        return VarValue::FromSigned(0);
    quint64 raw = 0;
    for (int i = 0; i < size; ++i)
        raw |= quint64(quint8(p[i])) << (8 * i);
    int bits = 8 * size;
    // Example: byte 0x14 with bitOffset 2 and bitSize 3 shifts to 5 and keeps 3 bits; unsigned
    // gives 5, signed finds the top bit set and gives -3. A field that runs past the item is cut:
    // offset 6 and size 4 in one byte leave 2 bits.
    if (item.bitSize > 0 && item.bitSize < 64 && item.bitOffset >= 0 && item.bitOffset < bits) {
        raw >>= item.bitOffset;
        bits = qMin(item.bitSize, bits - item.bitOffset);
    }
    // Shifting a 64-bit value by 64 is undefined, so a full 8-byte value skips this mask and the
    // sign extension below.
    if (bits < 64)
        raw &= (quint64(1) << bits) - 1;
    if (item.kind == DynRttItem::KIND_UNSIGNED)
        return VarValue::FromUnsigned(raw);
    if (bits < 64 && (raw >> (bits - 1)) & 1)
        raw |= ~((quint64(1) << bits) - 1);
    return VarValue::FromSigned(qint64(raw));
}

// Appends the values of one payload that starts at p.
void DecodePayload(const char *p, const DynRttConfig &config, QVector<VarValue> &values)
{
    for (const DynRttItem *item : config.items) {
        if (!item)
            continue;
        values << DecodeValue(p, *item);
        // Advances by the item's size even when DecodeValue gave 0 for an odd size, so the later
        // items stay in step with PayloadSize.
        p += item->size;
    }
}

// The English display type the item takes: the variable's own when it holds one of the
// twenty names, else the one of its display type index; from the C type when it has none.
QString ItemShowType(const VarDef *var, int size)
{
    const QString showType = var->ShowTypeText();
    if (showType.isEmpty())
        return CTypeShowType(var->originType, size);
    if (ShowTypeNames().contains(showType))
        return showType;
    return ShowTypeName(var->showTypeIndex);
}
} // namespace

bool IsKnownDynRttCheckMode(int mode)
{
    return mode == 0 || mode == 1;
}

QByteArray BuildDynRttBlock(const DynRttConfig &config, quint8 applyFlag)
{
    using namespace DynRttLayout;
    QByteArray block(BLOCK_SIZE, '\0');
    const int count = qMin(config.items.size(), DynRttConfig::MAX_ITEMS);
    block[0] = 'V';
    block[1] = 'Y';
    block[OFF_VERSION] = char(VERSION);
    block[OFF_STATE] = char(STATE_HOST);
    block[OFF_SAMPLE_DIV] = char(config.sampleDiv == 0 ? 1 : config.sampleDiv);
    block[OFF_ITEM_COUNT] = char(count);
    block[OFF_APPLY] = char(applyFlag);
    block[OFF_CHECK_MODE] = char(config.crcMode);
    for (int i = 0; i < count; ++i) {
        const DynRttItem *item = config.items.at(i);
        if (!item)
            continue;
        const int at = OFF_ITEMS + ITEM_SIZE * i;
        qToLittleEndian<quint32>(item->addr, block.data() + at);
        block[at + 4] = char(item->size);
        block[at + 5] = char(item->kind);
    }
    return block;
}

DynRttConfig ParseDynRttBlock(const QByteArray &block)
{
    using namespace DynRttLayout;
    DynRttConfig config;
    if (block.size() < BLOCK_SIZE || block.at(0) != 'V' || block.at(1) != 'Y'
        || quint8(block.at(OFF_VERSION)) != VERSION)
        return config;
    const int mode = quint8(block.at(OFF_CHECK_MODE));
    if (!IsKnownDynRttCheckMode(mode))
        return config;
    config.sampleDiv = quint8(block.at(OFF_SAMPLE_DIV));
    config.crcMode = mode;
    const int count = qMin<int>(quint8(block.at(OFF_ITEM_COUNT)), DynRttConfig::MAX_ITEMS);
    for (int i = 0; i < count; ++i) {
        const int at = OFF_ITEMS + ITEM_SIZE * i;
        auto *item = new DynRttItem;
        // The block holds no names, so the items are called var0, var1 and so on; display types
        // and bit fields are not in it either.
        item->name = QStringLiteral("var%1").arg(i);
        item->addr = ReadLe32(block, at);
        item->size = quint8(block.at(at + 4));
        item->kind = quint8(block.at(at + 5));
        config.AddItem(item);
    }
    return config;
}

QVector<VarValue> ParseDynRttFrames(const QByteArray &data, const DynRttConfig &config,
                                    int &consumed, DynRttStats *stats)
{
    QVector<VarValue> values;
    consumed = 0;
    const int payload = config.PayloadSize();
    // A payload of 0 bytes would never advance the loop of mode 0, so the data is dropped here.
    if (payload <= 0 || !IsKnownDynRttCheckMode(config.crcMode)) {
        consumed = data.size();
        return values;
    }
    const char *bytes = data.constData();
    const int size = data.size();
    if (config.crcMode == 0) {
        // Bare payloads have no marker to resynchronise on: data must begin on a payload boundary,
        // which holds while the caller keeps the unconsumed tail.
        while (consumed + payload <= size) {
            DecodePayload(bytes + consumed, config, values);
            consumed += payload;
        }
        return values;
    }

    const int frame = payload + DynRttLayout::FRAME_OVERHEAD;
    while (consumed + frame <= size) {
        if (bytes[consumed] != DynRttLayout::FRAME_START) {
            ++consumed;
            continue;
        }
        quint8 sum = 0;
        // Example with one 2-byte item, so a frame of 5 bytes: 5A 07 34 12 sum to A7, which the
        // fifth byte must equal.
        for (int i = 0; i < frame - 1; ++i)
            sum = quint8(sum + quint8(bytes[consumed + i]));
        if (sum != quint8(bytes[consumed + frame - 1])) {
            if (stats)
                ++stats->crcErrors;
            // Steps one byte, not a frame: this 'Z' may be payload data and the real start may lie
            // in the span just summed. One damaged stretch can thus count several errors.
            ++consumed;
            continue;
        }
        DecodePayload(bytes + consumed + 2, config, values);
        if (stats) {
            const quint8 seq = quint8(bytes[consumed + 1]);
            // The subtraction wraps at 256: after 254, sequence number 1 gives step 3, so 2 frames
            // are lost. A repeated number gives 0 and counts nothing.
            const quint8 step = quint8(seq - stats->lastSeq);
            if (stats->seqSeen && step > 1)
                stats->lostFrames += step - 1;
            stats->lastSeq = seq;
            stats->seqSeen = true;
        }
        consumed += frame;
    }
    return values;
}

VarValue DecodeDynRttValue(const QByteArray &bytes, const DynRttItem &item)
{
    if (!IsValueSize(item.size) || bytes.size() < item.size)
        return VarValue::FromSigned(0);
    return DecodeValue(bytes.constData(), item);
}

void SetDynRttLookup(const DynRttLookup &lookup)
{
    QMutexLocker locker(&s_lookupMutex);
    s_lookup = lookup;
}

// Writes item only after the last check that can fail, so a false return leaves it as it was.
bool VarToDynRttItem(VarDef *var, DynRttItem &item)
{
    if (!var || var->addr == 0 || var->IsContainerOnly())
        return false;
    int size = int(var->length);
    // A pointer streams what it points at, so the target's size replaces the pointer's own length
    // unless that size is 0.
    if (var->IsPtr()) {
        const int target = PointerTargetSize(var->originType);
        if (target != 0)
            size = target;
    }
    if (!IsValueSize(size))
        return false;

    const QString type = ItemShowType(var, size);
    int kind;
    if (type == QLatin1String("Unsigned") || type == QLatin1String("Hex")
        || type == QLatin1String("Binary"))
        kind = DynRttItem::KIND_UNSIGNED;
    else if (type == QLatin1String("Signed"))
        kind = DynRttItem::KIND_SIGNED;
    else if (type == QLatin1String("Enum"))
        kind = var->IsUnsignedOrigin() ? DynRttItem::KIND_UNSIGNED : DynRttItem::KIND_SIGNED;
    else if (type == QLatin1String("Real") && (size == 4 || size == 8))
        kind = DynRttItem::KIND_REAL;
    else
        return false;

    quint32 addr = var->addr;
    const bool plain = !var->IsPtr() && !var->IsPointerType() && var->PtrDepth() == 0;
    if (!plain) {
        if (var->resolved) {
            addr = var->effectiveAddr;
        } else {
            IMainWindowHost *window = g_mainWindow;
            const DynRttLookup lookup = Lookup();
            const bool linkUp = (window && window->IsConnected())
                                || (lookup.linkOpen && lookup.linkOpen());
            // While connected, an address that cannot be resolved refuses the variable; with no
            // link, the item keeps the variable's own address.
            if (linkUp && (!lookup.resolveAddress || !lookup.resolveAddress(var, addr)))
                return false;
        }
    }

    item.name = var->name;
    item.showType = type;
    item.addr = addr;
    item.size = size;
    item.kind = kind;
    item.bitOffset = 0;
    item.bitSize = 0;
    if (var->IsBitField() && kind != DynRttItem::KIND_REAL) {
        item.bitOffset = int(var->bitOffset);
        item.bitSize = int(var->bitSize);
        // A bit field declared of a signed type is sign-extended whatever it is shown as.
        item.kind = var->IsUnsignedOrigin() ? DynRttItem::KIND_UNSIGNED : DynRttItem::KIND_SIGNED;
    }
    return true;
}

bool ResolveDynRttItem(const QString &name, DynRttItem *item, VarDef **var)
{
    const DynRttLookup lookup = Lookup();
    VarDef *found = lookup.findVar ? lookup.findVar(name) : nullptr;
    if (!found)
        return false;
    // Converted into a local first, so the outputs are touched only on success.
    DynRttItem converted;
    if (!VarToDynRttItem(found, converted))
        return false;
    if (item)
        *item = converted;
    if (var)
        *var = found;
    return true;
}
