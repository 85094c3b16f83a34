/*
 * Presents a source device as editable bytes while the device itself is only read. m_chunks,
 * ordered by position, holds the regions touched so far; gaps between chunks stand for untouched
 * source bytes. Byte edits load a region through chunkIndex and alter it there, while block edits
 * cut and splice whole pieces. A chunk's sourceSize says how many source bytes it accounts for, so
 * the summed differences from its length translate positions into source offsets. readRange joins
 * chunks and source, and saving and searching build on it. An edit that changes a length must also
 * shift later chunks and adjust m_size.
 */
#include "chunks.h"

#include "widgetrylog.h"

#include <QBuffer>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>

#include <limits>

namespace {

// chunkIndex loads source regions that start at multiples of this, so two loads do not cover the
// same source bytes.
const qlonglong kChunkSize = 0x1000;
// Step in which writeTo and the searches go through the data, so that a large source is not read
// at once.
const qlonglong kBufferSize = 0x10000;
// Largest piece a block edit makes: a single byte edit in it moves at most this much.
const qlonglong kPieceSize = 0x100000;
// Largest result a QByteArray can carry, with room for its header.
const qlonglong kMaxReadSize = std::numeric_limits<int>::max() - 0x1000;

// Opens the device read-only for one access and closes it again.
class SourceAccess
{
public:
    explicit SourceAccess(QIODevice *device)
        : m_device(device)
        , m_open(device->open(QIODevice::ReadOnly))
    {
    }
    ~SourceAccess()
    {
        // Closes only what this object opened. After a failed open, read returns nothing.
        if (m_open)
            m_device->close();
    }
    SourceAccess(const SourceAccess &) = delete;
    SourceAccess &operator=(const SourceAccess &) = delete;

    QByteArray read(qlonglong pos, qlonglong count)
    {
        if (!m_open || pos < 0 || count <= 0 || !m_device->seek(pos))
            return QByteArray();
        return m_device->read(count);
    }

private:
    QIODevice *m_device;
    bool m_open;
};

} // namespace

// An empty changed array means that all bytes share the mark in fill, which saves an array for
// regions that are changed or unchanged as a whole.
QByteArray Chunk::flags(int offset, int count) const
{
    return changed.isEmpty() ? QByteArray(count, fill) : changed.mid(offset, count);
}

// Copies bytes and marks but not the position, which the caller sets. sourceSize is 0 because the
// chunk cut from keeps accounting for the source bytes; counting them twice would misplace later
// source reads. Used on chunks that hold their own bytes, not on references.
Chunk Chunk::slice(int offset, int count) const
{
    Chunk piece;
    piece.bytes = bytes.mid(offset, count);
    piece.changed = changed.isEmpty() ? QByteArray() : changed.mid(offset, count);
    piece.fill = fill;
    piece.sourceSize = 0;
    return piece;
}

// Turns the shared mark into one mark per byte. It has to run before bytes changes length, or the
// two arrays would no longer match.
void Chunk::spellOutFlags()
{
    if (changed.isEmpty() && !bytes.isEmpty())
        changed = QByteArray(bytes.size(), fill);
}

Chunks::Chunks(QObject *parent)
    : QObject(parent)
{
    // Starts with an empty buffer as the source, so that the other methods have a device before
    // setDevice is called from outside.
    QBuffer *empty = new QBuffer(this);
    setDevice(*empty);
}

// Opens the device just to check it and learn its size; later reads open it again. It is kept by
// pointer and must outlive its use here. Earlier edits are dropped. If it cannot be opened, an
// empty buffer takes its place and the data has size 0.
bool Chunks::setDevice(QIODevice &ioDevice)
{
    m_device = &ioDevice;
    const bool ok = ioDevice.open(QIODevice::ReadOnly);
    if (ok) {
        m_size = ioDevice.size();
        ioDevice.close();
    } else {
        QBuffer *empty = findChild<QBuffer *>(QString(), Qt::FindDirectChildrenOnly);
        if (!empty)
            empty = new QBuffer(this);
        empty->setData(QByteArray());
        m_device = empty;
        m_size = 0;
    }
    m_chunks.clear();
    m_lastPos = 0;
    return ok;
}

