#pragma once

#include "ivarsource.h"
#include "varpathtree.h"

#include <QBitArray>
#include <QHash>
#include <QSharedPointer>
#include <QVector>

class CModelFileVars;
class VarDef;

// The records made from one model-file load with one set of edited texts, by record, kept
// from one of the engine's sources to the next: a source of the same load and edits hands out
// copies of them instead of parsing the same texts again (a connect or a change of the windows
// makes every watched record anew). Null for a record whose texts make none. Used under the
// engine's mutex only, like the sources that share it.
class CModelVarPrototypes
{
public:
    CModelVarPrototypes(QSharedPointer<const CModelFileVars> vars, const QHash<int, QStringList> &edits);
    ~CModelVarPrototypes();
    CModelVarPrototypes(const CModelVarPrototypes &) = delete;
    CModelVarPrototypes &operator=(const CModelVarPrototypes &) = delete;

    // Whether the records were made from this load with these edits.
    bool IsFor(const QSharedPointer<const CModelFileVars> &vars, const QHash<int, QStringList> &edits) const;

private:
    friend class CModelVarSource;
    QSharedPointer<const CModelFileVars> m_vars;
    QHash<int, QStringList> m_edits;
    // By record, owned; null for a record not made yet or one whose texts make none (m_tried
    // tells them apart).
    QVector<VarDef *> m_records;
    QBitArray m_tried;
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
    // The record made once from the node's texts, which the records of the node copy; with
    // prototypes only.
    const VarDef *Prototype(int node);

    CVarPathTree m_tree;
    QSharedPointer<CModelVarPrototypes> m_prototypes;
    // By node: the record made for it (not owned), null for none yet.
    QVector<VarDef *> m_made;
    bool m_addressesIndexed = false;
    QHash<quint32, int> m_recordAt;
};
