/*
 * Lets the user reorder top-level rows by dragging. startDrag sends the row's index as text,
 * dropEvent turns it back into a number, and MoveRow moves the row and renumbers the first column.
 */
#include "mytreewidget.h"

#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

MyTreeWidget::MyTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAcceptDrops(true);
}

bool MyTreeWidget::MoveRow(int from, const QPoint& pos)
{
    if (from < 0 || from >= topLevelItemCount())
        return false;
    // The row is taken out before the target is looked up, so the target's index already allows
    // for the gap. Dropping the first of three rows on the last place finds nothing there and
    // appends it.
    QTreeWidgetItem* row = takeTopLevelItem(from);
    QTreeWidgetItem* target = itemAt(pos);
    while (target && target->parent())
        target = target->parent();
    if (target)
        insertTopLevelItem(indexOfTopLevelItem(target), row);
    else
        addTopLevelItem(row);
    setCurrentItem(row);
    RenumberRows();
    return true;
}

void MyTreeWidget::RenumberRows()
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setText(0, QString::number(i + 1));
}

void MyTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        QTreeWidget::dragEnterEvent(event);
}

void MyTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        QTreeWidget::dragMoveEvent(event);
}

void MyTreeWidget::dropEvent(QDropEvent* event)
{
    qDebug() << "drop event, do move step";
    // Text dragged in from anywhere else (another window, another program) is not a row index.
    if (event->source() != this || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    bool ok = false;
    const int from = event->mimeData()->text().toInt(&ok);
    // A text that is no number or an index outside the list leaves the rows unchanged.
    if (!ok || !MoveRow(from, event->pos())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void MyTreeWidget::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions)
    QTreeWidgetItem* row = currentItem();
    if (!row || row->parent())
        return;
    auto* mime = new QMimeData;
    mime->setText(QString::number(indexOfTopLevelItem(row)));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The result is not used, because dropEvent has already moved the row and nothing remains to
    // be removed here.
    drag->exec(Qt::MoveAction);
}
