/*
 * Stores records as linked entries and rebuilds their texts, addresses and pointer chains on
 * demand. Name() and RootOf() climb the parent indexes until they meet a Root or Plain entry, so
 * each chain of parents has to end in one; the cost of a read grows with the nesting depth. The
 * value bits of an entry mean something different for each kind, which is why the readers look at
 * the kind before they index a table. Entries live in blocks whose origin, heap or bulk memory,
 * has to be the same when they are freed as when they were made.
 */
#include "varinfostore.h"

#include "addresstext.h"
#include "bulkmemory.h"

#include <QVarLengthArray>

#include <algorithm>

#include <cstring>
#include <new>

CVarInfoStore::CVarInfoStore() = default;

// Runs when a shared store is detached. The entries are copied block by block, the last one only
// as far as it is filled: 131073 records copy one full block and one entry. m_firstBlockBulk is
// set before the body because NewBlock() reads it; the block maker is not taken over.
CVarInfoStore::CVarInfoStore(const CVarInfoStore &other)
    : QSharedData(other),
      tops(other.tops),
      names(other.names),
      shapes(other.shapes),
      chains(other.chains),
      chainOf(other.chainOf),
      farAddresses(other.farAddresses),
      plains(other.plains),
      m_firstBlockBulk(other.m_firstBlockBulk)
{
    for (int first = 0; first < other.m_count; first += kBlockSize) {
        Entry *block = NewBlock();
        std::memcpy(block, other.m_blocks.at(first / kBlockSize),
                    sizeof(Entry) * size_t(qMin(kBlockSize, other.m_count - first)));
        m_blocks.append(block);
    }
    m_count = other.m_count;
}

CVarInfoStore::~CVarInfoStore()
{
    Clear();
}

CVarInfoStore::Entry *CVarInfoStore::Add()
{
    if (m_count >= kMaxCount)
        return nullptr;
    // True for an empty list and whenever the last block is full: record 131072 opens block 1 at
    // slot 0.
    if (m_count % kBlockSize == 0 && m_count / kBlockSize == m_blocks.size())
        m_blocks.append(NewBlock());
    // The entry comes back unset, as heap blocks are not initialised; the caller has to fill all
    // its fields.
    const int index = m_count++;
    return &m_blocks[index / kBlockSize][index % kBlockSize];
}

// A list that needs a second block is a large one: its further blocks are bulk memory, their
// pages made at once instead of a page fault every 4 KiB, which costs most of the time of
// making the records. So is the first block of a list the reader fills. A list of records
// added one by one only takes the heap pages it touches.
CVarInfoStore::Entry *CVarInfoStore::NewBlock() const
{
    if (m_blocks.isEmpty() && !m_firstBlockBulk)
        return new Entry[kBlockSize];
    if (m_maker)
        return static_cast<Entry *>(m_maker->Take());
    void *block = BulkMemory::Allocate(kBlockBytes);
    if (!block)
        throw std::bad_alloc();
    return static_cast<Entry *>(block);
}

void CVarInfoStore::DeleteBlock(int block)
{
    // Mirrors the choice in NewBlock(). It holds for the life of the blocks because
    // UseBulkMemory() changes the flag only while there are none.
    if (block == 0 && !m_firstBlockBulk)
        delete[] m_blocks.at(block);
    else
        BulkMemory::Free(m_blocks.at(block), kBlockBytes);
}

void CVarInfoStore::Clear()
{
    // The blocks go first, as DeleteBlock() finds them through m_blocks. The bulk flag and the
    // maker stay set for the next filling.
    for (int i = 0; i < m_blocks.size(); ++i)
        DeleteBlock(i);
    m_blocks.clear();
    m_count = 0;
    tops.clear();
    names.clear();
    shapes.clear();
    chains.clear();
    chainOf.clear();
    farAddresses.clear();
    plains.clear();
}

// The parts from the record up to its root are gathered first, so that the text is
// allocated once, at its full length.
QString CVarInfoStore::Name(int index) const
{
    // Holds the indexes from the record upwards, without the root. For "motor.cfg[3]->x" it is x,
    // 3, cfg, and the lengths add up as 3 + 3 + 4 + 5 = 15. The sizes counted below have to match
    // what the second pass writes, or the text would be overrun or left partly unset.
    QVarLengthArray<int, 16> path;
    int length = 0;
    int at = index;
    for (;;) {
        const Entry &entry = At(at);
        const quint32 value = ValueOf(entry);
        switch (KindOf(entry)) {
        case Root:
        case Plain: {
            const QString &root = KindOf(entry) == Root ? tops[value].name : plains.at(int(value)).name;
            if (path.isEmpty())
                return root;
            length += root.size();
            QString text(length, Qt::Uninitialized);
            QChar *out = text.data();
            std::memcpy(out, root.constData(), sizeof(QChar) * size_t(root.size()));
            out += root.size();
            for (int i = path.size() - 1; i >= 0; --i) {
                const Entry &part = At(path.at(i));
                const quint32 partValue = ValueOf(part);
                switch (KindOf(part)) {
                case Element: {
                    *out++ = QLatin1Char('[');
                    char digits[12];
                    int count = 0;
                    quint32 n = partValue;
                    // Digits come out lowest first and are written in reverse. The do loop gives
                    // index 0 its one digit; a 28-bit value has at most nine.
                    do {
                        digits[count++] = char('0' + n % 10);
                        n /= 10;
                    } while (n != 0);
                    while (count > 0)
                        *out++ = QLatin1Char(digits[--count]);
                    *out++ = QLatin1Char(']');
                    break;
                }
                case Through:
                    *out++ = QLatin1Char('-');
                    *out++ = QLatin1Char('>');
                    Q_FALLTHROUGH();
                default: {
                    // Through arrives here with its "->" already written, so only Member adds a
                    // separator.
                    if (KindOf(part) == Member)
                        *out++ = QLatin1Char('.');
                    const QString &name = names.at(int(partValue));
                    std::memcpy(out, name.constData(), sizeof(QChar) * size_t(name.size()));
                    out += name.size();
                    break;
                }
                }
            }
            return text;
        }
        case Element: {
            int digits = 1;
            for (quint32 n = value; n >= 10; n /= 10)
                ++digits;
            length += digits + 2;
            break;
        }
        case Through:
            length += 2 + names.at(int(value)).size();
            break;
        case Member:
            length += 1 + names.at(int(value)).size();
            break;
        }
        path.append(at);
        at = int(entry.parent);
    }
}

