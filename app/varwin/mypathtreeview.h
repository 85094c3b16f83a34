#pragma once

#include <QSet>
#include <QTreeView>

class CVarPathModel;

// A tree view over a model of model-file trees (CVarPathModel), the base of the model-file
// tree and the point chooser's tree: the filter, the search by name and "expand all" /
// "collapse all" as the variable trees have them. Nodes keep their expanded state while the
// filter hides them: each comes back as it was when the filter is changed or emptied, the
// ancestors of the leaves a filter kept expanded. GUI thread only.
class MyPathTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit MyPathTreeView(QWidget *parent = nullptr);
    ~MyPathTreeView() override;

    // The model, owned by the view; set once.
    void SetPathModel(CVarPathModel *model);
    CVarPathModel *PathModel() const { return m_model; }

    // An empty pattern shows every node; otherwise only the leaves whose full name contains a
    // case-insensitive match of the pattern stay, with their ancestors expanded.
    void FilterItems(const QString &pattern);
    // The first shown node of that full name; invalid when none.
    QModelIndex FindIndexByName(const QString &name) const;
    // Makes the node of that name current, expands its ancestors and scrolls to it.
    void SelectItemByName(const QString &name);
    void ExpandAllItems();
    void CollapseAllItems();

private:
    static quint64 KeyOf(const QModelIndex &index);
    // Nodes expanded, by segment and node, whether the filter shows them now or not.
    QSet<quint64> m_expanded;
    CVarPathModel *m_model = nullptr;
};
