#include "screenfit.h"

#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

namespace {

// What a window manager adds around a window it has not framed yet: a title bar and borders.
constexpr int kUnknownFrameWidth = 8;
constexpr int kUnknownFrameHeight = 38;

} // namespace

void KeepOnScreen(QWidget *window)
{
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    const QRect frame = window->frameGeometry();
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect inner = window->geometry();
    // What the frame adds around the window's own area; a window not framed yet (before its
    // first showing) keeps room for the frame it will get.
    int extraWidth = frame.width() - inner.width();
    int extraHeight = frame.height() - inner.height();
    if (frame == inner && !window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        extraWidth = kUnknownFrameWidth;
        extraHeight = kUnknownFrameHeight;
    }
    const QSize fitted = inner.size().boundedTo(QSize(area.width() - extraWidth, area.height() - extraHeight))
                             .expandedTo(window->minimumSize());
    if (fitted != inner.size())
        window->resize(fitted);
    const QSize outer(fitted.width() + extraWidth, fitted.height() + extraHeight);
    const int x = qBound(area.left(), frame.left(), qMax(area.left(), area.right() + 1 - outer.width()));
    const int y = qBound(area.top(), frame.top(), qMax(area.top(), area.bottom() + 1 - outer.height()));
    if (x != frame.left() || y != frame.top())
        window->move(x, y);
}

CScreenFitFilter::CScreenFitFilter(QWidget *mainWindow)
    : QObject(mainWindow)
    , m_mainWindow(mainWindow)
{
}

bool CScreenFitFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType() || watched == m_mainWindow)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Floating docks and tab pages are placed by the main window's layout, which keeps them
    // on screen itself.
    if (!widget->isWindow() || qobject_cast<QDockWidget *>(widget) || qobject_cast<QMainWindow *>(widget))
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        KeepOnScreen(widget);
        break;
    default:
        // Menus, tool tips and the like place themselves.
        break;
    }
    return false;
}
