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
    if (floating && !features().testFlag(QDockWidget::DockWidgetFloatable))
        floating = false;
    if (isFloating() != floating)
        setFloating(floating);
}
