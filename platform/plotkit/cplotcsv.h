#pragma once

#include "cplotdata.h"
#include "cplotgraph.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cplotqcp.h>

class QIODevice;

// The CSV form of curve data, as the plot exports and imports it:
//
//   X,<name of curve 1>,<name of curve 2>,...
//   <key>,<value>,<value>,...
//
// UTF-8 with a byte-order mark (spreadsheet programs then read the Chinese names), lines ended
// by CR LF, the header naming each column by its curve's variable name (quoted as RFC 4180
// when it holds a comma, a quote or a line break), then one row per X in ascending order.
// Curves that have no point at a row's X leave that cell empty; numbers are written in their
// shortest form that reads back to the same double, NaN as "nan", and a whole number that a
// double only approximates (CPlotGraph::SetExactWhole) in full.
//
// Reading accepts exactly that form (LF alone and a missing byte-order mark are fine) and
// refuses anything else with a message naming the line: a header that does not begin with
// "X", an empty or repeated curve name, a row with another number of cells than the header,
// a cell that is not a number, an X that is not finite or smaller than the one before.
// Reading is bounded: the file size, the number of curves and the number of points.
class CPlotCsv
{
    Q_DECLARE_TR_FUNCTIONS(CPlotCsv)

public:
    static constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
    static constexpr int kMaxCurves = 256;
    static constexpr qint64 kMaxPoints = 20000000;

    struct Column
    {
        QString name;
        const QCPGraphDataContainer *data = nullptr;
        // The exact whole numbers of some points, by key; null or empty when none.
        const QMap<double, CPlotExactWhole> *exact = nullptr;
    };

    // Writes the columns; points whose key is not finite have no row and are left out.
    static bool Write(QIODevice &out, const QList<Column> &columns, QString &error);

    static bool ReadFile(const QString &path, QList<CPlotData> &curves, QString &error);
    static bool Parse(const QByteArray &text, QList<CPlotData> &curves, QString &error);

private:
    static bool ParseText(const QByteArray &text, QList<CPlotData> &curves, QString &error);
};
