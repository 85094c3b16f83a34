#pragma once

#include <QUndoStack>

class Chunks;

// Turns the hex editor's edits into commands on a Chunks buffer: a single byte into a byte
// command (typing merges into it), a multi-byte edit into one block command, so it is
// undone in one step at a cost that does not grow with its length. Edits at positions
// outside the data push nothing.
class UndoStack : public QUndoStack
{
    Q_OBJECT

public:
    UndoStack(Chunks *chunks, QObject *parent = nullptr);

    void insertByte(qlonglong pos, char byte);
    void insertBytes(qlonglong pos, const QByteArray &bytes);
    // A length that reaches past the end removes up to the end.
    void removeBytes(qlonglong pos, qlonglong len);
    void overwriteByte(qlonglong pos, char byte);
    // Removes len bytes (up to the end) and inserts bytes in their place.
    void overwriteBytes(qlonglong pos, qlonglong len, const QByteArray &bytes);

private:
    Chunks *m_chunks;
};
