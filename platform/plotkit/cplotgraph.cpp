#include "cplotgraph.h"

#include "cplotkit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

} // namespace

CPlotGraph::CPlotGraph(CPlotKit *plot, const QString &varName, QCPAxis *keyAxis,
                       QCPAxis *valueAxis)
    : QCPGraph(keyAxis, valueAxis)
    , m_plot(plot)
    , m_varName(varName)
    , m_seenKey(kNone)
{
    setObjectName(varName);
}

CPlotGraph::~CPlotGraph()
{
    if (m_plot)
        m_plot->GraphDestroyed(this);
}

int CPlotGraph::PointCount() const
{
    return mDataContainer->size();
}

double CPlotGraph::FirstKey() const
{
    return mDataContainer->isEmpty() ? 0.0 : mDataContainer->constBegin()->key;
}

double CPlotGraph::LastKey() const
{
    return mDataContainer->isEmpty() ? 0.0 : (mDataContainer->constEnd() - 1)->key;
}

double CPlotGraph::LastValue() const
{
    return mDataContainer->isEmpty() ? 0.0 : (mDataContainer->constEnd() - 1)->value;
}

double CPlotGraph::KeyAt(int index) const
{
    if (index < 0 || index >= mDataContainer->size())
        return std::numeric_limits<double>::quiet_NaN();
    return mDataContainer->at(index)->key;
}

double CPlotGraph::ValueAt(int index) const
{
    if (index < 0 || index >= mDataContainer->size())
        return std::numeric_limits<double>::quiet_NaN();
    return mDataContainer->at(index)->value;
}

void CPlotGraph::AppendSorted(QVector<QCPGraphData> &points)
{
    if (points.isEmpty())
        return;
    const bool sorted = std::is_sorted(points.constBegin(), points.constEnd(),
                                       qcpLessThanSortKey<QCPGraphData>);
    // A batch that continues the curve is copied behind it; anything else is sorted and merged.
    mDataContainer->add(points, sorted);
}

void CPlotGraph::AppendPoints(const QVector<double> &keys, const QVector<double> &values)
{
    const int n = std::min(keys.size(), values.size());
    QVector<QCPGraphData> points(n);
    for (int i = 0; i < n; ++i) {
        points[i].key = keys.at(i);
        points[i].value = values.at(i);
    }
    AppendSorted(points);
}

void CPlotGraph::AppendSamples(const QVector<double> &values, double base, double step)
{
    const int n = values.size();
    QVector<QCPGraphData> points(n);
    for (int i = 0; i < n; ++i) {
        points[i].key = base + (i + 1) * step;
        points[i].value = values.at(i);
    }
    AppendSorted(points);
}

void CPlotGraph::DropOldest(int count)
{
    if (count <= 0)
        return;
    if (count >= mDataContainer->size()) {
        mDataContainer->clear();
        return;
    }
    // The container only moves its start mark; the memory is reused by later appends.
    mDataContainer->removeBefore(mDataContainer->at(count)->key);
}

void CPlotGraph::ClearPoints()
{
    mDataContainer->clear();
    pendingValues.clear();
    m_seenKey = kNone;
}

bool CPlotGraph::TakeNewValueRange(const QCPRange &keyRange, QCPRange &valueRange)
{
    if (mDataContainer->isEmpty())
        return false;
    const double lastKey = (mDataContainer->constEnd() - 1)->key;
    if (lastKey < m_seenKey)
        m_seenKey = kNone; // the points were replaced behind our back
    else if (lastKey == m_seenKey)
        return false;
    // Only points after the last one looked at, and only those in view.
    auto it = m_seenKey < keyRange.lower
                  ? std::lower_bound(mDataContainer->constBegin(), mDataContainer->constEnd(),
                                     QCPGraphData::fromSortKey(keyRange.lower),
                                     qcpLessThanSortKey<QCPGraphData>)
                  : std::upper_bound(mDataContainer->constBegin(), mDataContainer->constEnd(),
                                     QCPGraphData::fromSortKey(m_seenKey),
                                     qcpLessThanSortKey<QCPGraphData>);
    // Points beyond the right edge stay unseen until they come into view.
    m_seenKey = std::max(m_seenKey, std::min(lastKey, keyRange.upper));
    bool found = false;
    for (auto end = mDataContainer->constEnd(); it != end && it->key <= keyRange.upper; ++it) {
        const double value = it->value;
        if (!std::isfinite(value))
            continue;
        if (!found) {
            valueRange = QCPRange(value, value);
            found = true;
        } else {
            valueRange.expand(value);
        }
    }
    return found;
}

void CPlotGraph::ResetNewValueRange()
{
    m_seenKey = kNone;
}
