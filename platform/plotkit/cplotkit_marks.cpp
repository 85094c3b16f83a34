// CPlotKit: marker lines and labels, the measuring cursors with their tracers, and the values
// of the data table.
#include "cplotkit.h"

#include "dyntablewidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor kMarkerColor(0xd0, 0x20, 0x20);
const QColor kCursorColors[2] = {QColor(0x20, 0x60, 0xd0), QColor(0x10, 0x90, 0x40)};
const char *const kCursorNames[2] = {"A", "B"};
// How far to either side of a cursor, in pixels, a press still takes hold of it; CursorNear adds
// half a pixel.
constexpr int kCursorGrabPixels = 5;

// The value of the point nearest to key, as the tracers pick it; NaN for an empty curve.
double NearestValue(const QCPGraph *graph, double key)
{
    const auto data = graph->data();
    if (data->isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    // Finds the first point whose key is not below the wanted one. This needs the points in
    // ascending key order.
    auto it = std::lower_bound(data->constBegin(), data->constEnd(), QCPGraphData::fromSortKey(key),
                               qcpLessThanSortKey<QCPGraphData>);
    // The key lies beyond the last point, so that point is the nearest and there is no right
    // neighbour to compare.
    if (it == data->constEnd())
        return (it - 1)->value;
    // Steps back if the left neighbour is strictly nearer; a tie stays right. With points at 1 and
    // 2, key 1.4 takes the point at 1, and 1.5 takes the one at 2.
    if (it != data->constBegin() && key - (it - 1)->key < it->key - key)
        --it;
    return it->value;
}

// A straight item runs on without end through its two points, so equal keys with the values 0 and
// 1 give a vertical line over the full height, whatever the value range is. The plot owns the new
// item.
QCPItemStraightLine *VerticalLine(QCustomPlot *plot, QCPAxisRect *rect, double x, const QPen &pen)
{
    auto *line = new QCPItemStraightLine(plot);
    line->setClipAxisRect(rect);
    line->setPen(pen);
    line->setSelectable(false);
    for (QCPItemPosition *point : {line->point1, line->point2})
        point->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
    return line;
}

// Mixes two coordinate types: x is a key, so the label follows zooming and scrolling, while y is a
// ratio of the axis rect, where 0 holds it at the top edge.
QCPItemText *TopLabel(QCustomPlot *plot, QCPAxisRect *rect, double x, const QString &text,
                      const QColor &color, const QFont &font)
{
    auto *label = new QCPItemText(plot);
    label->setClipAxisRect(rect);
    label->setSelectable(false);
    label->position->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    label->position->setAxisRect(rect);
    label->position->setTypeX(QCPItemPosition::ptPlotCoords);
    label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    // The coordinates come after the types, since changing a type converts the stored coordinates
    // to keep the pixel position.
    label->position->setCoords(x, 0.0);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPadding(QMargins(3, 2, 3, 2));
    label->setFont(font);
    label->setColor(color);
    label->setText(text);
    return label;
}

} // namespace

// removeItem also deletes the item. The guarded pointers turn null when the plot has already
// deleted an item by another way, so such entries are passed over.
void CPlotKit::DeleteItems(QList<QPointer<QCPAbstractItem>> &items)
{
    for (const QPointer<QCPAbstractItem> &item : qAsConst(items))
        if (item)
            removeItem(item);
    items.clear();
}

void CPlotKit::ShowVerticalLine(double x)
{
    // An empty text marks the entry as a line; RebuildMarkers tells lines from labels by this
    // alone.
    m_markers.append({x, QString()});
    RebuildMarkers();
    QueueReplot();
}

void CPlotKit::ShowTextLabel(double x, const QString &text)
{
    // An empty label is stored as one space, otherwise it would be drawn as a line.
    m_markers.append({x, text.isEmpty() ? QStringLiteral(" ") : text});
    RebuildMarkers();
    QueueReplot();
}

