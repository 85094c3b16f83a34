#pragma once

#include <QObject>

class QWidget;

// Keeps a top-level window whose geometry was restored (saved on another screen) on the screen
// it opens on: no larger than that screen's available area, frame included, and moved inside
// it. A maximised or full-screen window is left alone.
void KeepOnScreen(QWidget *window);

// Keeps every window the program opens, but the main window, on its screen each time it is
// shown (KeepOnScreen): dialogs and windows laid out for a large screen open within a laptop's.
// Installed on the application by the main window, which owns it; GUI thread only.
class CScreenFitFilter : public QObject
{
public:
    explicit CScreenFitFilter(QWidget *mainWindow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_mainWindow;
};
