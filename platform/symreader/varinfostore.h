#pragma once

#include "bulkblockmaker.h"
#include "bulkmemory.h"
#include "varinfo.h"

#include <QHash>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cstddef>

// The storage behind VarInfoList. A record is an Entry of 16 bytes; its texts come from
// the shared tables when the record is read:
// - a variable (Root): its name, unit, location, source and address in `tops`;
// - a member reached with "." (Member) or "->" (Through): the parent's name, the
//   separator and a text of `names`;
// - an array element (Element): the parent's name and "[index]";
// - a record added whole (Plain): a VarInfo of `plains`.
// Type text, size and bit-field position come from `shapes`. A record's address is its
// variable's address and the record's distance from it; a record behind pointers lists its
// offsets in `chains`, found through `chainOf`.
class CVarInfoStore : public QSharedData
{
public:
    enum Kind : quint32 { Root = 0, Member = 1, Through = 2, Element = 3, Plain = 4 };
    static constexpr int kKindShift = 29;
    // The bit below the kind: the record is behind pointers.
    static constexpr quint32 kChainBit = quint32(1) << (kKindShift - 1);
    static constexpr quint32 kValueMask = kChainBit - 1;
    // Records at most, so that every index fits the value bits of an entry.
    static constexpr int kMaxCount = int(kValueMask);
    // The distance of a record that lies 4 GiB or more from its variable's start (only an
    // object of that size has such records); its address is in `farAddresses`.
    static constexpr quint32 kFar = 0xFFFFFFFFu;

    struct Entry
    {
        quint32 distance;   // from the variable's address; kFar: see farAddresses
        quint32 parent;     // Member, Through, Element: the parent's index
        quint32 part;       // the kind in the top bits, then kChainBit, below them the value
                            // the kind names
        quint32 shape;      // index into shapes; unused for Plain
    };
    struct Top
    {
        QString name;
        QString unit;
        QString location;
        QString sourceFile;   // the source is "file:line"; empty when the file is null
        int sourceLine;
        quint64 address;
    };
    // The chain of a record behind pointers: an index into chains of the length, the
    // offsets follow it.
    struct ChainOf
    {
        quint32 record;
        quint32 chain;
    };
    struct Shape
    {
        QString type;
        quint64 size = 0;
        quint32 bitSize = 0;
        quint32 bitOffset = 0;
    };

    CVarInfoStore();
    CVarInfoStore(const CVarInfoStore &other);
    CVarInfoStore &operator=(const CVarInfoStore &) = delete;
    ~CVarInfoStore();

    int Count() const { return m_count; }
    const Entry &At(int index) const { return m_blocks[index / kBlockSize][index % kBlockSize]; }
    // The entries from `index` on that lie one after another in memory: at least one, at most
    // up to the end of the list.
    const Entry *Run(int index, int &length) const
    {
        length = std::min(kBlockSize - index % kBlockSize, m_count - index);
        return &m_blocks[index / kBlockSize][index % kBlockSize];
    }
    // A new entry at the end; null once kMaxCount entries are there.
    Entry *Add();
    void Clear();
    // The entries of a list that the reader fills come in bulk memory from the first on; a
    // list of records added one by one takes its first block from the heap (see NewBlock).
    void UseBulkMemory()
    {
        if (m_blocks.isEmpty())
            m_firstBlockBulk = true;
    }
    // While set, the blocks of bulk memory come from the maker (of blocks of kBlockBytes).
    void SetBlockMaker(CBulkBlockMaker *maker) { m_maker = maker; }

    static Kind KindOf(const Entry &entry) { return Kind(entry.part >> kKindShift); }
    static quint32 ValueOf(const Entry &entry) { return entry.part & kValueMask; }
    static bool HasChain(const Entry &entry) { return (entry.part & kChainBit) != 0; }
    static quint32 Part(Kind kind, quint32 value) { return (quint32(kind) << kKindShift) | value; }

    // The record's variable (its Root entry); the record itself for a Plain one.
    int RootOf(int index) const;
    // The address of a record that is not Plain.
    quint64 AddressOf(int index) const;
    // The record's index into chains; 0 when it is not behind a pointer.
    quint32 ChainIndexOf(int index) const;
    // The offsets of the record's pointer chain; empty when it is not behind a pointer.
    QList<quint32> ChainOffsets(int index) const;
    // The variable a record that is not Plain belongs to.
    const Top &TopOf(int index) const { return tops[ValueOf(At(RootOf(index)))]; }

    VarInfo Record(int index) const;
    QString Name(int index) const;
    QString LastPart(int index) const;

    CBulkVector<Top> tops;
    QVector<QString> names;
    QVector<Shape> shapes;
    QVector<quint32> chains;
    QVector<ChainOf> chainOf;                  // by record, in order
    QHash<quint32, quint64> farAddresses;      // by record
    QVector<VarInfo> plains;

    // The size of a block of entries.
    static constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

private:
    // Entries come in blocks that never move, so that a large list grows without copying
    // what it holds and without a spare half. A block fills one huge page (2 MiB) of bulk
    // memory.
    static constexpr int kBlockSize = int(kBlockBytes / sizeof(Entry));

    Entry *NewBlock() const;
    void DeleteBlock(int block);

    QVector<Entry *> m_blocks;
    int m_count = 0;
    bool m_firstBlockBulk = false;
    CBulkBlockMaker *m_maker = nullptr;
};
Q_DECLARE_TYPEINFO(CVarInfoStore::Shape, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(CVarInfoStore::ChainOf, Q_PRIMITIVE_TYPE);
