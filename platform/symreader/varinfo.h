#pragma once

#include <QList>
#include <QString>

// One variable as the reader returns it, in the order the variable trees read the fields.
//
// Members of a structure or an array element follow their parent; their name is the
// parent's name with ".member", "[index]" or, through a pointer, "->member" appended.
// A member reached through a pointer keeps the address of the first pointer in `addr` and
// lists one offset per dereference in `ptrOffsets`: start at `addr`, then for each offset
// read the pointer found there and add the offset.
// A bit field is described from the byte that holds its lowest bit: `bitOffset` is below 8
// and `size` is the smallest of 1, 2, 4 or 8 bytes that holds the whole field.
struct VarInfo
{
    QString name;            // full name, e.g. "motor.cfg.gain", "table[3]", "head->next"
    QString unit;            // compilation unit (or object file) that defines the variable
    QString addr;            // "0x" and at least 8 lower-case hexadecimal digits
    QString size;            // size in bytes, decimal
    QString type;            // C type text, e.g. "uint16_t", "array[4] of float", "pointer to struct node"
    QString location;        // source file or object and output section, e.g. "main.c(.bss)"
    bool isPtr = false;      // reached through a pointer
    quint32 ptrOffset = 0;   // last element of ptrOffsets
    QList<quint32> ptrOffsets;
    quint32 bitSize = 0;     // 0: not a bit field
    quint32 bitOffset = 0;
    QString source;          // "file:line" of the variable's declaration, empty when unknown
};
