#include "flatui.h"

#include <QSlider>

QString FlatUI::setSliderQss(QSlider *slider, int grooveHeight, const QString &normalColor,
                             const QString &grooveColor, const QString &handleBorderColor,
                             const QString &handleColor)
{
    const int groove = qMax(grooveHeight, 2);
    const int radius = groove / 2;
    const int handle = groove * 2;
    const int margin = (handle - groove) / 2;
    const int ring = qMax(groove / 4, 1);

    QStringList rules;
    rules << QStringLiteral("QSlider::groove:horizontal{height:%1px;border-radius:%2px;"
                            "background:%3;}")
                 .arg(groove).arg(radius).arg(normalColor)
          << QStringLiteral("QSlider::sub-page:horizontal{height:%1px;border-radius:%2px;"
                            "background:%3;}")
                 .arg(groove).arg(radius).arg(grooveColor)
          << QStringLiteral("QSlider::add-page:horizontal{height:%1px;border-radius:%2px;"
                            "background:%3;}")
                 .arg(groove).arg(radius).arg(normalColor)
          << QStringLiteral("QSlider::handle:horizontal{width:%1px;margin:-%2px 0px;"
                            "border-radius:%3px;border:%4px solid %5;background:%6;}")
                 .arg(handle - 2 * ring).arg(margin).arg(handle / 2).arg(ring)
                 .arg(handleBorderColor, handleColor)
          << QStringLiteral("QSlider::groove:vertical{width:%1px;border-radius:%2px;"
                            "background:%3;}")
                 .arg(groove).arg(radius).arg(normalColor)
          << QStringLiteral("QSlider::add-page:vertical{width:%1px;border-radius:%2px;"
                            "background:%3;}")
                 .arg(groove).arg(radius).arg(grooveColor)
          << QStringLiteral("QSlider::sub-page:vertical{width:%1px;border-radius:%2px;"
                            "background:%3;}")
                 .arg(groove).arg(radius).arg(normalColor)
          << QStringLiteral("QSlider::handle:vertical{height:%1px;margin:0px -%2px;"
                            "border-radius:%3px;border:%4px solid %5;background:%6;}")
                 .arg(handle - 2 * ring).arg(margin).arg(handle / 2).arg(ring)
                 .arg(handleBorderColor, handleColor);
    const QString qss = rules.join(QLatin1Char('\n'));
    if (slider)
        slider->setStyleSheet(qss);
    return qss;
}
