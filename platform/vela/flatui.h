#pragma once

#include <QString>

class QSlider;

// Flat style sheets for standard widgets.
class FlatUI
{
public:
    // Gives the slider a flat groove of grooveHeight pixels: the part before the handle in
    // grooveColor, the rest in normalColor, a round handle filled with handleColor inside a
    // handleBorderColor ring. Returns the style sheet; a null slider only gets it built.
    static QString setSliderQss(QSlider *slider, int grooveHeight, const QString &normalColor,
                                const QString &grooveColor, const QString &handleBorderColor,
                                const QString &handleColor);

private:
    FlatUI() = delete;
    static QString BuildSliderQss(int grooveHeight, const QString &normalColor, const QString &grooveColor,
                                  const QString &handleBorderColor, const QString &handleColor);
};
