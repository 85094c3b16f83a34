/*
 * Each edit is checked against the buffer's current size and then pushed as a command.
 * QUndoStack::push() runs the command's redo() at once, so the edit is made within the call. A
 * refused edit returns before the push, which leaves the undo history and any redoable commands as
 * they were.
 */
#include "undostack.h"

#include "blockcommand.h"
#include "charcommand.h"
#include "chunks.h"

UndoStack::UndoStack(Chunks *chunks, QObject *parent)
    : QUndoStack(parent)
    , m_chunks(chunks)
{
}

void UndoStack::insertByte(qlonglong pos, char byte)
{
    // pos may equal the size, which appends: with 10 bytes, 10 is accepted and 11 refused.
    if (pos < 0 || pos > m_chunks->size())
        return;
    push(new CharCommand(m_chunks, CharCommand::CharInsert, pos, byte));
}

void UndoStack::insertBytes(qlonglong pos, const QByteArray &bytes)
{
    if (pos < 0 || pos > m_chunks->size() || bytes.isEmpty())
        return;
    push(new BlockCommand(m_chunks, BlockCommand::BlockInsert, pos, 0, bytes,
                          tr("Inserting %1 bytes").arg(bytes.size())));
}

void UndoStack::removeBytes(qlonglong pos, qlonglong len)
{
    if (pos < 0 || pos >= m_chunks->size())
        return;
    // The command keeps the bytes it removes; one without bytes would re-insert bytes
    // that never were there.
    len = qMin(len, m_chunks->size() - pos);
    // qMin sets only the upper limit, so a zero or negative len is caught here.
    if (len <= 0)
        return;
    if (len == 1) {
        push(new CharCommand(m_chunks, CharCommand::CharRemove, pos, char(0)));
        return;
    }
    push(new BlockCommand(m_chunks, BlockCommand::BlockRemove, pos, len, QByteArray(),
                          tr("Delete %1 chars").arg(len)));
}

void UndoStack::overwriteByte(qlonglong pos, char byte)
{
    if (pos < 0 || pos >= m_chunks->size())
        return;
    push(new CharCommand(m_chunks, CharCommand::CharOverwrite, pos, byte));
}

void UndoStack::overwriteBytes(qlonglong pos, qlonglong len, const QByteArray &bytes)
{
    if (pos < 0 || pos >= m_chunks->size())
        return;
    // With 10 bytes, pos 8 and len 5 give 2; a negative len gives 0, which still goes on as a
    // plain insertion when there are bytes.
    len = qBound<qlonglong>(0, len, m_chunks->size() - pos);
    if (len == 0 && bytes.isEmpty())
        return;
    push(new BlockCommand(m_chunks, BlockCommand::BlockOverwrite, pos, len, bytes,
                          tr("Overwrite %1 chars").arg(len)));
}
