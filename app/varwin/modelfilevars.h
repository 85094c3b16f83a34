#pragma once

#include "varinfolist.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// The variables of one load of the model-file form: the reader's records (or a linker map's
// symbols) and the saved descriptions as they stood at the load, shared by the form's tree,
// the point chooser and the engine's source of records. Nothing changes after the load, so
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
    int TopCount() const { return m_topRecord.size(); }
    // The record whose texts the top-level node shows; -1 for a path step.
    int TopRecord(int top) const { return m_topRecord.at(top); }
    // The first record waiting to become a member of that node, -1 for none; the others follow
    // through NextMember.
    int FirstMember(int top) const { return m_firstMember.at(top); }
    int NextMember(int record) const { return m_nextMember.at(record); }
    // True for a node that more than one variable filled (their members share it).
    bool IsShared(int top) const { return m_shared.at(top); }
    // The top-level node a record fills itself; -1 for a record that waits in a chain.
    int TopOf(int record) const { return m_topOf.at(record); }
    // The first top-level node whose text equals text; -1 for none (and for "").
    int FindTop(const QString &text) const;

private:
    void FindTopLevel();
    // Columns 2 on of the record's texts.
    static QString FieldText(const VarInfo &info, int column);

    VarInfoList m_vars;
    QMap<QString, QString> m_descs;
    int m_columns;
    QVector<int> m_topRecord;
    QVector<int> m_firstMember;
    QVector<bool> m_shared;
    QVector<int> m_nextMember;
    QVector<int> m_topOf;
    QHash<QString, int> m_topByText;
};
