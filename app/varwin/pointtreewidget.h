#pragma once

#include <QStringList>
#include <QTreeWidget>

class VarPathIndex;

// The base of the variable trees and the point chooser's tree: items follow the structure of
// the full variable names (addVarPathItem), and the operations below search, filter, show,
// hide, expand and collapse them. An operation on an item works through all its descendants.
// GUI thread only.
class PointTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit PointTreeWidget(QWidget *parent = nullptr);

    // Fills one item from texts; the base leaves it empty.
    virtual void setVarItemColumns(QTreeWidgetItem *item, const QStringList &fields);

    // An empty pattern shows every item (without expanding). Otherwise only the leaves whose
    // full name contains a case-insensitive match of the pattern stay shown, with their
    // ancestors expanded; a pattern that is no valid expression matches nothing.
    void FilterItems(const QString &pattern);
    void HideItemTree(QTreeWidgetItem *item);
    // Shows the item; a leaf also shows its ancestors, expanding them when asked; a node
    // shows its descendants.
    void ShowItemTree(QTreeWidgetItem *item, bool expand);
    void ExpandItemTree(QTreeWidgetItem *item);
    void CollapseItemTree(QTreeWidgetItem *item);
    // Pre-order search of the whole tree (start null) or of the descendants of start for the
    // item of that full name; null when none.
    QTreeWidgetItem *FindItemByName(QTreeWidgetItem *start, const QString &name) const;
    // Makes the item of that name current, expands its ancestors and scrolls to it.
    void SelectItemByName(const QString &name);

    // The lookup addVarPathItem fills the tree through.
    VarPathIndex *PathIndex() const { return m_pathIndex; }

private:
    VarPathIndex *m_pathIndex;
};