// Returns up to maxSize bytes from pos, a negative maxSize meaning the rest of the data.
// highlighted receives one mark per returned byte. Reading creates no chunks, so looking at data
// does not use up memory as editing does.
QByteArray Chunks::readRange(qlonglong pos, qlonglong maxSize, QByteArray *highlighted)
{
    if (highlighted)
        highlighted->clear();
    if (pos < 0 || pos >= m_size)
        return QByteArray();
    if (maxSize < 0 || maxSize > m_size - pos)
        maxSize = m_size - pos;
    if (maxSize > kMaxReadSize) {
        qCWarning(lcWidgetry) << "Chunks::readRange:" << maxSize << "bytes do not fit into one array";
        return QByteArray();
    }

    SourceAccess source(m_device);
    QByteArray buffer;
    buffer.reserve(int(maxSize));
    if (highlighted)
        highlighted->reserve(int(maxSize));

    int chunkIdx = 0;
    // Source offset minus edited position. A chunk that accounts for 4096 source bytes but holds
    // 4097 adds -1, so position 4097 behind it reads source byte 4096.
    qlonglong sourceShift = 0;
    while (maxSize > 0) {
        for (; chunkIdx < m_chunks.size() && m_chunks.at(chunkIdx).firstPos <= pos; ++chunkIdx) {
            const Chunk &chunk = m_chunks.at(chunkIdx);
            const qlonglong offset = pos - chunk.firstPos;
            // Chunks that end before pos hold 0 here and give no bytes, but they still add to
            // sourceShift; that is why the walk starts at the first chunk.
            const qlonglong held = qMax<qlonglong>(0, chunk.length() - offset);
            const qlonglong take = qMin(maxSize, held);
            if (maxSize > held)
                sourceShift += chunk.sourceSize - chunk.length();
            if (take > 0) {
                if (chunk.isReference()) {
                    const QByteArray read = source.read(chunk.sourceFrom + offset, take);
                    buffer.append(read);
                    // Missing bytes of a reference are filled with zeros, so that the data behind
                    // it keeps its position in the result.
                    if (read.size() < take)
                        buffer.append(int(take) - read.size(), char(0));
                } else {
                    buffer.append(chunk.bytes.constData() + offset, int(take));
                }
                if (highlighted) {
                    if (chunk.changed.isEmpty())
                        highlighted->append(int(take), chunk.fill);
                    else
                        highlighted->append(chunk.changed.constData() + offset, int(take));
                }
                pos += take;
                maxSize -= take;
            }
        }
        if (maxSize > 0) {
            qlonglong wanted = maxSize;
            // Stops at the next chunk, whose bytes replace those of the source.
            if (chunkIdx < m_chunks.size())
                wanted = qMin(wanted, m_chunks.at(chunkIdx).firstPos - pos);
            if (wanted <= 0)
                break;
            const QByteArray read = source.read(pos + sourceShift, wanted);
            buffer.append(read);
            if (highlighted)
                highlighted->append(QByteArray(read.size(), char(0)));
            pos += read.size();
            // Counts what was asked for and not what arrived, so the loop ends even if the source
            // delivers nothing. The result is then shorter than requested.
            maxSize -= wanted;
        }
    }
    return buffer;
}

bool Chunks::writeTo(QIODevice &ioDevice, qlonglong pos, qlonglong count)
{
    // Opening the source for writing would truncate it while its bytes are still needed, so such a
    // target is refused.
    if (pos < 0 || writesIntoSource(ioDevice))
        return false;
    if (count < 0)
        count = m_size;
    // Cuts the range at the end of the data; a start at or beyond the end writes an empty target.
    const qlonglong end = qMin(m_size, pos + count);
    if (!ioDevice.open(QIODevice::WriteOnly))
        return false;
    bool ok = true;
    for (qlonglong step = pos; ok && step < end; step += kBufferSize) {
        const QByteArray block = readRange(step, qMin(kBufferSize, end - step));
        ok = ioDevice.write(block) == block.size();
    }
    // A file buffers its writes, so an error such as a full disk may show up only at the flush,
    // which therefore counts towards the result.
    if (QFileDevice *file = qobject_cast<QFileDevice *>(&ioDevice))
        ok = file->flush() && ok;
    ioDevice.close();
    return ok;
}

// Gives 0 outside the data, which cannot be told from a stored 0 byte.
char Chunks::byteAt(qlonglong pos)
{
    const QByteArray byte = readRange(pos, 1);
    return byte.isEmpty() ? char(0) : byte.at(0);
}

bool Chunks::isChanged(qlonglong pos)
{
    QByteArray flag;
    readRange(pos, 1, &flag);
    return !flag.isEmpty() && flag.at(0) != 0;
}

