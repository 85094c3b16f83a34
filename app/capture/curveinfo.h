#pragma once

#include <QList>
#include <QString>

// One curve of a plot as the curve and RTT windows report it for the project file.
struct CurveInfo
{
    QString name;      // the variable's full name, the curve's key
    QString desc;      // the curve's "baseDesc"
    int subPlot = 0;
    QString color;     // QColor::name() of its pen
    int yAxisSide = 0; // 0 left, 1 right
};

using CurveInfoList = QList<CurveInfo>;