// m_markers holds what to show, the items are just its drawing: one item per marker and axis rect,
// so 2 markers over 3 subplots make 6 items. A change to the markers or to m_subs needs a new
// call.
void CPlotKit::RebuildMarkers()
{
    DeleteItems(m_markerItems);
    for (const Marker &marker : qAsConst(m_markers)) {
        for (QCPAxisRect *rect : qAsConst(m_subs)) {
            QCPAbstractItem *item = nullptr;
            if (marker.text.isEmpty())
                item = VerticalLine(this, rect, marker.x, QPen(kMarkerColor, 1, Qt::DashLine));
            else
                item = TopLabel(this, rect, marker.x, marker.text, kMarkerColor, m_font);
            item->setLayer(m_markLayer);
            m_markerItems.append(item);
        }
    }
}

// Mode and keys are set first because RebuildCursors stops at once when the mode is off and reads
// the keys from the members. The keys may come in either order; A right of B gives a negative ΔX.
void CPlotKit::SetMeasureCursors(double keyA, double keyB)
{
    m_measureMode = true;
    // Moving a cursor then redraws the marks alone, not the curves.
    m_markLayer->setMode(QCPLayer::lmBuffered);
    m_cursorKey[0] = keyA;
    m_cursorKey[1] = keyB;
    RebuildCursors();
    UpdateTableData();
    emit measureChanged();
    QueueReplot();
}

// Leaves keyA and keyB untouched when it returns false.
bool CPlotKit::GetMeasureCursors(double &keyA, double &keyB) const
{
    if (!m_measureMode)
        return false;
    keyA = m_cursorKey[0];
    keyB = m_cursorKey[1];
    return true;
}

void CPlotKit::ToggleMeasureMode()
{
    if (m_measureMode) {
        ClearTracers();
        return;
    }
    const QCPRange keys = GetKeyRange();
    // Puts the cursors at one and two thirds of the visible range: for keys 0 to 90, A goes to 30
    // and B to 60.
    SetMeasureCursors(keys.lower + keys.size() / 3, keys.lower + keys.size() * 2 / 3);
}

// m_cursorItems lists all cursor items and is the list that deletes them. The lists per cursor
// point to the same items, so they are merely emptied.
void CPlotKit::DeleteCursorItems()
{
    DeleteItems(m_cursorItems);
    for (int c = 0; c < 2; ++c) {
        m_cursorLines[c].clear();
        m_cursorLabels[c].clear();
        m_tracers[c].clear();
        m_tracerTexts[c].clear();
    }
}

// Leaves measure mode. The items and the layer are reset in any case, but the table, the signal
// and the replot follow only if the mode was on.
void CPlotKit::ClearTracers()
{
    const bool was = m_measureMode;
    m_measureMode = false;
    m_markLayer->setMode(QCPLayer::lmLogical);
    // Ends a drag still under way, so further mouse moves no longer go to a cursor.
    m_dragCursor = -1;
    DeleteCursorItems();
    if (!was)
        return;
    if (m_table)
        m_table->SetMeasuring(false);
    emit measureChanged();
    QueueReplot();
}