// Changes the mark alone; the commands use it to restore a mark after their byte edits. Nothing is
// spelled out if the mark already fits.
void Chunks::setChanged(qlonglong pos, bool changed)
{
    int offset = 0;
    const int idx = chunkAt(pos, &offset);
    if (idx < 0)
        return;
    Chunk &chunk = m_chunks[idx];
    const char flag = char(changed ? 1 : 0);
    if (chunk.flagAt(offset) == flag)
        return;
    chunk.spellOutFlags();
    chunk.changed[offset] = flag;
}

bool Chunks::insertByte(qlonglong pos, char byte)
{
    if (pos < 0 || pos > m_size)
        return false;
    const int idx = insertChunkIndex(pos);
    if (idx < 0)
        return false;
    Chunk &chunk = m_chunks[idx];
    const int offset = int(pos - chunk.firstPos);
    // An empty chunk, or one whose bytes all count as changed, stays uniform after the insertion
    // and needs no mark array. Otherwise the marks are spelled out for the old length first and
    // then grow together with the bytes.
    if (chunk.bytes.isEmpty() || (chunk.changed.isEmpty() && chunk.fill == 1)) {
        chunk.bytes.insert(offset, byte);
        chunk.changed.clear();
        chunk.fill = 1;
    } else {
        chunk.spellOutFlags();
        chunk.bytes.insert(offset, byte);
        chunk.changed.insert(offset, char(1));
    }
    shiftChunksAfter(idx, 1);
    ++m_size;
    m_lastPos = pos;
    return true;
}

bool Chunks::overwriteByte(qlonglong pos, char byte)
{
    int offset = 0;
    const int idx = chunkAt(pos, &offset);
    if (idx < 0)
        return false;
    Chunk &chunk = m_chunks[idx];
    chunk.bytes[offset] = byte;
    // The byte counts as changed even if the new value equals the old one.
    if (chunk.flagAt(offset) != 1) {
        chunk.spellOutFlags();
        chunk.changed[offset] = char(1);
    }
    m_lastPos = pos;
    return true;
}

bool Chunks::removeByte(qlonglong pos)
{
    int offset = 0;
    const int idx = chunkAt(pos, &offset);
    if (idx < 0)
        return false;
    Chunk &chunk = m_chunks[idx];
    chunk.bytes.remove(offset, 1);
    if (!chunk.changed.isEmpty())
        chunk.changed.remove(offset, 1);
    // The chunk stays in the list even when its last byte is gone: its sourceSize still covers the
    // removed source bytes, which would otherwise reappear.
    shiftChunksAfter(idx, -1);
    --m_size;
    m_lastPos = pos;
    return true;
}

qlonglong Chunks::findForward(const QByteArray &pattern, qlonglong from)
{
    if (pattern.isEmpty())
        return -1;
    for (qlonglong pos = qMax<qlonglong>(0, from); pos < m_size; pos += kBufferSize) {
        // Blocks overlap by the pattern length less one, so a match across a border is seen. With
        // 4 bytes, 65539 are read, and a match starting at offset 65535 still fits.
        const QByteArray block = readRange(pos, kBufferSize + pattern.size() - 1);
        const int idx = block.indexOf(pattern);
        if (idx >= 0)
            return pos + idx;
    }
    return -1;
}

// Finds the last match that ends at or before from. With a 4-byte pattern and from 100000, the
// first block starts at 34461 and the next one ends at 34464, so the two share 3 bytes.
qlonglong Chunks::findBackward(const QByteArray &pattern, qlonglong from)
{
    if (pattern.isEmpty())
        return -1;
    for (qlonglong end = qMin(from, m_size); end > 0; end -= kBufferSize) {
        const qlonglong start = qMax<qlonglong>(0, end - kBufferSize - pattern.size() + 1);
        const QByteArray block = readRange(start, end - start);
        const int idx = block.lastIndexOf(pattern);
        if (idx >= 0)
            return start + idx;
    }
    return -1;
}

qlonglong Chunks::lastPos() const
{
    return m_lastPos;
}

qlonglong Chunks::size() const
{
    return m_size;
}

