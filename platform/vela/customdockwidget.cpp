/*
 * Turns show and hide events into one delayed check of the dock's state. Both handlers queue
 * FollowShown(), which compares the state then reached with the mark and reports only a
 * difference.
 */
#include "customdockwidget.h"

CustomDockWidget::CustomDockWidget(const QString &title, QWidget *parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags), m_title(title)
{
}

void CustomDockWidget::SetTitle(const QString &title)
{
    m_title = title;
    setWindowTitle(title);
}

void CustomDockWidget::SetFloatingState(bool floating)
{
    // Only floating needs the feature; a dock can be docked again without it.
    if (floating && !features().testFlag(QDockWidget::DockWidgetFloatable))
        floating = false;
    if (isFloating() != floating)
        setFloating(floating);
}

void CustomDockWidget::showEvent(QShowEvent *event)
{
    QDockWidget::showEvent(event);
    ScheduleFollow();
}

void CustomDockWidget::hideEvent(QHideEvent *event)
{
    QDockWidget::hideEvent(event);
    // Hidden with what holds it, the dock is not hidden itself and stays marked.
    if (isHidden())
        ScheduleFollow();
}

void CustomDockWidget::ScheduleFollow()
{
    if (m_followPending)
        return;
    // Further events before the queued call runs share that one call.
    m_followPending = true;
    QMetaObject::invokeMethod(this, &CustomDockWidget::FollowShown, Qt::QueuedConnection);
}

void CustomDockWidget::FollowShown()
{
    m_followPending = false;
    const bool shown = !isHidden();
    if (m_dockVisible == shown)
        return;
    // Set before the signal, so that a slot reading DockVisible() gets the new state.
    m_dockVisible = shown;
    emit sigDockVisibleChanged(shown);
}
