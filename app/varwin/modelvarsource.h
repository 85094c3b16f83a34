#pragma once

#include "ivarsource.h"
#include "vardef.h"
#include "varpathtree.h"

#include <QHash>
#include <QSharedPointer>
#include <QVector>

#include <deque>

class CModelFileVars;

// What a copy takes from each record made from one model-file load with one set of edited
// texts (VarDefinition), by record, kept from one of the engine's sources to the next: a source
// of the same load and edits makes its records from these instead of parsing the same texts
// again (a connect or a change of the windows makes every watched record anew). None for a
// record whose texts make none. Used under the engine's mutex only, like the sources that
// share it.
class CModelVarPrototypes
{
public:
    CModelVarPrototypes(QSharedPointer<const CModelFileVars> vars, const QHash<int, QStringList> &edits);
    CModelVarPrototypes(const CModelVarPrototypes &) = delete;
    CModelVarPrototypes &operator=(const CModelVarPrototypes &) = delete;

    // Whether the records were made from this load with these edits.
    bool IsFor(const QSharedPointer<const CModelFileVars> &vars, const QHash<int, QStringList> &edits) const;

private:
    friend class CModelVarSource;
    QSharedPointer<const CModelFileVars> m_vars;
    QHash<int, QStringList> m_edits;
    // By record: 0 before its record is made, -1 when its texts make none, else k for
    // m_records[k - 1]; as long as the highest record asked for.
    QVector<int> m_slots;
    // What a copy takes from each record made, in the order they were made (a deque keeps
    // their places as it grows).
    std::deque<VarDefinition> m_records;
};

// The engine's source of the model-file variables of one variable set: a record is made, with
// the records of its members, from the texts its node shows in the model-file tree when the
// engine first asks for it, exactly as the tree's records would be collected (a node whose own
// texts or an ancestor's make no valid record gives none). It keeps its own tree over the
// load's shared variables, and a copy of the texts the user had edited when it was made. Used
// under the engine's mutex only.
class CModelVarSource : public IVarSource
{
public:
    CModelVarSource(QSharedPointer<const CModelFileVars> vars, const QHash<int, QStringList> &edits,
                    QSharedPointer<CModelVarPrototypes> prototypes = {});

    VarDef *Take(const QString &name, QList<VarDef *> &made) override;
    void TakeAll(QList<VarDef *> &all, QList<VarDef *> &made) override;
    QString NameAt(quint32 address) override;
    bool SameVariables(const IVarSource &other) const override;
    void RenewMade() override;

private:
    // The node's record, made with its members when it is not yet; null when invalid.
    VarDef *Make(int node, QList<VarDef *> &made);

    // A new record from the node's texts, or a copy of the one made from them before.
    VarDef *Create(int node);
    // A new record as the node's texts make it: from the model file's fields where the user
    // edited none of them, else from the texts.
    VarDef *NewRecord(int node) const;
    // What the records of the node copy from the record made once of its texts; null when the
    // texts make none. With prototypes only.
    const VarDefinition *Prototype(int node);

    CVarPathTree m_tree;
    QSharedPointer<CModelVarPrototypes> m_prototypes;
    // By node: the record made for it (not owned), null for none yet; as long as the highest
    // node made.
    QVector<VarDef *> m_made;
    bool m_addressesIndexed = false;
    QHash<quint32, int> m_recordAt;
};
