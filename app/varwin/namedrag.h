#pragma once

#include <Qt>

class QDragMoveEvent;
class QMimeData;
class QMouseEvent;
class QPoint;
class QString;
class QWidget;

// The drag of variable names out of the variable views and their acceptance of dropped text,
// shared by the table and the tree bases.

// Whether a move with the mouse at pos starts the drag of dragText pressed at pressPos: a
// button is held, the mouse went the platform's start distance, and there is a text.
bool StartsNameDrag(const QMouseEvent *event, const QPoint &pressPos, const QString &dragText);
// The mime data of a drag of that VarDragText.
QMimeData *NameDragData(const QString &dragText);
// Runs the drag of the data (taking it) from source with move as the only action.
Qt::DropAction RunNameDrag(QWidget *source, QMimeData *data);
// Accepts an entering or moving drag with text as its proposed action; false (the event
// ignored) for any other data, which the caller hands to its Qt base.
bool AcceptTextDrag(QDragMoveEvent *event);
