#pragma once

#include "ivarsource.h"
#include "varpathtree.h"

#include <QHash>
#include <QSharedPointer>

class CModelFileVars;

// The engine's source of the model-file variables of one variable set: a record is made, with
// the records of its members, from the texts its node shows in the model-file tree when the
// engine first asks for it, exactly as the tree's records would be collected (a node whose own
// texts or an ancestor's make no valid record gives none). It keeps its own tree over the
// load's shared variables, and a copy of the texts the user had edited when it was made. Used
// under the engine's mutex only.
class CModelVarSource : public IVarSource
{
public:
    CModelVarSource(QSharedPointer<const CModelFileVars> vars, const QHash<int, QStringList> &edits);

    VarDef *Take(const QString &name, QList<VarDef *> &made) override;
    void TakeAll(QList<VarDef *> &all, QList<VarDef *> &made) override;
    QString NameAt(quint32 address) override;

private:
    // The node's record, made with its members when it is not yet; null when invalid.
    VarDef *Make(int node, QList<VarDef *> &made);

    CVarPathTree m_tree;
    QHash<int, VarDef *> m_made;
    bool m_addressesIndexed = false;
    QHash<quint32, int> m_recordAt;
};
