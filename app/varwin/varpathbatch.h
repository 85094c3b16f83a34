#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class PointTreeWidget;
class QTreeWidgetItem;

// Fills a variable tree with many names at once by the rules of addVarPathItem: the items are
// built away from the tree, where filling them costs no model notification, and handed to it
// in one insertion by Finish (or the destructor). A tree that already has items gets every
// name through addVarPathItem instead. With a root item the batch fills the members of that
// item only: every name then begins with the root's own component, and the root must have no
// children yet. The tree must not change between the first Add and Finish. GUI thread only.
class CVarPathBatch
{
public:
    explicit CVarPathBatch(PointTreeWidget *tree, QTreeWidgetItem *root = nullptr);
    ~CVarPathBatch();
    CVarPathBatch(const CVarPathBatch &) = delete;
    CVarPathBatch &operator=(const CVarPathBatch &) = delete;

    // As addVarPathItem (fields[0] is the full name); the filled item, null for an empty list.
    QTreeWidgetItem *Add(const QStringList &fields);
    // Puts the built items into the tree.
    void Finish();

private:
    QTreeWidgetItem *Child(QTreeWidgetItem *parent, const QString &text) const;

    PointTreeWidget *m_tree;
    QTreeWidgetItem *m_root;
    bool m_direct;
    QList<QTreeWidgetItem *> m_top;
    // (parent, column-0 text) -> the first child of that text; parent null for the top level.
    QHash<QPair<QTreeWidgetItem *, QString>, QTreeWidgetItem *> m_children;
};
