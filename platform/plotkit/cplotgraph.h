#pragma once

#include "cplotminmaxindex.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QVector>

#include <cplotqcp.h>

class CPlotKit;

// A whole number that its point's double value only approximates (a 64-bit integer beyond
// 2^53): its 64 bits, read as signed or as unsigned.
struct CPlotExactWhole
{
    quint64 bits = 0;
    bool isSigned = false;
};

// One curve of a CPlotKit: a QCustomPlot graph keyed by the variable name it was added under
// (what CPlotKit::FindGraph matches). Its display name (the legend text) comes from the
// dynamic property "baseDesc", or is the variable name when that is empty.
//
// The points stay sorted by key, which the drawing and every lookup here rely on. Appending
// keys that continue the curve costs only the new points; keys that fall inside the curve are
// merged in place. An empty curve reports 0 as its first and last key and its last value, so
// a first sample appended "one step after the last key" lands at one step.
//
// A block index of the values (CPlotMinMaxIndex) follows the points through these functions,
// for the column bars and the value fits. A change made straight on data() that alters the
// count or the end keys is noticed and the index is built again; one that only rewrites values
// in place is not, so such a change calls ClearPoints first.
//
// Drawing: where the curve has two or more points per pixel column in view, it is drawn the
// way a scope draws a dense trace: one pass over the points in view, each pixel column one
// vertical bar from its lowest to its highest value joined to the column before, without
// antialiasing, no copy of the points. Where the plot paints into its own image buffers, the bars
// are written straight into the buffer's rows, with the same pixels the painter would fill.
// Sparser curves (and step styles, fills, vector output)
// are drawn by QCustomPlot point by point, antialiased; a thin solid line goes to the painter
// as one polyline per run between gaps rather than segment by segment.
//
// GUI thread only, like the plot.
class CPlotGraph : public QCPGraph
{
    Q_OBJECT

public:
    CPlotGraph(CPlotKit *plot, const QString &varName, QCPAxis *keyAxis, QCPAxis *valueAxis);
    ~CPlotGraph() override;

    QString VarName() const { return m_varName; }
    int PointCount() const;
    double FirstKey() const;
    double LastKey() const;
    double LastValue() const;
    // The point at an index from 0 (the oldest held) to PointCount() - 1; NaN outside.
    double KeyAt(int index) const;
    double ValueAt(int index) const;

    // Appends points; the two vectors are paired up to the shorter one's length.
    void AppendPoints(const QVector<double> &keys, const QVector<double> &values);
    // Replaces every point (and empties pendingValues), reusing the memory of the points held
    // when their count stays the same; the two vectors are paired up to the shorter one's length.
    // Otherwise the points are built in storage when it has room for them (memory the caller
    // made ready, touched on another thread say), else in new memory.
    void SetPoints(const QVector<double> &keys, const QVector<double> &values,
                   QVector<QCPGraphData> storage = QVector<QCPGraphData>());
    // Exchanges the curve's points and their index with the ones given, without copying: the
    // curve takes points (which must be sorted by key) and index (kept when it was built for
    // these points, else built again on first use), and the caller gets back the former ones,
    // whose memory can take the next points. pendingValues is emptied. Points and index are
    // plain values, so a worker thread can make them while the curve is drawn.
    void SwapPoints(QVector<QCPGraphData> &points, CPlotMinMaxIndex &index);
    // Appends values at the keys base + 1 x step, base + 2 x step, ...
    void AppendSamples(const QVector<double> &values, double base, double step);
    // Drops the oldest count points (all of them when count >= PointCount()). Points that
    // share the key of the first point kept stay too.
    void DropOldest(int count);
    // Empties the points and pendingValues.
    void ClearPoints();

    // The exact whole number of the point at that key, for the points whose value a double
    // does not hold exactly; only such points are noted, so a curve of smaller numbers keeps
    // none. The notes follow the points: dropped, cleared and replaced with them.
    void SetExactWhole(double key, const CPlotExactWhole &whole);
    bool ExactWholeAt(double key, CPlotExactWhole &whole) const;
    const QMap<double, CPlotExactWhole> &ExactWholes() const { return m_exact; }

