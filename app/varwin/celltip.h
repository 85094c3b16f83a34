#pragma once

#include <QModelIndex>
#include <QString>

class QAbstractItemView;

// Tells the user, without a modal box, what became of what they typed at a cell of the view (a
// write the variable refused, say): in the main window's status bar, where it stays for a while
// whatever takes the focus, and in a tool tip under the cell, which stays until the mouse leaves
// the cell, a key or button is pressed, or a few seconds have passed. The tip is shown once the
// cell's editor has closed: the focus going back to the view as the editor closes would take
// down a tip shown before. No tip for a cell off the view.
void ShowCellTip(QAbstractItemView *view, const QModelIndex &index, const QString &text);
