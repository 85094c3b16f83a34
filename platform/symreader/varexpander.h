#pragma once

#include "ctypenode.h"
#include "varinfo.h"

#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

struct CTopVariable;

// Expands variables into records: the variable, then its members and elements, depth
// first, each parent before its members.
//
// A large firmware gives hundreds of thousands of records, so each costs as little as
// the record list allows: its name is written once into a buffer that follows the walk
// and copied out in one allocation; every other text is shared (the type's text and size
// text, the variable's unit, location and source, the address text of the record before
// it when both have the same address).
class CVarExpander
{
public:
    explicit CVarExpander(QList<VarInfo> &out);

    void Expand(const CTopVariable &var);

private:
    // Where an object lies: at `address`, or, with a chain, behind pointers starting at
    // the pointer stored at `address`.
    struct Place
    {
        quint64 address = 0;
        QList<quint32> chain;

        // False when the offset leads past the end of the address space (or, behind a
        // pointer, past a 32-bit offset); `moved` is then unusable.
        bool Plus(quint64 offset, Place *moved) const;
        Place Dereferenced() const;
    };

    void Walk(const Place &place, const CType *type);
    void Members(QLatin1String separator, const Place &place, const CType *record);
    void BitField(const Place &place, const CMember &member);
    // False, and nothing appended, once the variable's share of records is used up.
    bool Emit(const Place &place, const QString &type, const QString &size, quint32 bitSize = 0,
              quint32 bitOffset = 0);
    void EmitMarker(const Place &place, QLatin1String separator, const QString &marker);
    // "0" to "8": the sizes of bit-field records and of the recursion marker.
    const QString &SmallSizeText(int size);
    void Append(const QString &text);
    void Append(QLatin1String text);
    void AppendIndex(quint64 index);

    QList<VarInfo> &m_out;
    VarInfo m_proto;                  // the fields all records of the variable share
    QVarLengthArray<QChar, 256> m_name;
    QVector<const CType *> m_path;    // structures being expanded on the current path
    int m_dereferences = 0;
    int m_depth = 0;
    qint64 m_records = 0;             // appended for all variables
    qint64 m_budget = 0;              // left for the current variable
    bool m_stopped = false;           // the current variable ran out of records
    QString m_smallSizes[9];
    quint64 m_lastAddress = 0;
    QString m_lastAddressText;
};
