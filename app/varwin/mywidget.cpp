#include "mywidget.h"

#include "customdockwidget.h"

#include <QEvent>

MyWidget::MyWidget(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("MyWidget"));
}

bool MyWidget::IsDockVisible() const
{
    const auto *dock = qobject_cast<const CustomDockWidget *>(parentWidget());
    return dock && dock->DockVisible();
}

void MyWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        const QString title = windowTitle();
        RetranslateUi();
        setWindowTitle(title);
    }
}
