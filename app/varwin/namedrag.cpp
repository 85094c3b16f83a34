#include "namedrag.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

bool StartsNameDrag(const QMouseEvent *event, const QPoint &pressPos, const QString &dragText)
{
    if (event->buttons() == Qt::NoButton)
        return false;
    if ((event->pos() - pressPos).manhattanLength() < QApplication::startDragDistance())
        return false;
    return !dragText.isEmpty();
}

QMimeData *NameDragData(const QString &dragText)
{
    auto *data = new QMimeData;
    data->setText(dragText);
    return data;
}

Qt::DropAction RunNameDrag(QWidget *source, QMimeData *data)
{
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    return drag->exec(Qt::MoveAction);
}

bool AcceptTextDrag(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return false;
    }
    event->setDropAction(event->proposedAction());
    event->accept();
    return true;
}
