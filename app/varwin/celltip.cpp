#include "celltip.h"

#include "imainwindowhost.h"

#include <QAbstractItemView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace {

// Long enough to read a reason of a line or two.
constexpr int kTipShownMs = 8000;

void ShowTipNow(QAbstractItemView *view, const QModelIndex &index, const QString &text)
{
    if (!view || !index.isValid())
        return;
    const QRect cell = view->visualRect(index);
    if (cell.isEmpty())
        return;
    QWidget *viewport = view->viewport();
    QToolTip::showText(viewport->mapToGlobal(cell.bottomLeft()), text, viewport, cell, kTipShownMs);
}

} // namespace

void ShowCellTip(QAbstractItemView *view, const QModelIndex &index, const QString &text)
{
    if (!view)
        return;
    if (IMainWindowHost *window = g_mainWindow)
        window->ShowStatusMessage(text);
    const QPersistentModelIndex cell(index);
    const auto showLater = [view = QPointer<QAbstractItemView>(view), cell, text] {
        if (view)
            QTimer::singleShot(0, view, [view, cell, text] { ShowTipNow(view, cell, text); });
    };
    // The cell's editor goes once the key that committed it is handled (a queued call of the
    // delegate), and the view under the mouse changes with it.
    if (QWidget *editor = index.isValid() ? view->indexWidget(index) : nullptr)
        QObject::connect(editor, &QObject::destroyed, view, showLater);
    else
        showLater();
}
