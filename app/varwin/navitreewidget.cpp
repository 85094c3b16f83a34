#include "navitreewidget.h"

#include "dropfilepath.h"
#include "imainwindowhost.h"
#include "qcustomevent.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

NaviTreeWidget::NaviTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setDefaultDropAction(Qt::MoveAction);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAcceptDrops(true);
}

// The item model takes only its own rows; text from outside is let in here.
void NaviTreeWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        QTreeWidget::dragEnterEvent(event);
}

void NaviTreeWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        QTreeWidget::dragMoveEvent(event);
}

void NaviTreeWidget::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasText()) {
        QTreeWidget::dropEvent(event);
        return;
    }
    const QString path = DropFilePath(event->mimeData()->text());
    if (!path.isEmpty())
        PostToMainWindow(QCustomEvent::WithOwned(EVENT_OPEN_PROJECT, new QString(path)));
    event->acceptProposedAction();
}
