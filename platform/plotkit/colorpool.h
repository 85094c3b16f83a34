#pragma once

#include <QColor>

// The default curve colours, chosen to stay apart from each other on the plot's white
// background. Any index is valid: the pool repeats.
class ColorPool
{
public:
    static QColor GetColor(int index);
    static int Count();
};