// Returns the index of a chunk with its own bytes that holds pos, loading or splitting one if
// needed, or -1 if the source fails. It may insert chunks, so indices and references obtained
// earlier can become outdated.
int Chunks::chunkIndex(qlonglong pos)
{
    int insertIdx = 0;
    qlonglong growth = 0;
    for (int idx = 0; idx < m_chunks.size(); ++idx) {
        if (holds(idx, pos))
            return m_chunks.at(idx).isReference() ? materialize(idx, pos) : idx;
        const Chunk &chunk = m_chunks.at(idx);
        if (pos < chunk.firstPos)
            break;
        growth += chunk.length() - chunk.sourceSize;
        insertIdx = idx + 1;
    }

    // Takes off what earlier chunks added. After one inserted byte in the first region, position
    // 5000 is source byte 4999; the region read starts at 4096 and is placed at position 4097.
    const qlonglong sourcePos = qMax<qlonglong>(0, pos - growth);
    const qlonglong readPos = sourcePos - sourcePos % kChunkSize;
    Chunk chunk;
    {
        SourceAccess source(m_device);
        chunk.bytes = source.read(readPos, kChunkSize);
    }
    chunk.firstPos = pos - (sourcePos - readPos);
    // A source that delivers less than its size promised leaves nothing to edit here;
    // keeping such a chunk would shift everything behind it.
    if (pos >= chunk.firstPos + chunk.bytes.size()) {
        qCWarning(lcWidgetry) << "Chunks: the source delivered no data at" << readPos;
        return -1;
    }
    m_chunks.insert(insertIdx, chunk);
    return insertIdx;
}

// Sets offset only on success and refuses positions outside the data, the end included; insertions
// at the end go through insertChunkIndex.
int Chunks::chunkAt(qlonglong pos, int *offset)
{
    if (pos < 0 || pos >= m_size)
        return -1;
    const int idx = chunkIndex(pos);
    if (idx >= 0)
        *offset = int(pos - m_chunks.at(idx).firstPos);
    return idx;
}

int Chunks::insertChunkIndex(qlonglong pos)
{
    if (pos < m_size)
        return chunkIndex(pos);
    // At the end no chunk holds pos, so the one with the last byte is used and the new byte is
    // appended to it.
    if (pos > 0)
        return chunkIndex(pos - 1);
    // Empty data: every chunk left is empty and starts at 0; without one, start one.
    if (m_chunks.isEmpty()) {
        Chunk empty;
        m_chunks.append(empty);
    }
    return 0;
}

