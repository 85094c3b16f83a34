#include "dockiconstyle.h"

#include <QApplication>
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

void CDockIconStyle::Install()
{
    if (g_installed)
        return;
    auto *style = new CDockIconStyle;
    QApplication::setStyle(style);
    g_installed = style;
}
