#pragma once

#include <QTreeWidget>

// The navigator's tree. A project file dropped on it as text ("file:///...") is opened by
// the main window (EVENT_OPEN_PROJECT); any drop with text is accepted.
class NaviTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit NaviTreeWidget(QWidget *parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
