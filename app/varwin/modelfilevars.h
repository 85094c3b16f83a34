#pragma once

#include "bulkmemory.h"
#include "varinfolist.h"

#include <QBitArray>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

// The variables of one load of the model-file form: the reader's records (or a linker map's
// symbols) and the saved descriptions as they stood at the load, shared by the form's tree,
// the point chooser and the engine's source of records. Nothing changes after the load but
// the index of the plain elements, made under a lock by the first look-up that needs it, so
// any thread may read it.
//
// The records nest as the variable trees nest full names (at "." and "->"). One pass at the
// load finds the top level: a variable and each element of an array variable (an index stays
// in its name part) fill a top-level node, the first node of their name taking later
// variables of the same name; a name whose first part names no node gets a path step (a node
// without texts) of its own, as a tree filled name by name would make it. Every other record
// waits, in a chain per top-level node, until a tree builds that node's members.
class CModelFileVars
{
public:
    // The texts a record gives its node: the debug information's eleven (name to bit offset)
    // or a linker map's six (name to location).
    static constexpr int kDebugColumns = 11;
    static constexpr int kMapColumns = 6;

    CModelFileVars(const VarInfoList &vars, const QMap<QString, QString> &descs, int columns);

    const VarInfoList &Vars() const { return m_vars; }
    int Columns() const { return m_columns; }
    // The saved description of the name, else the name itself.
    QString Desc(const QString &name) const;
    const QMap<QString, QString> &Descs() const { return m_descs; }
    // The text of a column of the record's node: its last name part in column 0, the
    // description in column 1, then the reader's fields (the pointer flag as "true" or
    // "false", the chain as decimal offsets joined by ","). "" beyond Columns().
    QString Text(int record, int column) const;
    // The texts a record of the variable is made from: the full name, then columns 1 to
    // Columns() - 1.
    QStringList RecordTexts(int record) const;
    // Whether a record made from those texts would be valid (VarDef::Init): an address and a
    // size of 32 bits, the size above 0 except for the recursion marker.
    bool IsValid(int record) const;

    // The top level.
    int TopCount() const { return int(m_tops.size()); }
    // The record whose texts the top-level node shows; -1 for a path step.
    int TopRecord(int top) const { return m_tops[size_t(top)].record; }
    // Whether records wait to become members of that node.
    bool HasMembers(int top) const { return m_tops[size_t(top)].firstRange >= 0; }
    // The records waiting to become members of that node, in order.
    QVector<int> Members(int top) const;
    // True for a node that more than one variable filled (their members share it).
    bool IsShared(int top) const { return m_shared.contains(top); }
    // Whether the record fills that top-level node itself (rather than waiting in a chain).
    bool Fills(int top, int record) const;
    // The first top-level node whose text equals text; -1 for none (and for "").
    int FindTop(const QString &text) const;
    // The top-level path steps, in the order they were made.
    const QVector<int> &TopSteps() const { return m_topSteps; }

private:
    // Top-level nodes by text: an open-addressed table of nodes with their texts' hashes, so
    // that the names are looked up without a copy of each being kept.
    struct Slot
    {
        int top;    // -1 for a free slot
        uint hash;  // of the node's text
    };
    struct NameTable
    {
        CBulkVector<Slot> entries;
        int count = 0;
    };

    void FindTopLevel();
    // The node of that text and hash; -1 for none. A text with an index ("[") is looked for
    // among the plain elements too, which are indexed for it when they are not yet.
    int FindTop(const QString &text, uint hash) const;
    int FindIn(const NameTable &table, const QString &text, uint hash) const;
    static void Insert(NameTable &table, int top, uint hash);
    // Indexes the plain elements made so far; the elements made after it go into the index as
    // they are made.
    void IndexElements() const;
    // Columns 2 on of the record's texts.
    static QString FieldText(const VarInfo &info, int column);

    VarInfoList m_vars;
    QMap<QString, QString> m_descs;
    int m_columns;

    struct TopNode
    {
        int record;
        int firstRange;  // into m_ranges, -1 for no members
    };
    // A run of records, one after another, that wait in the same node's chain.
    struct Range
    {
        int begin;
        int end;
        int next;        // the chain's next run, -1 for none
    };
    // Per top-level node and per run of members rather than per record: a firmware has a
    // hundred thousand top-level rows and four times as many records, and what the load
    // touches of new memory it pays for. The nodes and the index tables, made at their size,
    // are bulk memory when large (CBulkAllocator).
    CBulkVector<TopNode> m_tops;
    QVector<Range> m_ranges;
    QVector<int> m_topSteps;
    QSet<int> m_shared;
    // The records that filled a shared node, by (node, record).
    QSet<quint64> m_fillers;
    // Every named node but the plain elements. A plain element is an element of a variable
    // (or of a plain element) that made a node of its own: its name, the array's and an
    // index, can be no other node's, so the load neither builds nor indexes it. A firmware's
    // top level is mostly such elements, and only a look-up of a name with an index needs
    // them (m_plain marks them until then).
    NameTable m_names;
    mutable NameTable m_elements;
    mutable QBitArray m_plain;
    mutable std::atomic<bool> m_elementsIndexed{false};
    mutable QMutex m_elementsLock;
};
