// CPlotKit: sub-plots (axis rectangles), their layout and the value axis sides.
#include "cplotkit.h"

#include "cplotlegenditem.h"

#include <QSet>

namespace {

const QColor kGridColor(0xdd, 0xdd, 0xdd);

} // namespace

void CPlotKit::SetupSub(QCPAxisRect *rect, QCPLegend *subLegend)
{
    for (QCPAxis *axis : rect->axes()) {
        axis->setTickLabelFont(m_font);
        axis->setLabelFont(m_font);
        axis->grid()->setPen(QPen(kGridColor, 0, Qt::DotLine));
    }
    rect->axis(QCPAxis::atTop)->setVisible(false);
    QCPAxis *right = rect->axis(QCPAxis::atRight);
    right->setVisible(false);
    right->setTickLabels(true);
    right->grid()->setVisible(false);

    QCPAxis *bottom = rect->axis(QCPAxis::atBottom);
    const QList<QCPAxis *> valueAxes{rect->axis(QCPAxis::atLeft), right};
    rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    rect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    rect->setRangeDragAxes({bottom}, valueAxes);
    rect->setRangeZoomAxes({bottom}, valueAxes);
    // Drags, zooms and setRange calls that change this X axis end in rangeChanged, and
    // SyncKeyRange then gives the other sub-plots the same key range.
    connect(bottom, QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged), this,
            [this, bottom](const QCPRange &range) { SyncKeyRange(bottom, range); });

    subLegend->setFont(m_font);
    subLegend->setBrush(QColor(255, 255, 255, 210));
    subLegend->setBorderPen(QPen(QColor(0xb0, 0xb0, 0xb0)));
    subLegend->setSelectableParts(QCPLegend::spItems);
    subLegend->setSelectedFont(m_font);
    subLegend->setVisible(m_legendVisible);
}

// Appends the rectangle and its legend at the same index of m_subs and m_legends, which
// MoveGraphTo relies on. A first sub-plot must exist, as ranges come from it. The caller still has
// to run ApplyLayout.
QCPAxisRect *CPlotKit::CreateSub()
{
    auto *rect = new QCPAxisRect(this, true);
    // The layout owns the rectangle from here; it is placed properly by ApplyLayout.
    plotLayout()->addElement(plotLayout()->rowCount(), 0, rect);
    auto *subLegend = new QCPLegend;
    rect->insetLayout()->addElement(subLegend, Qt::AlignRight | Qt::AlignTop);
    // The layer is looked up by name in the parent plot, which the legend only has once it is in
    // the layout.
    subLegend->setLayer(QStringLiteral("legend"));
    SetupSub(rect, subLegend);
    // Limits with min below max, such as 0 and 10, apply to both value axes; equal or reversed
    // ones give way to the first sub-plot's left range.
    for (QCPAxis *axis : {rect->axis(QCPAxis::atLeft), rect->axis(QCPAxis::atRight)})
        axis->setRange(m_graphParam.min < m_graphParam.max ? QCPRange(m_graphParam.min, m_graphParam.max)
                                                           : m_subs.first()->axis(QCPAxis::atLeft)->range());
    rect->axis(QCPAxis::atBottom)->setRange(m_subs.first()->axis(QCPAxis::atBottom)->range());
    m_subs.append(rect);
    m_legends.append(subLegend);
    return rect;
}

// Removes the last sub-plot, which holds no curve by now.
void CPlotKit::RemoveLastSub()
{
    if (m_subs.size() <= 1)
        return;
    // Removing the rectangle deletes its inset legend too, so both lists drop their pointers
    // first.
    QCPAxisRect *rect = m_subs.takeLast();
    m_legends.removeLast();
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, nullptr);
    plotLayout()->remove(rect);
}

void CPlotKit::ApplyLayout()
{
    const int cols = m_graphParam.subMode ? qBound(1, m_graphParam.subCols, kMaxSubCols) : 1;
    for (QCPAxisRect *rect : qAsConst(m_subs)) {
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, nullptr);
        // take releases the rectangle without deleting it, so simplify can collapse the emptied
        // grid before it is filled again.
        plotLayout()->take(rect);
    }
    qDeleteAll(m_marginGroups);
    m_marginGroups.clear();
    plotLayout()->simplify();
    for (int c = 0; c < cols; ++c)
        m_marginGroups.append(new QCPMarginGroup(this));
    // Fills row by row: with five sub-plots in two columns, index 3 lands in row 1, column 1. A
    // shared margin group lines up the left and right edges within a column. The label test below,
    // i + 2 >= 5, then picks indexes 3 and 4, the last of each column.
    for (int i = 0; i < m_subs.size(); ++i) {
        plotLayout()->addElement(i / cols, i % cols, m_subs.at(i));
        m_subs.at(i)->setMarginGroup(QCP::msLeft | QCP::msRight, m_marginGroups.at(i % cols));
    }
    // Only the lowest row of each column labels its X axis.
    for (int i = 0; i < m_subs.size(); ++i)
        m_subs.at(i)->axis(QCPAxis::atBottom)->setTickLabels(i + cols >= m_subs.size());
    QueueReplot();
}

