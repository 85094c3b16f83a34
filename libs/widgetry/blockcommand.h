#pragma once

#include "chunks.h"

#include <QUndoCommand>

// One multi-byte edit of a Chunks buffer as a single command: a range inserted, removed or
// overwritten (removed, then the new bytes inserted in its place). It keeps what it
// removed and what it inserts as pieces that share their bytes with the buffer, so its
// cost in time and memory follows the regions touched, not the bytes.
class BlockCommand : public QUndoCommand
{
public:
    enum Kind {
        BlockInsert = 0,
        BlockRemove = 1,
        BlockOverwrite = 2,
    };

    // `length` is the number of bytes removed (BlockRemove, BlockOverwrite), already cut
    // at the end of the data; `bytes` are inserted (BlockInsert, BlockOverwrite).
    BlockCommand(Chunks *chunks, Kind kind, qlonglong pos, qlonglong length, const QByteArray &bytes,
                 const QString &text, QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;

private:
    Chunks *m_chunks;
    qlonglong m_pos;
    qlonglong m_length;
    QList<Chunk> m_inserted;
    QList<Chunk> m_removed;
    bool m_removedKept = false;
};
