/*
 * Answers which child of a tree item carries a given column-0 text from hash tables, one per
 * parent, filled lazily. FindChild scans a parent's children once and serves later calls from the
 * table, while AddChild extends a table that exists already. The model's signals clear the tables
 * unless the own-change counter is above zero, so a caller that appends items itself puts the
 * change between BeginOwnChange and EndOwnChange and reports each item through AddChild.
 */
#include "varpathindex.h"

#include <QAbstractItemModel>
#include <QTreeWidget>

VarPathIndex::VarPathIndex(QTreeWidget *tree) : QObject(tree), m_tree(tree)
{
    QAbstractItemModel *model = tree->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &VarPathIndex::DropUnlessOwn);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &VarPathIndex::DropUnlessOwn);
    connect(model, &QAbstractItemModel::rowsMoved, this, &VarPathIndex::DropUnlessOwn);
    // These two go around the own-change counter: after a reset or re-sort another sibling may be
    // the first of its text, which AddChild could not express.
    connect(model, &QAbstractItemModel::modelReset, this, &VarPathIndex::Reset);
    connect(model, &QAbstractItemModel::layoutChanged, this, &VarPathIndex::Reset);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &) {
                // A changed range that starts to the right of column 0 cannot contain it, so
                // checking topLeft is enough.
                if (topLeft.column() == 0)
                    DropUnlessOwn();
            });
}

QTreeWidgetItem *VarPathIndex::FindChild(QTreeWidgetItem *parent, const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    auto table = m_children.find(parent);
    if (table == m_children.end()) {
        QHash<QString, QTreeWidgetItem *> children;
        const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
        children.reserve(count);
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *child = parent ? parent->child(i) : m_tree->topLevelItem(i);
            const QString childText = child->text(0);
            if (!childText.isEmpty() && !children.contains(childText))
                children.insert(childText, child);
        }
        table = m_children.insert(parent, children);
    }
    return table->value(text);
}

void VarPathIndex::AddChild(QTreeWidgetItem *parent, QTreeWidgetItem *child)
{
    auto table = m_children.find(parent);
    // A parent without a table gets one, from all its children, on its next lookup.
    if (table == m_children.end() || !child)
        return;
    const QString text = child->text(0);
    if (!text.isEmpty() && !table->contains(text))
        table->insert(text, child);
}

void VarPathIndex::DropUnlessOwn()
{
    if (m_ownChanges == 0)
        Reset();
}
