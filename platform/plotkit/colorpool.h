#pragma once

#include <QColor>

// The default curve colours, chosen to stay apart from each other on the plot's white
// background. Any index is valid: the pool repeats.
class ColorPool
{
public:
    static QColor GetColor(int index);
    static int Count();
    // Whether two colours are easily taken for each other beside each other on the plot (a
    // blue beside another blue).
    static bool AreAlike(QRgb a, QRgb b);
};
