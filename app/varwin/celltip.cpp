#include "celltip.h"

#include <QAbstractItemView>
#include <QToolTip>

namespace {

// Long enough to read a reason of a line or two.
constexpr int kTipShownMs = 8000;

} // namespace

void ShowCellTip(QAbstractItemView *view, const QModelIndex &index, const QString &text)
{
    if (!view || !index.isValid())
        return;
    const QRect cell = view->visualRect(index);
    if (cell.isEmpty())
        return;
    QWidget *viewport = view->viewport();
    QToolTip::showText(viewport->mapToGlobal(cell.bottomLeft()), text, viewport, cell, kTipShownMs);
}
