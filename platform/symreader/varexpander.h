#pragma once

#include "ctypenode.h"
#include "varinfostore.h"

#include <QHash>
#include <QString>
#include <QVector>

class CTypeTable;
class VarInfoList;
struct CTopVariable;

// Expands variables into records: the variable, then its members and elements, depth
// first, each parent before its members.
//
// A record is an entry of a few numbers in the list's store (see CVarInfoStore): no text
// is made here. Member names come from the type table's name list, type texts and sizes
// from one shape per type node (and per bit-field position).
class CVarExpander
{
public:
    // `types` stays as it is while the expander works.
    CVarExpander(VarInfoList &out, const CTypeTable &types);
    ~CVarExpander();
    CVarExpander(const CVarExpander &) = delete;
    CVarExpander &operator=(const CVarExpander &) = delete;

    // Room for that many variables, made before their records so that it is made once.
    void Reserve(int variables);
    void Expand(const CTopVariable &var);

private:
    // A walk follows at most this many pointers (SymReader::kMaxPointerDepth).
    static constexpr int kChainCapacity = 4;

    // Where an object lies: at `address`, or, behind pointers, at the pointer stored at
    // `address` followed `depth` times, each time adding the next offset.
    struct Place
    {
        quint64 address = 0;
        int depth = 0;
        quint32 chain[kChainCapacity] = {};

        // False when the offset leads past the end of the address space (or, behind a
        // pointer, past a 32-bit offset); `moved` is then unusable.
        bool Plus(quint64 offset, Place *moved) const;
        Place Dereferenced() const;
    };

    void Walk(const Place &place, const CType *type, quint32 parent, quint32 part);
    void Members(CVarInfoStore::Kind separator, const Place &place, const CType *record, quint32 parent);
    void BitField(const Place &place, const CMember &member, quint32 parent, quint32 part);
    // The new record's index; -1, and nothing added, once the variable's share of records
    // is used up (or the list is full).
    qint64 Emit(const Place &place, quint32 shape, quint32 parent, quint32 part);
    void EmitMarker(const Place &place, CVarInfoStore::Kind separator, quint32 marker, quint32 parent);
    quint32 ShapeOf(const CType *type);
    quint32 BitFieldShape(const CType *type, quint32 size, quint32 bitSize, quint32 bitOffset);
    quint32 AddShape(const QString &type, quint64 size, quint32 bitSize = 0, quint32 bitOffset = 0);
    quint32 Chain(const Place &place);

    CVarInfoStore &m_out;
    // The list's blocks of records, made ahead while records are made.
    CBulkBlockMaker m_blockMaker{CVarInfoStore::kBlockBytes};
    QVector<quint32> m_shapeOfType;   // by CType::index; 0: not made yet, else shape + 1
    QHash<quint64, quint32> m_bitFieldShapes;
    quint32 m_markerShape = 0;
    quint32 m_recursionMarker = 0;
    quint32 m_cycleMarker = 0;
    quint32 m_limitMarker = 0;
    quint32 m_lastChain = 0;
    QVector<const CType *> m_path;    // structures being expanded on the current path
    int m_top = -1;                   // the current variable's entry in the tops, once made
    const CTopVariable *m_var = nullptr;
    int m_dereferences = 0;
    int m_depth = 0;
    qint64 m_records = 0;             // appended for all variables
    qint64 m_budget = 0;              // left for the current variable
    bool m_stopped = false;           // the current variable ran out of records
};
