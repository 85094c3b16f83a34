#pragma once

#include "bulkmemory.h"
#include "varinfo.h"

#include <QSharedData>
#include <QString>
#include <QVector>

#include <cstddef>

// The storage behind VarInfoList. A record is an Entry of 24 bytes; its texts come from
// the shared tables when the record is read:
// - a variable (Root): its name, unit, location and source in `tops`;
// - a member reached with "." (Member) or "->" (Through): the parent's name, the
//   separator and a text of `names`;
// - an array element (Element): the parent's name and "[index]";
// - a record added whole (Plain): a VarInfo of `plains`.
// Type text, size and bit-field position come from `shapes`; a record behind pointers
// lists its offsets in `chains`.
class CVarInfoStore : public QSharedData
{
public:
    enum Kind : quint32 { Root = 0, Member = 1, Through = 2, Element = 3, Plain = 4 };
    static constexpr int kKindShift = 29;
    static constexpr quint32 kValueMask = (quint32(1) << kKindShift) - 1;
    // Records at most, so that every index fits the value bits of an entry.
    static constexpr int kMaxCount = int(kValueMask);

    struct Entry
    {
        quint64 address;
        quint32 parent;     // Member, Through, Element: the parent's index
        quint32 part;       // the kind in the top bits, below them the value the kind names
        quint32 shape;      // index into shapes; unused for Plain
        quint32 chain;      // 0: not behind a pointer; else index into chains of the length,
                            // the offsets follow it
    };
    struct Top
    {
        QString name;
        QString unit;
        QString location;
        QString sourceFile;   // the source is "file:line"; empty when the file is null
        int sourceLine;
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

    static Kind KindOf(const Entry &entry) { return Kind(entry.part >> kKindShift); }
    static quint32 ValueOf(const Entry &entry) { return entry.part & kValueMask; }
    static quint32 Part(Kind kind, quint32 value) { return (quint32(kind) << kKindShift) | value; }

    VarInfo Record(int index) const;
    QString Name(int index) const;
    QString LastPart(int index) const;

    CBulkVector<Top> tops;
    QVector<QString> names;
    QVector<Shape> shapes;
    QVector<quint32> chains;
    QVector<VarInfo> plains;

private:
    // Entries come in blocks that never move, so that a large list grows without copying
    // what it holds and without a spare half. A block fills one huge page (2 MiB) of bulk
    // memory.
    static constexpr int kBlockSize = int((std::size_t(2) << 20) / sizeof(Entry));

    Entry *NewBlock() const;
    void DeleteBlock(int block);

    QVector<Entry *> m_blocks;
    int m_count = 0;
    bool m_firstBlockBulk = false;
};
Q_DECLARE_TYPEINFO(CVarInfoStore::Shape, Q_MOVABLE_TYPE);
