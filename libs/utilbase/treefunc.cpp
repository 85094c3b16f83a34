/*
 * Sets up tree widgets and handles their top-level items; with a null tree each function does
 * nothing or returns null.
 */
#include "treefunc.h"

#include <QHeaderView>
#include <QTreeWidget>

void InitTreeStyle(QTreeWidget *tree, bool)
{
    if (!tree)
        return;
    tree->setAllColumnsShowFocus(true);
    tree->setSortingEnabled(false);
    // With this policy the tree emits customContextMenuRequested and leaves the menu to its owner.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setAlternatingRowColors(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->header()->setStretchLastSection(true);
}

void AdjustTreeSize(QTreeWidget *tree)
{
    if (!tree)
        return;
    for (int i = 0; i < tree->columnCount(); ++i)
        tree->resizeColumnToContents(i);
}

QTreeWidgetItem *LastTreeItem(QTreeWidget *tree)
{
    if (!tree || tree->topLevelItemCount() == 0)
        return nullptr;
    return tree->topLevelItem(tree->topLevelItemCount() - 1);
}

void TakeTreeWidgetItem(QTreeWidget *tree, QTreeWidgetItem *item)
{
    if (!tree || !item)
        return;
    const int index = tree->indexOfTopLevelItem(item);
    if (index < 0)
        return;
    // takeTopLevelItem only detaches the item and hands over ownership, so the delete is needed;
    // it frees the item's children too.
    delete tree->takeTopLevelItem(index);
}
