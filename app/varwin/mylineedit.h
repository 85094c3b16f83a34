#pragma once

#include <QLineEdit>

class QMimeData;

// A line edit that takes a file dropped from the desktop and reports its local path; its own
// text is left to the receiver of fileDragged. Plain text cannot be dropped on it.
class MyLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit MyLineEdit(QWidget *parent = nullptr);

    // The local path of the first URL of the data; "" when the data carries no URL or the
    // first one names no local file.
    static QString DroppedPath(const QMimeData *data);

signals:
    void fileDragged(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
