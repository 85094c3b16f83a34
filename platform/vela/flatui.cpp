/*
 * Builds the style sheet of a flat slider from one groove thickness and four colours, and sets it
 * on the slider. setSliderQss() keeps the last sheet and asks BuildSliderQss() for another only
 * when an argument differs; the sheet covers both orientations, so the slider's own plays no part
 * in the key.
 */
#include "flatui.h"

#include <QSlider>

QString FlatUI::setSliderQss(QSlider *slider, int grooveHeight, const QString &normalColor,
                             const QString &grooveColor, const QString &handleBorderColor,
                             const QString &handleColor)
{
    // A writer gives each of its rows' sliders the same sheet: it is built once.
    thread_local QString lastKey;
    thread_local QString lastQss;
    const QString key = QString::number(grooveHeight) + QLatin1Char('|') + normalColor + QLatin1Char('|')
        + grooveColor + QLatin1Char('|') + handleBorderColor + QLatin1Char('|') + handleColor;
    // The key always contains separators, so it differs from the empty lastKey on a thread's first
    // call and the sheet is built then.
    if (key != lastKey) {
        lastQss = BuildSliderQss(grooveHeight, normalColor, grooveColor, handleBorderColor, handleColor);
        lastKey = key;
    }
    // Without a slider the call just returns the text.
    if (slider)
        slider->setStyleSheet(lastQss);
    return lastQss;
}

QString FlatUI::BuildSliderQss(int grooveHeight, const QString &normalColor, const QString &grooveColor,
                               const QString &handleBorderColor, const QString &handleColor)
{
    // All measures follow from the groove. A height of 8 gives radius 4, handle 16, margin 4 and
    // ring 2; the handle's inner size is then 12, as its border adds 2 on each side. A height of 0
    // is raised to 2, and the ring stays at least 1.
    const int groove = qMax(grooveHeight, 2);
    const int radius = groove / 2;
    const int handle = groove * 2;
    const int margin = (handle - groove) / 2;
    const int ring = qMax(groove / 4, 1);

    // The filled part is the sub-page of a horizontal slider and the add-page of a vertical one.
    const auto orientationRules = [&](const QString &orientation, const QString &thickness,
                                      const QString &length, const QString &handleMargin,
                                      const QString &subColor, const QString &addColor) {
        // Each arg() fills the lowest markers left, so the calls have to follow the order of the
        // numbers.
        const QString page = QStringLiteral("QSlider::%1:%2{%3:%4px;border-radius:%5px;"
                                            "background:%6;}");
        return QStringList{
            page.arg(QStringLiteral("groove"), orientation, thickness).arg(groove).arg(radius)
                .arg(normalColor),
            page.arg(QStringLiteral("sub-page"), orientation, thickness).arg(groove).arg(radius)
                .arg(subColor),
            page.arg(QStringLiteral("add-page"), orientation, thickness).arg(groove).arg(radius)
                .arg(addColor),
            QStringLiteral("QSlider::handle:%1{%2:%3px;margin:%4;border-radius:%5px;"
                           "border:%6px solid %7;background:%8;}")
                .arg(orientation, length)
                .arg(handle - 2 * ring)
                .arg(handleMargin.arg(margin))
                .arg(handle / 2)
                .arg(ring)
                .arg(handleBorderColor, handleColor)};
    };
    // grooveColor paints the filled part and normalColor the rest, the groove included; the two
    // swap places for the vertical slider. The negative margin lets the handle stand out across
    // the groove: "-4px 0px" and "0px -4px" for a height of 8.
    const QStringList rules =
        orientationRules(QStringLiteral("horizontal"), QStringLiteral("height"),
                         QStringLiteral("width"), QStringLiteral("-%1px 0px"), grooveColor,
                         normalColor)
        + orientationRules(QStringLiteral("vertical"), QStringLiteral("width"),
                           QStringLiteral("height"), QStringLiteral("0px -%1px"), normalColor,
                           grooveColor);
    return rules.join(QLatin1Char('\n'));
}
