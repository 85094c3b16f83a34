/*
 * Gives rows one common set of flags, whichever parent they are built under.
 */
#include "bintreewidgetitem.h"

namespace {
// ItemIsEditable is what lets the view open the delegate's editors on a row.
const Qt::ItemFlags kRowFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
                                | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

BinTreeWidgetItem::BinTreeWidgetItem(QTreeWidget *parent, int type)
    : QTreeWidgetItem(parent, type)
{
    setFlags(kRowFlags);
}

BinTreeWidgetItem::BinTreeWidgetItem(QTreeWidgetItem *parent, int type)
    : QTreeWidgetItem(parent, type)
{
    setFlags(kRowFlags);
}

// The base class copies texts, other data and flags; the copy belongs to no tree until it is
// inserted.
BinTreeWidgetItem::BinTreeWidgetItem(const BinTreeWidgetItem &other)
    : QTreeWidgetItem(other)
{
}

BinTreeWidgetItem &BinTreeWidgetItem::operator=(const BinTreeWidgetItem &other)
{
    QTreeWidgetItem::operator=(other);
    return *this;
}

BinTreeWidgetItem::~BinTreeWidgetItem() = default;
