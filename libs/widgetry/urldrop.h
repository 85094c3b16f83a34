#pragma once

class QDragEnterEvent;
class QDropEvent;
class QLineEdit;

// Shared handling of the line edits that take a dropped file.
namespace UrlDrop {

// Takes the proposed action when the dragged data carries URLs, else ignores the event.
void AcceptUrls(QDragEnterEvent *event);

// With URLs, the edit's text becomes the local file of the first one and the drop is
// accepted (true); without URLs the drop is ignored (false).
bool TakeFirstLocalFile(QLineEdit *edit, QDropEvent *event);

} // namespace UrlDrop