// Builds the cursor items anew from m_cursorKey, or just removes them when the mode is off. It
// must run again when the subplots or the visible curves change, because the items are tied to
// both.
void CPlotKit::RebuildCursors()
{
    DeleteCursorItems();
    if (!m_measureMode)
        return;
    // Every item made below goes through here. One left out would be missed by the redraw of the
    // marks layer and by DeleteCursorItems.
    auto keep = [this](QCPAbstractItem *item) {
        item->setLayer(m_markLayer);
        m_cursorItems.append(item);
    };
    for (int c = 0; c < 2; ++c) {
        const double key = m_cursorKey[c];
        for (QCPAxisRect *rect : qAsConst(m_subs)) {
            auto *line = VerticalLine(this, rect, key, QPen(kCursorColors[c], 1, Qt::DashDotLine));
            keep(line);
            m_cursorLines[c].append(line);
            auto *label = TopLabel(this, rect, key, QLatin1String(kCursorNames[c]), kCursorColors[c], m_font);
            keep(label);
            m_cursorLabels[c].append(label);
        }
        for (CPlotGraph *graph : Graphs()) {
            // Hidden curves get no tracer, which is why the menu entry that shows or hides curves
            // calls this method again.
            if (!graph->visible() || !graph->keyAxis())
                continue;
            auto *tracer = new QCPItemTracer(this);
            tracer->setClipAxisRect(graph->keyAxis()->axisRect());
            tracer->setSelectable(false);
            tracer->setGraph(graph);
            tracer->setGraphKey(key);
            // The tracer sits on a real point instead of between two, so its text agrees with the
            // table's value from NearestValue.
            tracer->setInterpolating(false);
            tracer->setStyle(QCPItemTracer::tsCircle);
            tracer->setSize(7);
            tracer->setPen(QPen(graph->pen().color(), 1.5));
            tracer->setBrush(Qt::white);
            keep(tracer);
            auto *text = new QCPItemText(this);
            text->setClipAxisRect(graph->keyAxis()->axisRect());
            text->setSelectable(false);
            // Hung on the tracer, the text moves along with it; the offset is in pixels, 6 to the
            // right and 2 up.
            text->position->setParentAnchor(tracer->position);
            text->position->setCoords(6, -2);
            text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
            text->setFont(m_font);
            text->setColor(graph->pen().color());
            keep(text);
            // Both lists grow together, so index i means the same curve in each; UpdateCursorTexts
            // pairs them by it.
            m_tracers[c].append(tracer);
            m_tracerTexts[c].append(text);
        }
    }
    // m_subs must hold at least one axis rect here. The box with the difference is shown in the
    // first one alone.
    QCPAxisRect *first = m_subs.first();
    auto *delta = new QCPItemText(this);
    delta->setClipAxisRect(first);
    delta->setSelectable(false);
    delta->position->setAxisRect(first);
    delta->position->setType(QCPItemPosition::ptAxisRectRatio);
    // Ratios of the axis rect: in one of 400 by 300 pixels the box starts 4 from the left and 24
    // from the top, which leaves the top edge to the A and B labels.
    delta->position->setCoords(0.01, 0.08);
    delta->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    delta->setPadding(QMargins(4, 2, 4, 2));
    delta->setBrush(QColor(255, 255, 255, 220));
    delta->setPen(QPen(QColor(0xb0, 0xb0, 0xb0)));
    delta->setFont(m_font);
    keep(delta);
    m_deltaText = delta;
    UpdateCursorTexts();
}

void CPlotKit::UpdateCursorTexts()
{
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < m_tracers[c].size(); ++i) {
            QCPItemTracer *tracer = m_tracers[c].at(i);
            QCPItemText *text = m_tracerTexts[c].value(i);
            if (!tracer || !text || !tracer->graph())
                continue;
            // setGraphKey just stores the key. Without this update the position would still hold
            // the value from before the move.
            tracer->updatePosition();
            const QString value = tracer->graph()->data()->isEmpty()
                                      ? QString()
                                      : DynTableWidget::FormatValue(tracer->position->value());
            if (text->text() != value)
                text->setText(value);
        }
    }
    if (!m_deltaText)
        return;
    // Signed, B minus A, while the frequency uses the absolute distance. With time keys, A at 0.7
    // and B at 0.2 give ΔX = -0.5 s and 1/ΔX = 2 Hz. Equal keys drop the frequency, which would
    // divide by zero.
    const double dx = m_cursorKey[1] - m_cursorKey[0];
    QString text;
    if (m_graphParam.xTag == XTagTime) {
        text = tr("ΔX = %1 s").arg(DynTableWidget::FormatValue(dx));
        if (dx != 0)
            text += tr("    1/ΔX = %1 Hz").arg(DynTableWidget::FormatValue(1.0 / std::fabs(dx)));
    } else {
        text = tr("ΔX = %1 点").arg(DynTableWidget::FormatValue(dx));
        // Here the keys count points, and step turns them into seconds: 50 points at a step of
        // 0.01 are 0.5 s, or 2 Hz. Without a positive step just the points are shown.
        const double step = GetRealDuration();
        if (step > 0) {
            text += tr("  (%1 s)").arg(DynTableWidget::FormatValue(dx * step));
            if (dx != 0)
                text += tr("    1/ΔX = %1 Hz").arg(DynTableWidget::FormatValue(1.0 / std::fabs(dx * step)));
        }
    }
    if (m_deltaText->text() != text)
        m_deltaText->setText(text);
}