// Cuts the range out and, if asked, hands it back as pieces that insertPieces can restore. The
// chunks of the first and last byte are trimmed, and everything between them leaves the list. The
// return value is false when the range is empty or a border region cannot be read.
bool Chunks::removeRange(qlonglong pos, qlonglong len, QList<Chunk> *removed)
{
    if (pos < 0 || pos >= m_size || len <= 0)
        return false;
    len = qMin(len, m_size - pos);
    const qlonglong end = pos + len;
    // The regions holding the first and the last byte exist as chunks; everything between
    // them is whole chunks and whole, aligned source regions.
    if (chunkIndex(end - 1) < 0)
        return false;
    const int first = chunkIndex(pos);
    // The last byte's region was loaded before the first one's, so this lookup inserts nothing and
    // first stays valid. Its index is asked for again because loading the first region may have
    // moved it.
    const int last = chunkIndex(end - 1);
    if (first < 0 || last < 0)
        return false;

    Chunk &head = m_chunks[first];
    const int headOffset = int(pos - head.firstPos);
    if (first == last) {
        if (removed)
            *removed = {head.slice(headOffset, int(len))};
        head.bytes.remove(headOffset, int(len));
        if (!head.changed.isEmpty())
            head.changed.remove(headOffset, int(len));
    } else {
        // Removing 100 to 9999 from unedited data keeps bytes 0 to 99 in the head, names source
        // bytes 4096 to 8191 as one piece, and drops 1808 bytes from the chunk at 8192, which then
        // starts at 100.
        QList<Chunk> pieces;
        const Chunk headPiece = head.slice(headOffset);
        if (removed)
            pieces.append(headPiece);
        head.bytes.truncate(headOffset);
        if (!head.changed.isEmpty())
            head.changed.truncate(headOffset);

        // Whole chunks go as they are; the source between them is read only when asked for.
        qlonglong growth = growthBefore(first) + (head.bytes.size() + headPiece.bytes.size()) - head.sourceSize;
        qlonglong absorbed = 0;
        // End of the head as it was before the cut; positions in this loop are still the old ones.
        qlonglong at = head.firstPos + head.bytes.size() + headPiece.bytes.size();
        for (int idx = first + 1; idx <= last; ++idx) {
            const Chunk &chunk = m_chunks.at(idx);
            const qlonglong gap = chunk.firstPos - at;
            // Source bytes are named, not read: the source does not change while it is held.
            if (gap > 0) {
                if (removed)
                    pieces.append(sourcePiece(at - growth, gap));
                absorbed += gap;
            }
            // The last chunk is only trimmed and keeps its own sourceSize, so it must not be
            // absorbed.
            if (idx == last)
                break;
            // Stored without position and source account: the head takes over the account, and
            // insertPieces assigns a new position.
            if (removed && chunk.length() > 0) {
                Chunk piece = chunk;
                piece.firstPos = 0;
                piece.sourceSize = 0;
                pieces.append(piece);
            }
            absorbed += chunk.sourceSize;
            growth += chunk.length() - chunk.sourceSize;
            at = chunk.firstPos + chunk.length();
        }

        Chunk &tail = m_chunks[last];
        const int tailCount = int(end - tail.firstPos);
        if (removed) {
            pieces.append(tail.slice(0, tailCount));
            *removed = pieces;
        }
        tail.bytes.remove(0, tailCount);
        if (!tail.changed.isEmpty())
            tail.changed.remove(0, tailCount);
        tail.firstPos = pos;
        // The head region now stands for the source of everything removed between it and
        // the tail.
        m_chunks[first].sourceSize += absorbed;
        // Runs backwards so that the indices still to be removed stay valid.
        for (int idx = last - 1; idx > first; --idx)
            m_chunks.removeAt(idx);
    }

    const int headIdx = first;
    // The tail already has its new position, so the shift starts behind it.
    const int tailIdx = first == last ? first : first + 1;
    shiftChunksAfter(tailIdx, -len);
    // Regions left empty that stand for no source bytes carry nothing.
    if (tailIdx != headIdx && m_chunks.at(tailIdx).length() == 0 && m_chunks.at(tailIdx).sourceSize == 0)
        m_chunks.removeAt(tailIdx);
    if (m_chunks.at(headIdx).length() == 0 && m_chunks.at(headIdx).sourceSize == 0)
        m_chunks.removeAt(headIdx);
    m_size -= len;
    m_lastPos = pos;
    return true;
}

bool Chunks::insertPieces(qlonglong pos, const QList<Chunk> &pieces)
{
    if (pos < 0 || pos > m_size)
        return false;
    const qlonglong total = sizeOf(pieces);
    if (total <= 0)
        return false;
    // An insertion at the end appends to the list; inside the data the chunk at pos is split so
    // that the pieces fit between its halves.
    int at = m_chunks.size();
    if (pos < m_size) {
        const int idx = chunkIndex(pos);
        if (idx < 0)
            return false;
        at = splitAt(idx, pos);
    }
    qlonglong firstPos = pos;
    for (const Chunk &piece : pieces) {
        if (piece.length() == 0)
            continue;
        Chunk chunk = piece;
        chunk.firstPos = firstPos;
        // Inserted pieces account for no source bytes, so the source behind them is read from the
        // same offsets as before, only at later positions.
        chunk.sourceSize = 0;
        firstPos += chunk.length();
        m_chunks.insert(at++, chunk);
    }
    // at is one past the last piece inserted, so exactly the chunks behind the pieces move.
    shiftChunksAfter(at - 1, total);
    m_size += total;
    m_lastPos = pos;
    return true;
}

// 2.5 MiB become pieces of 1, 1 and 0.5 MiB, and empty input gives no pieces. An array that fits
// into one piece is shared and not copied.
QList<Chunk> Chunks::piecesOf(const QByteArray &bytes, bool changed)
{
    QList<Chunk> pieces;
    for (qlonglong at = 0; at < bytes.size(); at += kPieceSize) {
        Chunk piece;
        piece.bytes = bytes.size() <= kPieceSize ? bytes : bytes.mid(int(at), int(kPieceSize));
        piece.fill = char(changed ? 1 : 0);
        piece.sourceSize = 0;
        pieces.append(piece);
    }
    return pieces;
}

qlonglong Chunks::sizeOf(const QList<Chunk> &pieces)
{
    qlonglong total = 0;
    for (const Chunk &piece : pieces)
        total += piece.length();
    return total;
}

void Chunks::setLastPos(qlonglong pos)
{
    m_lastPos = pos;
}

