#include "consoleline.h"

#include <QCoreApplication>

namespace {

struct KindLook
{
    const char *label;
    const char *color;
};

const KindLook kKinds[] = {
    {QT_TRANSLATE_NOOP("ConsoleLine", "接收"), "Black"},
    {QT_TRANSLATE_NOOP("ConsoleLine", "发送"), "Red"},
    {QT_TRANSLATE_NOOP("ConsoleLine", "命令"), "Blue"},
    {QT_TRANSLATE_NOOP("ConsoleLine", "应答"), "DarkGreen"},
    {QT_TRANSLATE_NOOP("ConsoleLine", "错误"), "Red"},
};

constexpr int kKindCount = int(sizeof kKinds / sizeof kKinds[0]);

} // namespace

QString ConsoleLineLabel(int kind)
{
    if (kind < 0 || kind >= kKindCount)
        return QString();
    return QCoreApplication::translate("ConsoleLine", kKinds[kind].label);
}

QColor ConsoleLineColor(int kind)
{
    if (kind < 0 || kind >= kKindCount)
        return QColor(Qt::black);
    return QColor(QLatin1String(kKinds[kind].color));
}
