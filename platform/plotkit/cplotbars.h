#pragma once

#include <QVector>

#include <cplotqcp.h>

// A bar plottable that stays quick with more bars than pixel columns: where the bars in view
// are narrower than a pixel and at least two share a pixel column, each column is drawn as one
// rectangle from the base line to the farthest of its bars, in the colour of the bars' outline
// (of their fill when they have none), without antialiasing, as a dense set of outlined bars
// looks; otherwise QCustomPlot draws bar by bar. Many bars in view have their columns' extremes
// found side by side on the plots' workers (RunPlotWork). Stacked bars and bars on logarithmic, reversed
// or vertical key axes are always drawn bar by bar. GUI thread only, like the plot.
class CPlotBars : public QCPBars
{
    Q_OBJECT

public:
    CPlotBars(QCPAxis *keyAxis, QCPAxis *valueAxis);

    // Replaces the bars by keys and values paired up to the shorter one's length, reusing the
    // memory of the bars held when their count stays the same, else building them in storage
    // when it has room for them (memory the caller made ready), else in new memory. The keys
    // must be sorted.
    void SetSortedData(const QVector<double> &keys, const QVector<double> &values,
                       QVector<QCPBarsData> storage = QVector<QCPBarsData>());

protected:
    void draw(QCPPainter *painter) override;

private:
    bool DrawDense(QCPPainter *painter);

    // One pixel column of dense bars: the bars from, to (counted from the first in view), its
    // pixel and the lowest and highest of their values.
    struct Span
    {
        int from;
        int to;
        double pixel;
        double low;
        double high;
    };

    QVector<Span> m_spans;    // reused from frame to frame
    QVector<QRect> m_columns; // reused from frame to frame
};
