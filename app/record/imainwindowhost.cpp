#include "imainwindowhost.h"

#include "qcustomevent.h"

#include <QWidget>

MainWindowPointer g_mainWindow;

IMainWindowHost::~IMainWindowHost() = default;

void PostToMainWindow(QCustomEvent *event)
{
    IMainWindowHost *window = g_mainWindow;
    PostCustomEvent(window ? window->Widget() : nullptr, event);
}
