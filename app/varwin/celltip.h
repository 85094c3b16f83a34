#pragma once

#include <QModelIndex>
#include <QString>

class QAbstractItemView;

// Tells the user at a cell of the view, without a modal box, what became of what they typed
// there (a write the variable refused, say): a tool tip under the cell, which stays until the
// mouse leaves the cell or for a few seconds. Nothing happens for a cell off the view.
void ShowCellTip(QAbstractItemView *view, const QModelIndex &index, const QString &text);
