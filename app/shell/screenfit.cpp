#include "screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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
    // What the frame adds around the window's own area.
    const int extraWidth = frame.width() - inner.width();
    const int extraHeight = frame.height() - inner.height();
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
