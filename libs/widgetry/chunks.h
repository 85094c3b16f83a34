#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class QIODevice;

// One edited region: its current bytes, their changed flags (0 as read, 1 written or
// inserted), where its first byte lies in the edited data, and how many source bytes it
// stands in for: 4096 for a region copied from the source; more once the source bytes of
// a removed range were folded in; 0 for bytes inserted as a block of their own.
// Regions hold no flags array while all their flags are the same (`fill`).
// A region may also hold no bytes but name a stretch of the source (`sourceFrom`, `span`):
// removed source bytes put back by an undo. It is read from the source like the rest and
// turned into bytes around a place as soon as a single byte there is edited.
struct Chunk
{
    QByteArray bytes;
    QByteArray changed;          // one flag per byte, or empty: every flag is `fill`
    char fill = 0;
    qlonglong firstPos = 0;
    qlonglong sourceSize = 0x1000;
    qlonglong sourceFrom = -1;   // >= 0: the region's bytes are the source's from here
    qlonglong span = 0;          // their number

    bool isReference() const { return sourceFrom >= 0; }
    qlonglong length() const { return isReference() ? span : bytes.size(); }
    char flagAt(int offset) const { return changed.isEmpty() ? fill : changed.at(offset); }
    QByteArray flags(int offset, int count) const;
    // `count` bytes from `offset` (-1: to the end) with their flags, as a piece without a place.
    Chunk slice(int offset, int count = -1) const;
    // Makes the flags one byte per byte, so a single one can change.
    void spellOutFlags();
};

// The hex editor's data: a source device that is read lazily and never written, with the
// edited regions laid over it. Memory grows with the regions edited, not with the source.
class Chunks : public QObject
{
    Q_OBJECT

public:
    explicit Chunks(QObject *parent = nullptr);

    // The device must outlive its use here; it is opened read-only around each access.
    bool setDevice(QIODevice &ioDevice);

    // A negative maxSize reads up to the end. A range larger than a QByteArray can hold
    // reads as empty.
    QByteArray readRange(qlonglong pos, qlonglong maxSize = -1, QByteArray *highlighted = nullptr);
    // Writes count bytes from pos (-1: up to the end). Refuses the source device itself,
    // and the file it reads from, since writing there would destroy what is still unread.
    bool writeTo(QIODevice &ioDevice, qlonglong pos = 0, qlonglong count = -1);

    char byteAt(qlonglong pos);
    bool isChanged(qlonglong pos);
    void setChanged(qlonglong pos, bool changed);

    bool insertByte(qlonglong pos, char byte);
    bool overwriteByte(qlonglong pos, char byte);
    bool removeByte(qlonglong pos);

    // Block edits, each at a cost that grows with the number of regions touched, not with
    // the number of bytes: what a range consists of is kept as pieces (regions without a
    // place), and bytes still in the source are only read when the pieces are asked for.
    //
    // Removes up to len bytes from pos (cut at the end); their pieces go to `removed` when
    // it is given. False, with nothing changed, outside the data.
    bool removeRange(qlonglong pos, qlonglong len, QList<Chunk> *removed = nullptr);
    // Inserts pieces at pos (0 to the size) as regions of their own, sharing their bytes.
    bool insertPieces(qlonglong pos, const QList<Chunk> &pieces);
    // Bytes as pieces of bounded size, every flag set to `changed`.
    static QList<Chunk> piecesOf(const QByteArray &bytes, bool changed);
    static qlonglong sizeOf(const QList<Chunk> &pieces);
    void setLastPos(qlonglong pos);

    qlonglong findForward(const QByteArray &pattern, qlonglong from);
    qlonglong findBackward(const QByteArray &pattern, qlonglong from);

    qlonglong lastPos() const;
    qlonglong size() const;

private:
    // Index of the chunk holding pos, copying its region from the source first when no
    // chunk does; -1 when the source cannot deliver that region.
    int chunkIndex(qlonglong pos);
    // The chunk holding an existing byte, and the byte's offset in it; -1 outside the data.
    int chunkAt(qlonglong pos, int *offset);
    // The chunk an insertion at pos goes into (pos may equal the size).
    int insertChunkIndex(qlonglong pos);
    void shiftChunksAfter(int index, qlonglong delta);
    // Where the source continues after the region before chunk `index` (the sum of the
    // growth of the chunks before it).
    qlonglong growthBefore(int index) const;
    // A piece that names count source bytes from sourcePos, unchanged.
    static Chunk sourcePiece(qlonglong sourcePos, qlonglong count);
    // Turns the bytes around pos of the reference chunk at `index` into a chunk of bytes;
    // its index, or -1 when the source cannot deliver them.
    int materialize(int index, qlonglong pos);
    // Splits the chunk at pos, which must lie inside it or at its end, so that a chunk
    // starts at pos; the index of the chunk that now starts there (or would).
    int splitAt(int index, qlonglong pos);
    bool holds(int index, qlonglong pos) const;
    bool writesIntoSource(const QIODevice &ioDevice) const;

    QIODevice *m_device = nullptr;
    qlonglong m_lastPos = 0;
    qlonglong m_size = 0;
    QList<Chunk> m_chunks;
};
