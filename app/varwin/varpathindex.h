#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// The children of a variable tree's items (and its top level) by column-0 text, so that
// filling a tree with thousands of names does not scan every sibling list once per name. The
// first child of a text wins, as a scan would find it. A parent's table is built on its first
// lookup; any change to the tree that the index did not announce as its own (rows inserted,
// removed or moved, a column-0 text changed, a reset or re-sort) drops every table.
// GUI thread only.
class VarPathIndex : public QObject
{
    Q_OBJECT

public:
    explicit VarPathIndex(QTreeWidget *tree);

    // The first child of parent (the top level for null) with that text; an empty text
    // matches nothing.
    QTreeWidgetItem *FindChild(QTreeWidgetItem *parent, const QString &text);
    // A child appended by the caller, with its column-0 text already set.
    void AddChild(QTreeWidgetItem *parent, QTreeWidgetItem *child);
    // Forgets every table (after a change the caller cannot describe).
    void Reset() { m_children.clear(); }

    // Changes to the tree between these two calls are the caller's and keep the tables; the
    // caller keeps them up to date with AddChild.
    void BeginOwnChange() { ++m_ownChanges; }
    void EndOwnChange() { --m_ownChanges; }

private:
    void DropUnlessOwn();

    QTreeWidget *m_tree;
    // Parent item (null for the top level) -> text -> first child of that text.
    QHash<QTreeWidgetItem *, QHash<QString, QTreeWidgetItem *>> m_children;
    int m_ownChanges = 0;
};
