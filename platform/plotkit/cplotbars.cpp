#include "cplotbars.h"

#include "cplotmemory.h"
#include "cplotparallel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Columns per task of the workers, and the bars in view from which the columns' extremes are looked
// for side by side: below it the hand-over costs more than it saves.
const int kColumnChunk = 64;
const int kParallelBars = 1 << 16;

} // namespace

CPlotBars::CPlotBars(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPBars(keyAxis, valueAxis)
{
}

void CPlotBars::SetSortedData(const QVector<double> &keys, const QVector<double> &values,
                              QVector<QCPBarsData> storage)
{
    const int n = std::min(keys.size(), values.size());
    if (mDataContainer->size() == n) {
        auto it = mDataContainer->begin();
        for (int i = 0; i < n; ++i, ++it) {
            it->key = keys.at(i);
            it->value = values.at(i);
        }
        return;
    }
    QVector<QCPBarsData> bars;
    if (storage.capacity() >= n && storage.isDetached())
        bars.swap(storage);
    ResizeLarge(bars, n);
    for (int i = 0; i < n; ++i) {
        bars[i].key = keys.at(i);
        bars[i].value = values.at(i);
    }
    mDataContainer->set(bars, true);
}

void CPlotBars::draw(QCPPainter *painter)
{
    if (!DrawDense(painter))
        QCPBars::draw(painter);
}

bool CPlotBars::DrawDense(QCPPainter *painter)
{
    QCPAxis *keyAxis = mKeyAxis.data();
    QCPAxis *valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || !keyAxis->axisRect() || mBarBelow || mBarAbove
        || keyAxis->scaleType() != QCPAxis::stLinear || keyAxis->orientation() != Qt::Horizontal
        || keyAxis->rangeReversed() || valueAxis->orientation() != Qt::Vertical
        || painter->modes().testFlag(QCPPainter::pmVectorized) || mDataContainer->isEmpty())
        return false;
    const QCPRange keys = keyAxis->range();
    const QRect area = keyAxis->axisRect()->rect();
    if (!(keys.size() > 0) || area.width() <= 0)
        return false;
    const double pixelsPerKey = area.width() / keys.size();
    double barPixels = mWidth; // wtAbsolute
    if (mWidthType == wtPlotCoords)
        barPixels = mWidth * pixelsPerKey;
    else if (mWidthType == wtAxisRectRatio)
        barPixels = mWidth * area.width();
    const auto begin = mDataContainer->findBegin(keys.lower, false);
    const auto end = mDataContainer->findEnd(keys.upper, false);
    const int count = int(end - begin);
    if (!(barPixels < 1.0) || count < 2 * area.width())
        return false;

    const QPen pen = selected() && mSelectionDecorator ? mSelectionDecorator->pen() : mPen;
    const QBrush brush = selected() && mSelectionDecorator ? mSelectionDecorator->brush() : mBrush;
    QColor color;
    if (pen.style() != Qt::NoPen && pen.color().alpha() > 0)
        color = pen.color();
    else if (brush.style() != Qt::NoBrush)
        color = brush.color();
    else
        return true;

    // Columns of the key axis, each from the base line to its farthest bar, clipped to the
    // area a little beyond its edges.
    const double top = area.top() - 2.0;
    const double bottom = area.bottom() + 2.0;
    auto toPixel = [&](double value) { return std::min(bottom, std::max(top, valueAxis->coordToPixel(value))); };
    const double base = mBaseValue;
    const double inf = std::numeric_limits<double>::infinity();
    // First the columns: where each starts and ends, in one walk over the keys.
    m_spans.clear();
    auto it = begin;
    while (it != end) {
        // The bars of this bar's pixel column: those before the key where the next begins,
        // found by galloping over the sorted keys; at least this one, whatever the rounding.
        const double pixel = std::floor((it->key - keys.lower) * pixelsPerKey + area.left());
        const double boundary = keys.lower + (pixel + 1 - area.left()) / pixelsPerKey;
        auto from = it;
        std::ptrdiff_t step = 1;
        while (end - from > step && from[step].key < boundary) {
            from += step;
            step *= 2;
        }
        auto stop = std::lower_bound(from, end - from > step ? from + step : end, boundary,
                                     [](const QCPBarsData &bar, double key) { return bar.key < key; });
        if (stop == it)
            ++stop;
        m_spans.append(Span{int(it - begin), int(stop - begin), pixel, 0, 0});
        it = stop;
    }
    // Then the lowest and highest bar of each, long runs of columns side by side on the plots'
    // workers.
    const QCPBarsData *bars = &*begin;
    const auto extremes = [&](int chunk) {
        const int last = std::min(m_spans.size(), (chunk + 1) * kColumnChunk);
        for (int c = chunk * kColumnChunk; c < last; ++c) {
            Span &span = m_spans[c];
            double low = inf;
            double high = -inf;
            for (int i = span.from; i < span.to; ++i) {
                const double value = bars[i].value;
                low = value < low ? value : low;
                high = value > high ? value : high;
            }
            span.low = low;
            span.high = high;
        }
    };
    const int chunks = (m_spans.size() + kColumnChunk - 1) / kColumnChunk;
    if (count >= kParallelBars && chunks > 1)
        RunPlotWork(chunks, extremes);
    else
        for (int chunk = 0; chunk < chunks; ++chunk)
            extremes(chunk);
    m_columns.clear();
    for (const Span &span : qAsConst(m_spans)) {
        if (span.low <= span.high && span.pixel >= area.left() - 1 && span.pixel <= area.right() + 1) {
            const int y0 = int(std::floor(toPixel(std::max(span.high, base))));
            const int y1 = int(std::floor(toPixel(std::min(span.low, base))));
            m_columns.append(QRect(int(span.pixel), std::min(y0, y1), 1, std::abs(y1 - y0) + 1));
        }
    }
    painter->setAntialiasing(false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRects(m_columns.constData(), m_columns.size());
    return true;
}