    // The range of the finite values of the points appended since the last call, limited to
    // the key range given; false when there are none. Only the new points are looked at.
    bool TakeNewValueRange(const QCPRange &keyRange, QCPRange &valueRange);
    // The range of the finite values of the points in the key range given (ends included);
    // false when there are none. Costs the blocks of the range, not every point.
    bool FindValueRange(const QCPRange &keyRange, QCPRange &valueRange);
    // Forgets what TakeNewValueRange has seen, so the next call looks at every point.
    void ResetNewValueRange();
    // Counts the points up to this key as seen (after a full fit).
    void MarkValuesSeen(double key) { m_seenKey = key; }

    // QCPGraph's value range; over every point and both signs, from the block index.
    QCPRange getValueRange(bool &foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange &inKeyRange = QCPRange()) const override;

    // The point style chosen for the curve (GraphParam scatterStyle); the plot draws it where
    // the points lie far enough apart.
    int ScatterCode() const { return m_scatterCode; }
    void SetScatterCode(int code) { m_scatterCode = code; }

    // Computes the columns of a dense curve for the next draw, after the plot's layout is done
    // and before its layers are drawn; true when the curve is dense in view. It reads the axes
    // and changes nothing but this curve's own column and index caches, so the plot runs it
    // for several curves at once on worker threads while the GUI thread waits. The next draw
    // uses the result once, if the view, the points' count and end keys and the pen are still
    // what they were, and otherwise computes anew.
    bool PrepareDense();
    // Whether the curve holds points enough to be drawn dense at any scale (four at least).
    bool MightBeDense() const { return dataCount() >= kLeastDensePoints; }

    // Draws every frame the plain way: QCustomPlot's own buffers, the axes' own mapping, one
    // painter rectangle per column. The picture is the same, only slower; tests compare them.
    static void SetPlainDrawing(bool plain);
    static bool PlainDrawing();

    // Values held back by a sample filter until the reference curve catches up; the curve
    // window fills and empties it.
    QVector<double> pendingValues;

protected:
    void draw(QCPPainter *painter) override;
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override;

private:
    friend class CPlotKit;

    // The columns of a dense curve for one frame, and what they were computed for.
    struct DenseFrame
    {
        QCPRange keyRange;
        QCPRange valueRange;
        QRect area;
        int count = 0;
        double firstKey = 0;
        double lastKey = 0;
        QPen pen;
        bool plain = false;
        bool SameAs(const DenseFrame &other) const;
    };
    struct DenseColumns
    {
        DenseFrame frame;
        QVector<QRect> bars;    // one per pixel column, filled in one go
        QVector<QLineF> joins;  // lines across columns without points
        bool dense = false;     // false: drawn point by point
        bool ready = false;     // computed ahead for the next draw
    };

    bool DrawDense(QCPPainter *painter);
    bool CanDrawDense() const;
    DenseFrame CurrentFrame() const;
    bool ComputeDense(DenseColumns &out);
    // Dense: at least two points per pixel of the span they cover, plus two; so never fewer
    // than kLeastDensePoints.
    bool IsDense(QCPGraphDataContainer::const_iterator begin,
                 QCPGraphDataContainer::const_iterator end) const;
    static constexpr int kLeastDensePoints = 4;
    void AppendSorted(QVector<QCPGraphData> &points);
    const CPlotMinMaxIndex *Index() const;
    const QCPGraphData *Points() const;
    bool FiniteRange(QCPGraphDataContainer::const_iterator begin, QCPGraphDataContainer::const_iterator end,
                     QCPRange &valueRange);
    bool FillBars(QCPPainter *painter, const QColor &color) const;

    QPointer<CPlotKit> m_plot;
    QCPGraphDataContainer *m_store = nullptr; // the points' own container, as made with the curve
    QString m_varName;
    double m_seenKey;
    int m_scatterCode = 0;
    DenseColumns m_columns; // reused from frame to frame
    mutable CPlotMinMaxIndex m_index; // built again on use when the points changed behind it
    // See SetExactWhole.
    QMap<double, CPlotExactWhole> m_exact;
};
