#include "dockiconstyle.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

namespace {

// The title-bar icons a dock widget asks for. The styles make them without looking at the
// option or the widget.
bool IsTitleBarIcon(QStyle::StandardPixmap icon)
{
    return icon == QStyle::SP_TitleBarNormalButton || icon == QStyle::SP_TitleBarCloseButton
        || icon == QStyle::SP_DockWidgetCloseButton;
}

QPointer<CDockIconStyle> g_installed;

} // namespace

CDockIconStyle::CDockIconStyle(QStyle *base) : QProxyStyle(base) {}

QIcon CDockIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                   const QWidget *widget) const
{
    if (!IsTitleBarIcon(standardIcon))
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    auto it = m_icons.constFind(int(standardIcon));
    if (it == m_icons.constEnd())
        it = m_icons.insert(int(standardIcon), QProxyStyle::standardIcon(standardIcon, nullptr, nullptr));
    return it.value();
}

int CDockIconStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                              QStyleHintReturn *returnData) const
{
    // A main window places its docks, their tab bars and its tool bars through an animation
    // object even when it does not animate them (one of no duration, made, run and deleted for
    // every one of them at every layout). With no duration it sets their places at once.
    if (hint == SH_Widget_Animation_Duration && widget) {
        const auto *window = qobject_cast<const QMainWindow *>(widget->parentWidget());
        if (window && (!window->isAnimated() || !window->isVisible()))
            return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void CDockIconStyle::Install()
{
    if (g_installed)
        return;
    auto *style = new CDockIconStyle;
    QApplication::setStyle(style);
    g_installed = style;
}
