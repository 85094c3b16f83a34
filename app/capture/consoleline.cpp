#include "consoleline.h"

#include <QCoreApplication>

#include <cmath>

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

// The relative luminance of a colour and the contrast ratio of two, as the web's accessibility
// guidelines define them; text reads well from a ratio of 4.5.
double Luminance(const QColor &color)
{
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

constexpr double kReadableContrast = 4.5;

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

QColor ConsoleLineColorOn(int kind, const QPalette &palette)
{
    if (kind == CONSOLE_RECEIVED)
        return palette.color(QPalette::Text);
    QColor color = ConsoleLineColor(kind);
    const QColor base = palette.color(QPalette::Base);
    // The kinds' colours are chosen for a light background.
    if (Luminance(base) >= 0.18)
        return color;
    // Black has no hue to keep: on a dark background it takes the view's text colour.
    if (color.value() == 0)
        color = palette.color(QPalette::Text);
    for (int step = 0; step < 12 && Contrast(color, base) < kReadableContrast; ++step)
        color = color.lighter(125);
    return color;
}
