/*
 * Defines the global window pointer and helpers that also work without a window, and derives the
 * tickets folder from the project path.
 */
#include "imainwindowhost.h"

#include "qcustomevent.h"

#include "functool.h"

#include <QFileInfo>
#include <QWidget>

MainWindowPointer g_mainWindow;

IMainWindowHost::~IMainWindowHost() = default;

QString IMainWindowHost::GetTicketsDir() const
{
    QString project = GetProjPath();
    if (project.isEmpty())
        return QString();
    project.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString folder = QFileInfo(project).path();
    FuncTool::AdjustPath(folder);
    return folder + QStringLiteral("tickets/");
}

void PostToMainWindow(QCustomEvent *event)
{
    IMainWindowHost *window = g_mainWindow;
    PostCustomEvent(window ? window->Widget() : nullptr, event);
}

bool IsMainWindowConnected()
{
    // Loaded once, so that the null test and the call use the same pointer even if it is cleared
    // in between.
    IMainWindowHost *window = g_mainWindow;
    return window && window->IsConnected();
}
