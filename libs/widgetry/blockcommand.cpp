#include "blockcommand.h"

BlockCommand::BlockCommand(Chunks *chunks, Kind kind, qlonglong pos, qlonglong length, const QByteArray &bytes,
                           const QString &text, QUndoCommand *parent)
    : QUndoCommand(text, parent)
    , m_chunks(chunks)
    , m_pos(pos)
    , m_length(kind == BlockInsert ? 0 : length)
    , m_inserted(kind == BlockRemove ? QList<Chunk>() : Chunks::piecesOf(bytes, true))
{
}

// The cursor lands where the byte commands of the same edit would leave it: on the last
// byte inserted after a redo, on the edit's first byte otherwise.
void BlockCommand::redo()
{
    if (m_length > 0) {
        // The removed bytes are the same at every redo: they are kept from the first one.
        m_chunks->removeRange(m_pos, m_length, m_removedKept ? nullptr : &m_removed);
        m_removedKept = true;
    }
    const qlonglong inserted = Chunks::sizeOf(m_inserted);
    if (inserted > 0) {
        m_chunks->insertPieces(m_pos, m_inserted);
        m_chunks->setLastPos(m_pos + inserted - 1);
    }
}

void BlockCommand::undo()
{
    const qlonglong inserted = Chunks::sizeOf(m_inserted);
    if (inserted > 0)
        m_chunks->removeRange(m_pos, inserted);
    if (m_length > 0)
        m_chunks->insertPieces(m_pos, m_removed);
    m_chunks->setLastPos(m_pos);
}
