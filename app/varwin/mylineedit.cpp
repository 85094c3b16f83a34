/*
 * Takes any drag that carries URLs and decides only at the drop whether the first URL is a local
 * file, whose path then goes out through fileDragged.
 */
#include "mylineedit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

MyLineEdit::MyLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setAcceptDrops(true);
}

QString MyLineEdit::DroppedPath(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    return urls.isEmpty() ? QString() : urls.first().toLocalFile();
}

void MyLineEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MyLineEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MyLineEdit::dropEvent(QDropEvent *event)
{
    const QString path = DroppedPath(event->mimeData());
    // A web address passes the checks made during the drag, but toLocalFile turns it into an empty
    // string, so it is refused here and nothing is emitted.
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit fileDragged(path);
}
