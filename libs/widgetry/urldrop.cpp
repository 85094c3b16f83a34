/*
 * Judges a drag by whether its data carries URLs, and on the drop puts the first one's path into a
 * line edit.
 */
#include "urldrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace UrlDrop {

void AcceptUrls(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

bool TakeFirstLocalFile(QLineEdit *edit, QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // first() needs a non-empty list, so the drop is tested on its own.
    if (urls.isEmpty()) {
        event->ignore();
        return false;
    }
    edit->setText(urls.first().toLocalFile());
    event->accept();
    return true;
}

} // namespace UrlDrop