// After curves moved between sub-plots or sub-plots came and went: the layout, the axes in
// use, and the marks of every sub-plot.
void CPlotKit::SubsChanged()
{
    ApplyLayout();
    UpdateRightAxisVisible();
    RebuildMarkers();
    RebuildCursors();
    QueueReplot();
}

QCPAxisRect *CPlotKit::GetSubRect(int index) const
{
    return m_subs.value(index, nullptr);
}

// At kMaxSubs nothing is added and the last index comes back, so the result does not tell whether
// a sub-plot was made.
int CPlotKit::AddSub()
{
    if (m_subs.size() >= kMaxSubs)
        return m_subs.size() - 1;
    CreateSub();
    ApplyLayout();
    return m_subs.size() - 1;
}

int CPlotKit::GetSubIndexForGraph(const QCPAbstractPlottable *graph) const
{
    if (!graph || !graph->keyAxis())
        return -1;
    return m_subs.indexOf(graph->keyAxis()->axisRect());
}

int CPlotKit::GetSubIndexForPos(const QPoint &pos) const
{
    // outerRect includes the margins, so a point on the axis labels counts too. A point in no
    // sub-plot gives 0, not an error value.
    for (int i = 0; i < m_subs.size(); ++i)
        if (m_subs.at(i)->outerRect().contains(pos))
            return i;
    return 0;
}

int CPlotKit::GetYAxisSide(const QCPAbstractPlottable *graph) const
{
    return graph && graph->valueAxis() && graph->valueAxis()->axisType() == QCPAxis::atRight ? 1 : 0;
}

QCPLegend *CPlotKit::LegendOf(const QCPAbstractPlottable *graph) const
{
    for (QCPLegend *candidate : m_legends)
        if (candidate->itemWithPlottable(graph))
            return candidate;
    return nullptr;
}

// The index must be valid. Callers refresh the visible axes and the marks themselves, once their
// moves are done.
void CPlotKit::MoveGraphTo(QCPGraph *graph, int index, int side)
{
    QCPAxisRect *rect = m_subs.at(index);
    QCPLegend *from = LegendOf(graph);
    QCPLegend *to = m_legends.at(index);
    graph->setKeyAxis(rect->axis(QCPAxis::atBottom));
    graph->setValueAxis(rect->axis(side == 1 ? QCPAxis::atRight : QCPAxis::atLeft));
    // from is null when no legend lists the curve; it then gets an entry even if its sub-plot
    // stays the same.
    if (from != to) {
        if (from)
            graph->removeFromLegend(from);
        CPlotLegendItem::AddTo(to, graph);
    }
}

void CPlotKit::MoveToSub(QCPGraph *graph, int index)
{
    if (!graph || GetSubIndexForGraph(graph) < 0)
        return;
    index = qBound(0, index, kMaxSubs - 1);
    while (m_subs.size() <= index)
        CreateSub();
    MoveGraphTo(graph, index, GetYAxisSide(graph));
    SubsChanged();
}

void CPlotKit::CopyValueRanges(int from, int to)
{
    for (QCPAxis::AxisType type : {QCPAxis::atLeft, QCPAxis::atRight})
        m_subs.at(to)->axis(type)->setRange(m_subs.at(from)->axis(type)->range());
}

void CPlotKit::CompactSubs()
{
    QList<QCPGraph *> graphs;
    for (int i = 0; i < graphCount(); ++i)
        graphs.append(graph(i));
    QList<int> occupied;
    for (QCPGraph *curve : qAsConst(graphs)) {
        const int index = GetSubIndexForGraph(curve);
        if (index >= 0 && !occupied.contains(index))
            occupied.append(index);
    }
    // Ascending order keeps from at or above to, so a target has been emptied already or never
    // held a curve. With curves in 0, 2 and 3, sub-plot 2 moves to 1 and 3 to 2, leaving three.
    std::sort(occupied.begin(), occupied.end());
    for (int to = 0; to < occupied.size(); ++to) {
        const int from = occupied.at(to);
        if (from == to)
            continue;
        CopyValueRanges(from, to);
        for (QCPGraph *curve : qAsConst(graphs))
            if (GetSubIndexForGraph(curve) == from)
                MoveGraphTo(curve, to, GetYAxisSide(curve));
    }
    while (m_subs.size() > qMax(1, int(occupied.size())))
        RemoveLastSub();
    SubsChanged();
}