// Shifts the existing items instead of rebuilding them, which keeps a drag quick. An index other
// than 0 or 1, or a call outside measure mode, does nothing.
void CPlotKit::MoveCursor(int which, double key)
{
    if (which < 0 || which > 1 || !m_measureMode)
        return;
    m_cursorKey[which] = key;
    for (const auto &line : qAsConst(m_cursorLines[which])) {
        if (line) {
            line->point1->setCoords(key, 0);
            line->point2->setCoords(key, 1);
        }
    }
    for (const auto &label : qAsConst(m_cursorLabels[which]))
        if (label)
            label->position->setCoords(key, 0.0);
    for (const auto &tracer : qAsConst(m_tracers[which]))
        if (tracer)
            tracer->setGraphKey(key);
    // Must follow the loop over the tracers, since the texts are read from their new keys.
    UpdateCursorTexts();
    RefreshTableValues();
    emit measureChanged();
    ReplotCursors();
}

// Returns 0 for A, 1 for B, or -1 if no cursor is in reach or pos lies outside the axis rect, such
// as on the axis labels.
int CPlotKit::CursorNear(const QPoint &pos) const
{
    if (!m_measureMode)
        return -1;
    const int index = GetSubIndexForPos(pos);
    QCPAxisRect *rect = m_subs.at(index);
    if (!rect->rect().contains(pos))
        return -1;
    int best = -1;
    double bestDistance = kCursorGrabPixels + 0.5;
    for (int c = 0; c < 2; ++c) {
        const double distance = std::fabs(rect->axis(QCPAxis::atBottom)->coordToPixel(m_cursorKey[c]) - pos.x());
        // Strictly less, so the nearer cursor wins and A wins a tie. With A 3 pixels away and B 2,
        // B is taken.
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

// Only the marks layer is drawn again while a cursor moves; the curves stay as drawn.
void CPlotKit::ReplotCursors()
{
    // Drawing a hidden plot would be wasted, so the need is just noted in the flag.
    if (!isVisible()) {
        m_replotWhenShown = true;
        return;
    }
    // Works on this layer alone because SetMeasureCursors gave it a paint buffer of its own.
    m_markLayer->replot();
}

// Fills the existing rows by curve name and adds or removes none. NaN stands for a missing value:
// no such curve, an empty curve, or no measuring.
void CPlotKit::RefreshTableValues()
{
    if (!m_table)
        return;
    // Counts anew from every refresh, including those that a moving cursor causes.
    m_sinceTableRefresh.restart();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVector<DynTableWidget::Row> &rows = m_table->GetRows();
    for (int i = 0; i < rows.size(); ++i) {
        const CPlotGraph *graph = FindGraph(rows.at(i).name);
        if (!graph) {
            m_table->SetValues(i, nan, nan, nan);
            continue;
        }
        const double last = graph->PointCount() > 0 ? graph->LastValue() : nan;
        const double atA = m_measureMode ? NearestValue(graph, m_cursorKey[0]) : nan;
        const double atB = m_measureMode ? NearestValue(graph, m_cursorKey[1]) : nan;
        m_table->SetValues(i, last, atA, atB);
    }
}
