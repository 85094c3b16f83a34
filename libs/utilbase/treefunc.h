#pragma once

#include "utilbase_global.h"

class QTreeWidget;
class QTreeWidgetItem;

// The common look of every tree of the system and helpers for its top-level items.
UTILBASE_EXPORT void InitTreeStyle(QTreeWidget *tree, bool unused = false);
UTILBASE_EXPORT void AdjustTreeSize(QTreeWidget *tree);
UTILBASE_EXPORT QTreeWidgetItem *LastTreeItem(QTreeWidget *tree);
// Deletes the item when it is a top-level item of the tree; child items are left alone.
UTILBASE_EXPORT void TakeTreeWidgetItem(QTreeWidget *tree, QTreeWidgetItem *item);
