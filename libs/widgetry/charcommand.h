#pragma once

#include <QUndoCommand>

class Chunks;

// One byte inserted, removed or overwritten in a Chunks buffer. Undo restores the byte and
// whether it counted as changed.
class CharCommand : public QUndoCommand
{
public:
    enum Kind {
        CharInsert = 0,
        CharRemove = 1,
        CharOverwrite = 2,
    };

    CharCommand(Chunks *chunks, Kind kind, qlonglong pos, char newByte, QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *command) override;

private:
    Chunks *m_chunks;
    qlonglong m_pos;
    bool m_wasChanged = false;
    char m_newByte;
    char m_oldByte = 0;
    Kind m_kind;
};