// Trims from the end only: with five sub-plots and curves in 0 and 2, it removes 4 and 3 but keeps
// the empty 1, which CompactSubs would close up.
void CPlotKit::RemoveEmptySub()
{
    QSet<int> occupied;
    for (int i = 0; i < graphCount(); ++i)
        occupied.insert(GetSubIndexForGraph(graph(i)));
    const int before = m_subs.size();
    while (m_subs.size() > 1 && !occupied.contains(m_subs.size() - 1))
        RemoveLastSub();
    if (m_subs.size() == before)
        return;
    SubsChanged();
}

void CPlotKit::SwitchSubMode()
{
    QList<QCPGraph *> graphs;
    for (int i = 0; i < graphCount(); ++i)
        graphs.append(graph(i));
    // Missing sub-plots are made before the moves and surplus ones removed after, since
    // MoveGraphTo needs its target and RemoveLastSub an empty sub-plot. Curves past the limit
    // share the last: with wanted at 4, curves 3, 4 and 5 all go to index 3.
    const int wanted = m_graphParam.subMode ? qBound(1, int(graphs.size()), int(kMaxSubs)) : 1;
    while (m_subs.size() < wanted)
        CreateSub();
    for (int i = 0; i < graphs.size(); ++i)
        MoveGraphTo(graphs.at(i), qMin(i, wanted - 1), GetYAxisSide(graphs.at(i)));
    while (m_subs.size() > wanted)
        RemoveLastSub();
    if (m_graphParam.autoRange)
        for (int i = 0; i < m_subs.size(); ++i)
            FitSubValueAxes(i);
    SubsChanged();
}

void CPlotKit::ClearLayout()
{
    for (int i = 0; i < graphCount(); ++i)
        MoveGraphTo(graph(i), 0, GetYAxisSide(graph(i)));
    while (m_subs.size() > 1)
        RemoveLastSub();
    SubsChanged();
}

// Sets the given side rather than flipping it: 1 is right, anything else left.
void CPlotKit::ToggleYAxis(QCPGraph *graph, int side)
{
    const int index = GetSubIndexForGraph(graph);
    if (index < 0)
        return;
    side = side == 1 ? 1 : 0;
    if (GetYAxisSide(graph) == side)
        return;
    QCPAxis *target = m_subs.at(index)->axis(side == 1 ? QCPAxis::atRight : QCPAxis::atLeft);
    // Read before the move, after which the target would list this curve.
    const bool targetEmpty = target->graphs().isEmpty();
    MoveGraphTo(graph, index, side);
    // An axis that had no curve takes the range of the one moved onto it.
    if (targetEmpty && !graph->data()->isEmpty()) {
        bool found = false;
        // Only points within the visible key range count; when none lies there, the target keeps
        // its range.
        const QCPRange values = graph->getValueRange(found, QCP::sdBoth, graph->keyAxis()->range());
        if (found)
            target->setRange(Padded(values));
    }
    UpdateRightAxisVisible();
    RebuildCursors();
    QueueReplot();
}

void CPlotKit::UpdateRightAxisVisible()
{
    for (QCPAxisRect *rect : qAsConst(m_subs))
        UpdateRightAxisVisible(rect);
}

void CPlotKit::UpdateRightAxisVisible(QCPAxisRect *rect)
{
    // A sub-plot whose curves are all on the right shows only the right axis and its grid.
    QCPAxis *left = rect->axis(QCPAxis::atLeft);
    QCPAxis *right = rect->axis(QCPAxis::atRight);
    const bool rightUsed = !right->graphs().isEmpty();
    // Without curves the left axis still shows. The right grid appears only while the left is
    // hidden, so the two never overlay.
    const bool leftShown = !rightUsed || !left->graphs().isEmpty();
    right->setVisible(rightUsed);
    left->setVisible(leftShown);
    left->grid()->setVisible(leftShown);
    right->grid()->setVisible(rightUsed && !leftShown);
}

void CPlotKit::ClearLegends()
{
    for (QCPLegend *subLegend : qAsConst(m_legends))
        subLegend->clearItems();
    UpdateLegends();
    QueueReplot();
}

void CPlotKit::SetKeyRange(double lower, double upper)
{
    m_subs.first()->axis(QCPAxis::atBottom)->setRange(lower, upper);
    // setRange signals only a changed range, so this call brings the other sub-plots in line even
    // when the first already had it.
    SyncKeyRange(m_subs.first()->axis(QCPAxis::atBottom), QCPRange(lower, upper));
}

QCPRange CPlotKit::GetKeyRange() const
{
    return m_subs.first()->axis(QCPAxis::atBottom)->range();
}

void CPlotKit::SyncKeyRange(QCPAxis *source, const QCPRange &range)
{
    if (m_syncingKeys)
        return;
    // Each setRange below emits rangeChanged and re-enters this method; the flag makes those
    // nested calls return at once.
    m_syncingKeys = true;
    for (QCPAxisRect *rect : qAsConst(m_subs)) {
        QCPAxis *bottom = rect->axis(QCPAxis::atBottom);
        if (bottom != source && bottom->range() != range)
            bottom->setRange(range);
    }
    m_syncingKeys = false;
}
