#include "pointseltree.h"

PointSelTree::PointSelTree(QWidget *parent) : PointTreeWidget(parent)
{
}

void PointSelTree::setVarItemColumns(QTreeWidgetItem *item, const QStringList &fields)
{
    if (!item)
        return;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const int count = qMin(fields.size(), int(COLUMN_COUNT));
    for (int i = 0; i < count; ++i)
        item->setText(i, fields.at(i));
}
