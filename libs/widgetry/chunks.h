#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class QIODevice;

// One edited 4096-byte region of the source: its current bytes, one changed flag per byte
// (0 as read, 1 written or inserted) and where its first byte lies in the edited data.
struct Chunk
{
    QByteArray bytes;
    QByteArray changed;
    qlonglong firstPos = 0;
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
    bool holds(int index, qlonglong pos) const;
    bool writesIntoSource(const QIODevice &ioDevice) const;

    QIODevice *m_device = nullptr;
    qlonglong m_lastPos = 0;
    qlonglong m_size = 0;
    QList<Chunk> m_chunks;
};
