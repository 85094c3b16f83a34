#pragma once

#include "pointtreewidget.h"

// The point chooser's tree: name, address and data width of every variable, nested as the
// variable names are; its items can be chosen but not edited.
class PointSelTree : public PointTreeWidget
{
    Q_OBJECT

public:
    static constexpr int COLUMN_COUNT = 3;

    explicit PointSelTree(QWidget *parent = nullptr);

    // Flags selectable and enabled; texts for at most three columns.
    void setVarItemColumns(QTreeWidgetItem *item, const QStringList &fields) override;
};
