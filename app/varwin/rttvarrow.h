#pragma once

#include <QString>

// One row of a variable view as the project file and the windows that save their rows keep
// it. The watch views fill it from their cells; the RTT window uses subvar as its axis side.
// Records are made with new; whoever asked for them deletes them.
struct RttVarRow
{
    QString name;
    QString desc;
    QString addr;
    QString showType;
    QString interval;
    QString unit;
    QString formula;
    QString color;
    int subPlot = 0;
    // 1 for a member row of the watch tree.
    char subvar = 0;
};
