#pragma once

// The marks a capture window sets on its plot, as the tests of those windows read them back.
#include <cplotkit.h>

#include <QList>

// The X of every vertical marker line of the plot (CPlotKit::ShowVerticalLine), in item order.
inline QList<double> MarkerLineKeys(CPlotKit *plot)
{
    QList<double> keys;
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (auto *line = qobject_cast<QCPItemStraightLine *>(plot->item(i)))
            keys << line->point1->key();
    }
    return keys;
}
