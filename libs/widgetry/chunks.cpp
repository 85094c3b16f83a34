#include "chunks.h"

#include "widgetrylog.h"

#include <QBuffer>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>

#include <limits>

namespace {

const qlonglong kChunkSize = 0x1000;
const qlonglong kBufferSize = 0x10000;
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

Chunks::Chunks(QObject *parent)
    : QObject(parent)
{
    QBuffer *empty = new QBuffer(this);
    setDevice(*empty);
}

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
    qlonglong sourceShift = 0;
    while (maxSize > 0) {
        for (; chunkIdx < m_chunks.size() && m_chunks.at(chunkIdx).firstPos <= pos; ++chunkIdx) {
            const Chunk &chunk = m_chunks.at(chunkIdx);
            const qlonglong offset = pos - chunk.firstPos;
            const qlonglong held = qMax<qlonglong>(0, chunk.bytes.size() - offset);
            const qlonglong take = qMin(maxSize, held);
            if (maxSize > held)
                sourceShift += kChunkSize - chunk.bytes.size();
            if (take > 0) {
                buffer.append(chunk.bytes.constData() + offset, int(take));
                if (highlighted)
                    highlighted->append(chunk.changed.constData() + offset, int(take));
                pos += take;
                maxSize -= take;
            }
        }
        if (maxSize > 0) {
            qlonglong wanted = maxSize;
            if (chunkIdx < m_chunks.size())
                wanted = qMin(wanted, m_chunks.at(chunkIdx).firstPos - pos);
            if (wanted <= 0)
                break;
            const QByteArray read = source.read(pos + sourceShift, wanted);
            buffer.append(read);
            if (highlighted)
                highlighted->append(QByteArray(read.size(), char(0)));
            pos += read.size();
            maxSize -= wanted;
        }
    }
    return buffer;
}

bool Chunks::writeTo(QIODevice &ioDevice, qlonglong pos, qlonglong count)
{
    if (pos < 0 || writesIntoSource(ioDevice))
        return false;
    if (count < 0)
        count = m_size;
    const qlonglong end = qMin(m_size, pos + count);
    if (!ioDevice.open(QIODevice::WriteOnly))
        return false;
    bool ok = true;
    for (qlonglong step = pos; ok && step < end; step += kBufferSize) {
        const QByteArray block = readRange(step, qMin(kBufferSize, end - step));
        ok = ioDevice.write(block) == block.size();
    }
    if (QFileDevice *file = qobject_cast<QFileDevice *>(&ioDevice))
        ok = file->flush() && ok;
    ioDevice.close();
    return ok;
}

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

void Chunks::setChanged(qlonglong pos, bool changed)
{
    int offset = 0;
    const int idx = chunkAt(pos, &offset);
    if (idx >= 0)
        m_chunks[idx].changed[offset] = char(changed ? 1 : 0);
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
    chunk.bytes.insert(offset, byte);
    chunk.changed.insert(offset, char(1));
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
    m_chunks[idx].bytes[offset] = byte;
    m_chunks[idx].changed[offset] = char(1);
    m_lastPos = pos;
    return true;
}

bool Chunks::removeByte(qlonglong pos)
{
    int offset = 0;
    const int idx = chunkAt(pos, &offset);
    if (idx < 0)
        return false;
    m_chunks[idx].bytes.remove(offset, 1);
    m_chunks[idx].changed.remove(offset, 1);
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
        const QByteArray block = readRange(pos, kBufferSize + pattern.size() - 1);
        const int idx = block.indexOf(pattern);
        if (idx >= 0)
            return pos + idx;
    }
    return -1;
}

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

int Chunks::chunkIndex(qlonglong pos)
{
    int insertIdx = 0;
    qlonglong growth = 0;
    for (int idx = 0; idx < m_chunks.size(); ++idx) {
        if (holds(idx, pos))
            return idx;
        const Chunk &chunk = m_chunks.at(idx);
        if (pos < chunk.firstPos)
            break;
        growth += chunk.bytes.size() - kChunkSize;
        insertIdx = idx + 1;
    }

    const qlonglong sourcePos = qMax<qlonglong>(0, pos - growth);
    const qlonglong readPos = sourcePos - sourcePos % kChunkSize;
    Chunk chunk;
    {
        SourceAccess source(m_device);
        chunk.bytes = source.read(readPos, kChunkSize);
    }
    chunk.changed = QByteArray(chunk.bytes.size(), char(0));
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
    if (pos > 0)
        return chunkIndex(pos - 1);
    // Empty data: every chunk left is empty and starts at 0; without one, start one.
    if (m_chunks.isEmpty()) {
        Chunk empty;
        m_chunks.append(empty);
    }
    return 0;
}

void Chunks::shiftChunksAfter(int index, qlonglong delta)
{
    for (int idx = index + 1; idx < m_chunks.size(); ++idx)
        m_chunks[idx].firstPos += delta;
}

bool Chunks::holds(int index, qlonglong pos) const
{
    const Chunk &chunk = m_chunks.at(index);
    return pos >= chunk.firstPos && pos < chunk.firstPos + chunk.bytes.size();
}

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
