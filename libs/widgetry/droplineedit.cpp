#include "droplineedit.h"

#include "urldrop.h"

DropLineEdit::DropLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setAcceptDrops(true);
}

DropLineEdit::~DropLineEdit() = default;

void DropLineEdit::dragEnterEvent(QDragEnterEvent *event)
{
    UrlDrop::AcceptUrls(event);
}

void DropLineEdit::dragMoveEvent(QDragMoveEvent *event)
{
    // The enter decision stands for the whole drag; the line edit's own cursor tracking
    // would only move the caret under the mouse.
    Q_UNUSED(event)
}

void DropLineEdit::dropEvent(QDropEvent *event)
{
    if (UrlDrop::TakeFirstLocalFile(this, event))
        emit returnPressed();
}