int CVarInfoStore::RootOf(int index) const
{
    for (;;) {
        const Kind kind = KindOf(At(index));
        if (kind == Root || kind == Plain)
            return index;
        index = int(At(index).parent);
    }
}

quint64 CVarInfoStore::AddressOf(int index) const
{
    const Entry &entry = At(index);
    // kFar is a marker and no distance, so it must be tested before the sum. Otherwise a variable
    // at 0x20000000 and a distance of 0x10 give 0x20000010.
    if (entry.distance == kFar)
        return farAddresses.value(quint32(index));
    return TopOf(index).address + entry.distance;
}

quint32 CVarInfoStore::ChainIndexOf(int index) const
{
    // The flag in the entry spares records without a chain the binary search, which relies on
    // `chainOf` being sorted by record.
    if (!HasChain(At(index)))
        return 0;
    const auto it = std::lower_bound(chainOf.cbegin(), chainOf.cend(), quint32(index),
                                     [](const ChainOf &chain, quint32 record) { return chain.record < record; });
    return it != chainOf.cend() && it->record == quint32(index) ? it->chain : 0;
}

QList<quint32> CVarInfoStore::ChainOffsets(int index) const
{
    QList<quint32> offsets;
    // 0 stands for no chain, so no chain can start at index 0 of `chains`. With `chains` holding
    // 0, 2, 8, 4, chain 1 has length 2 and the offsets 8 and 4.
    if (const quint32 chain = ChainIndexOf(index)) {
        const int length = int(chains.at(int(chain)));
        offsets.reserve(length);
        for (int i = 1; i <= length; ++i)
            offsets.append(chains.at(int(chain) + i));
    }
    return offsets;
}

VarInfo CVarInfoStore::Record(int index) const
{
    const Entry &entry = At(index);
    if (KindOf(entry) == Plain)
        return plains.at(int(ValueOf(entry)));
    const Top &top = TopOf(index);
    const Shape &shape = shapes.at(int(entry.shape));
    VarInfo info;
    info.name = Name(index);
    info.unit = top.unit;
    // The same sum as in AddressOf(), but with the variable already found, which saves a second
    // climb to the root.
    info.addr = AddressText(entry.distance == kFar ? farAddresses.value(quint32(index)) : top.address + entry.distance);
    info.size = QString::number(shape.size);
    info.type = shape.type;
    info.location = top.location;
    info.ptrOffsets = ChainOffsets(index);
    if (!info.ptrOffsets.isEmpty()) {
        info.isPtr = true;
        info.ptrOffset = info.ptrOffsets.last();
    }
    info.bitSize = shape.bitSize;
    info.bitOffset = shape.bitOffset;
    if (!top.sourceFile.isNull())
        info.source = top.sourceFile + QLatin1Char(':') + QString::number(top.sourceLine);
    return info;
}

namespace {

// The text after the last "." or "->" of a name (the whole name without one).
QString LastComponent(const QString &name)
{
    // A ">" counts only after a "-", so "Box<int>" stays whole while "p->x" gives "x".
    for (int i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('.') || (c == QLatin1Char('>') && i > 0 && name.at(i - 1) == QLatin1Char('-')))
            return name.mid(i + 1);
    }
    return name;
}

} // namespace

QString CVarInfoStore::LastPart(int index) const
{
    const Entry &entry = At(index);
    const quint32 value = ValueOf(entry);
    switch (KindOf(entry)) {
    case Plain:
        return LastComponent(plains.at(int(value)).name);
    case Root:
        return LastComponent(tops[value].name);
    case Member:
    case Through:
        return names.at(int(value));
    case Element:
        break;
    }
    // An element has no name of its own, so its parent's last part is extended; for "m[1][2]" the
    // calls go down to "m" and add "[1]", then "[2]".
    return LastPart(int(entry.parent)) + QLatin1Char('[') + QString::number(value) + QLatin1Char(']');
}
