#pragma once

#include "varpathmodel.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

// The model of the model-file tree: one row per node of the load's tree with the twelve
// variable-tree columns (VarTreeColumn), the full name as user-role data of column 0, and the
// texts the user edits kept by the tree. A node with a record can be selected and edited; a
// path step only selected. GUI thread only.
class CModelVarModel : public CVarPathModel
{
    Q_OBJECT

public:
    explicit CModelVarModel(QObject *parent = nullptr);

    // The tree shown (null: nothing); resets the model.
    void SetTree(const QSharedPointer<CVarPathTree> &tree);
    QSharedPointer<CVarPathTree> SharedTree() const { return m_tree; }
    void SetHeaderTexts(const QStringList &texts);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    QSharedPointer<CVarPathTree> m_tree;
    QStringList m_headers;
    // Other header data by (role, section).
    QHash<QPair<int, int>, QVariant> m_headerData;
};
