#pragma once

#include "triggerparam.h"
#include "triggerrows.h"

#include <cplotkit.h>

#include <QPoint>
#include <QSet>

class QCPAxis;

// The plot of a trigger capture window: one curve per condition variable, then one per
// recorded variable, each named after its variable and shown with the variable's
// description. A point's X is the index of its read round in the capture (0, 1, ...; one
// TriggerRow each), the same for every curve, so the points of one X were read together and
// the trigger line and the sample counts of the window are indexes of this axis.
//
// Memory: while a capture waits for its trigger the curves grow with every batch; a curve
// holding more than 1.1 x GlobalParams maxPoint x 10000 points drops its oldest points down to
// that limit (the indexes of the others stay).
//
// Axes: the X axis widens to the curves as they grow; the value axes fit the first batch of a
// capture and then only widen, unless GraphParam autoRange is off. GUI thread only.
class TrigPlotKit : public CPlotKit
{
    Q_OBJECT

public:
    explicit TrigPlotKit(QWidget *parent = nullptr);
    ~TrigPlotKit() override;

    // Appends the rows at the indexes from SampleCount() on, each value on the curve of its
    // variable (a curve without a value in a row has no point there): one addData per curve,
    // one queued replot. The capture's sample count afterwards.
    int AppendRows(const QList<TriggerRow> &rows);
    // The index after the newest point of any curve: the number of rows appended while
    // nothing was dropped; 0 without points.
    int SampleCount() const;
    // Empties the curves for a new capture; the next batch fits the value axes afresh.
    void StartCapture();
    // One curve per condition variable, then per recorded variable (a name only once).
    void RebuildGraphs(const TriggerParam &settings);

public slots:
    void contextMenuRequest(const QPoint &pos) override;

signals:
    // "Trigger设置" was chosen.
    void settingsRequested();

private:
    // The next index of a curve.
    static int NextIndex(const CPlotGraph *graph);
    void FitAxes(CPlotGraph *graph);
    void DropBeyondLimit(CPlotGraph *graph);

    bool m_freshFit = true;
    QSet<QCPAxis *> m_freshAxes; // fitted afresh in the current batch
};
