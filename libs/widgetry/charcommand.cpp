/*
 * Performs a byte edit in redo and reverses it in undo, at a position that holds as long as
 * commands run in stack order. redo records what it replaces and undo relies on that record, so
 * redo has to come first, as QUndoStack does on push.
 */
#include "charcommand.h"

#include "chunks.h"

namespace {

// Shared by every byte command, so that the stack offers each new one to the one before.
const int kCharCommandId = 1234;

} // namespace

CharCommand::CharCommand(Chunks *chunks, Kind kind, qlonglong pos, char newByte, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_chunks(chunks)
    , m_pos(pos)
    , m_newByte(newByte)
    , m_kind(kind)
{
}

void CharCommand::undo()
{
    switch (m_kind) {
    case CharInsert:
        m_chunks->removeByte(m_pos);
        break;
    case CharOverwrite:
        m_chunks->overwriteByte(m_pos, m_oldByte);
        m_chunks->setChanged(m_pos, m_wasChanged);
        break;
    case CharRemove:
        m_chunks->insertByte(m_pos, m_oldByte);
        // insertByte marks the byte as changed, so the old mark can only be put back after it.
        m_chunks->setChanged(m_pos, m_wasChanged);
        break;
    }
}

void CharCommand::redo()
{
    switch (m_kind) {
    case CharInsert:
        m_chunks->insertByte(m_pos, m_newByte);
        break;
    case CharOverwrite:
        // Byte and mark are read before the overwrite replaces both.
        m_oldByte = m_chunks->byteAt(m_pos);
        m_wasChanged = m_chunks->isChanged(m_pos);
        m_chunks->overwriteByte(m_pos, m_newByte);
        break;
    case CharRemove:
        m_oldByte = m_chunks->byteAt(m_pos);
        m_wasChanged = m_chunks->isChanged(m_pos);
        m_chunks->removeByte(m_pos);
        break;
    }
}

int CharCommand::id() const
{
    return kCharCommandId;
}

bool CharCommand::mergeWith(const QUndoCommand *command)
{
    const CharCommand *next = static_cast<const CharCommand *>(command);
    if (m_kind == CharRemove || next->m_kind != CharOverwrite || next->m_pos != m_pos)
        return false;
    // The old byte and mark stay those of the first edit: 00 overwritten with 10 and then 1F
    // undoes straight to 00.
    m_newByte = next->m_newByte;
    return true;
}
