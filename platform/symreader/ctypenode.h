#pragma once

#include <QString>
#include <QVector>

struct CType;

// One member of a structure or union; members of anonymous structures and unions are
// lifted into their parent with their offsets added.
struct CMember
{
    const CType *type = nullptr;
    quint32 nameId = 0;            // index into CTypeTable::MemberNames()
    quint64 offset = 0;            // bytes from the start of the parent; a bit field: the byte
                                   // that holds its lowest bit
    quint32 bitSize = 0;           // 0: not a bit field
    quint32 bitShift = 0;          // bit field: its lowest bit within the byte at `offset`
};

// A C type as the variable records need it: qualifiers and typedefs are already seen
// through; `text` is the C type text of the records, `sizeText` their size text.
struct CType
{
    enum Kind { Void, Base, Enum, Record, Pointer, Array, Function, Other };

    Kind kind = Other;
    int index = 0;                 // the node's place in its table, counted from 0
    quint64 size = 0;
    QString text;
    QString sizeText;
    QVector<CMember> members;      // Record
    const CType *target = nullptr; // Pointer: pointed-to type; Array: element type
    quint64 count = 0;             // Array: elements of the outermost dimension
};
