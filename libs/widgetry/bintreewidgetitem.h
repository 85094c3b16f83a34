#pragma once

#include "widgetry_global.h"

#include <QTreeWidgetItem>

// One row of the binary file list: selectable, editable, draggable and enabled.
class WIDGETRY_EXPORT BinTreeWidgetItem : public QTreeWidgetItem
{
public:
    BinTreeWidgetItem(QTreeWidget *parent, int type);
    BinTreeWidgetItem(QTreeWidgetItem *parent, int type);
    BinTreeWidgetItem(const BinTreeWidgetItem &other);
    BinTreeWidgetItem &operator=(const BinTreeWidgetItem &other);
    ~BinTreeWidgetItem() override;
};
