#pragma once

#include "mypathtreeview.h"
#include "varpathmodel.h"

#include <QList>
#include <QSharedPointer>
#include <QStringList>

class VarDef;

// The point chooser's model: name, address and data width of every variable of the three
// source tabs, nested as the variable names are: the custom tab's records, the model-file
// tab's variables as its own tree holds them (shared, never copied, its members built as the
// chooser or the tab expands them; a node whose texts make no valid record is left out with its
// members, as it would be left out of the tab's records), then the register tab's records.
// Rows can be chosen, not edited. GUI thread only.
class CPointSelModel : public CVarPathModel
{
    Q_OBJECT

public:
    static constexpr int COLUMN_COUNT = 3;

    explicit CPointSelModel(QObject *parent = nullptr);

    // The records are read, not kept; modelTree may be null.
    void SetSources(const QList<VarDef *> &custom, const QSharedPointer<CVarPathTree> &modelTree,
                    const QList<VarDef *> &registers);
    void SetHeaderTexts(const QStringList &texts);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool Shows(const CVarPathTree &tree, int node) const override;
    bool ShowsEveryNode() const override { return false; }

private:
    QSharedPointer<CVarPathTree> m_modelTree;
    QStringList m_headers;
};

// The point chooser's tree over a CPointSelModel.
class PointSelTree : public MyPathTreeView
{
    Q_OBJECT

public:
    static constexpr int COLUMN_COUNT = CPointSelModel::COLUMN_COUNT;

    explicit PointSelTree(QWidget *parent = nullptr);

    CPointSelModel *Model() const { return m_model; }
    // Back to the state of a new tree: no rows, the header's sections at their first sizes,
    // scrolled to the top.
    void ResetView();

private:
    CPointSelModel *m_model;
    QVector<int> m_sectionSizes;
};
