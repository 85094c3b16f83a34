#pragma once

#include "flowdesign_global.h"

#include <QTreeWidget>

// Step table whose rows the user reorders by dragging them inside the table.
class FLOWDESIGN_EXPORT MyTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MyTreeWidget(QWidget* parent = nullptr);

    // Moves the top-level row at index from to just before the row found at pos after the
    // take-out (to the end when there is none) and renumbers column 0; false for a bad index.
    bool MoveRow(int from, const QPoint& pos);
    // Column 0 of the top-level rows becomes 1, 2, 3 ...
    void RenumberRows();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};
