#include "undostack.h"

#include "charcommand.h"
#include "chunks.h"

UndoStack::UndoStack(Chunks *chunks, QObject *parent)
    : QUndoStack(parent)
    , m_chunks(chunks)
{
}

void UndoStack::insertByte(qlonglong pos, char byte)
{
    if (pos < 0 || pos > m_chunks->size())
        return;
    push(new CharCommand(m_chunks, CharCommand::CharInsert, pos, byte));
}

void UndoStack::insertBytes(qlonglong pos, const QByteArray &bytes)
{
    if (pos < 0 || pos > m_chunks->size() || bytes.isEmpty())
        return;
    beginMacro(tr("Inserting %1 bytes").arg(bytes.size()));
    for (int idx = 0; idx < bytes.size(); ++idx)
        push(new CharCommand(m_chunks, CharCommand::CharInsert, pos + idx, bytes.at(idx)));
    endMacro();
}

void UndoStack::removeBytes(qlonglong pos, qlonglong len)
{
    if (pos < 0 || pos >= m_chunks->size())
        return;
    // Each command saves the byte it removes; one without a byte would re-insert a byte
    // that never was there.
    len = qMin(len, m_chunks->size() - pos);
    if (len <= 0)
        return;
    if (len == 1) {
        push(new CharCommand(m_chunks, CharCommand::CharRemove, pos, char(0)));
        return;
    }
    beginMacro(tr("Delete %1 chars").arg(len));
    for (qlonglong cnt = 0; cnt < len; ++cnt)
        push(new CharCommand(m_chunks, CharCommand::CharRemove, pos, char(0)));
    endMacro();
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
    len = qBound<qlonglong>(0, len, m_chunks->size() - pos);
    if (len == 0 && bytes.isEmpty())
        return;
    beginMacro(tr("Overwrite %1 chars").arg(len));
    removeBytes(pos, len);
    insertBytes(pos, bytes);
    endMacro();
}