// Bytes that the chunks before index add to the source, negative where more was removed than
// inserted.
qlonglong Chunks::growthBefore(int index) const
{
    qlonglong growth = 0;
    for (int idx = 0; idx < index && idx < m_chunks.size(); ++idx)
        growth += m_chunks.at(idx).length() - m_chunks.at(idx).sourceSize;
    return growth;
}

// Names a source range without reading it. The caller sets firstPos.
Chunk Chunks::sourcePiece(qlonglong sourcePos, qlonglong count)
{
    Chunk piece;
    piece.sourceFrom = sourcePos;
    piece.span = count;
    piece.sourceSize = 0;
    return piece;
}

// Replaces a reference by up to three chunks so that the part around pos can be edited. For a span
// of 10000 and an offset of 5000 these are 4096 bytes still named, 4096 bytes loaded and 1808
// bytes named. Returns the index of the loaded one.
int Chunks::materialize(int index, qlonglong pos)
{
    const Chunk reference = m_chunks.at(index);
    const qlonglong offset = pos - reference.firstPos;
    const qlonglong from = offset - offset % kChunkSize;
    const qlonglong count = qMin(kChunkSize, reference.span - from);
    Chunk chunk;
    {
        SourceAccess source(m_device);
        chunk.bytes = source.read(reference.sourceFrom + from, count);
    }
    // The loaded part must keep the length the reference had there, or the chunks behind it would
    // no longer line up.
    if (chunk.bytes.size() < count)
        chunk.bytes.append(int(count) - chunk.bytes.size(), char(0));
    chunk.fill = reference.fill;
    chunk.firstPos = reference.firstPos + from;
    chunk.sourceSize = 0;
    QList<Chunk> parts;
    if (from > 0) {
        Chunk before = sourcePiece(reference.sourceFrom, from);
        before.firstPos = reference.firstPos;
        parts.append(before);
    }
    const int result = index + parts.size();
    parts.append(chunk);
    if (from + count < reference.span) {
        Chunk after = sourcePiece(reference.sourceFrom + from + count, reference.span - from - count);
        after.firstPos = chunk.firstPos + count;
        parts.append(after);
    }
    // The first part keeps the reference's account of source bytes (0 for references).
    parts.first().sourceSize = reference.sourceSize;
    m_chunks.removeAt(index);
    for (int k = 0; k < parts.size(); ++k)
        m_chunks.insert(index + k, parts.at(k));
    return result;
}

// Returns the index at which something placed at pos belongs. At a chunk's edge nothing is split.
// Otherwise the front half keeps the source account and the new back half gets 0.
int Chunks::splitAt(int index, qlonglong pos)
{
    Chunk &chunk = m_chunks[index];
    const int offset = int(pos - chunk.firstPos);
    if (offset <= 0)
        return index;
    if (offset >= chunk.bytes.size())
        return index + 1;
    Chunk tail = chunk.slice(offset);
    tail.firstPos = pos;
    // The chunk is cut before the insertion below, which may move list entries and invalidate the
    // reference.
    chunk.bytes.truncate(offset);
    if (!chunk.changed.isEmpty())
        chunk.changed.truncate(offset);
    m_chunks.insert(index + 1, tail);
    return index + 1;
}

void Chunks::shiftChunksAfter(int index, qlonglong delta)
{
    for (int idx = index + 1; idx < m_chunks.size(); ++idx)
        m_chunks[idx].firstPos += delta;
}

bool Chunks::holds(int index, qlonglong pos) const
{
    const Chunk &chunk = m_chunks.at(index);
    return pos >= chunk.firstPos && pos < chunk.firstPos + chunk.length();
}

// Compares the devices first and then the files behind them. Canonical paths resolve links, so two
// names of one file match. A target that does not exist yet has an empty canonical path and so
// differs from the source.
bool Chunks::writesIntoSource(const QIODevice &ioDevice) const
{
    if (&ioDevice == m_device)
        return true;
    const QFileDevice *target = qobject_cast<const QFileDevice *>(&ioDevice);
    const QFileDevice *source = qobject_cast<const QFileDevice *>(m_device);
    if (!target || !source || target->fileName().isEmpty() || source->fileName().isEmpty())
        return false;
    const QString sourcePath = QFileInfo(source->fileName()).canonicalFilePath();
    return !sourcePath.isEmpty() && sourcePath == QFileInfo(target->fileName()).canonicalFilePath();
}
