#include "cplotgraph.h"

#include "cplotkit.h"
#include "cplotmemory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

bool g_plainDrawing = false;

// A column of more points than this takes its range from the block index; fewer are quicker
// to scan two at a time (measured: 66 points per column scan faster, 660 go through the index
// faster).
constexpr std::ptrdiff_t kIndexedColumn = 256;

// QCPAxis::coordToPixel and pixelToCoord of a linear, not reversed axis, with the axis state
// read once per frame: the same operations in the same order, so the same results.
struct AxisMap
{
    QCPAxis *axis = nullptr;
    bool inline_ = false;
    bool horizontal = false;
    double lower = 0;
    double size = 0;
    double origin = 0; // left, or bottom
    double length = 0; // width, or height

    explicit AxisMap(QCPAxis *a)
        : axis(a)
    {
        QCPAxisRect *rect = a->axisRect();
        inline_ = !g_plainDrawing && rect && a->scaleType() == QCPAxis::stLinear && !a->rangeReversed();
        horizontal = a->orientation() == Qt::Horizontal;
        lower = a->range().lower;
        size = a->range().upper - a->range().lower;
        if (rect) {
            origin = horizontal ? rect->left() : rect->bottom();
            length = horizontal ? rect->width() : rect->height();
        }
    }
    double ToPixel(double value) const
    {
        if (!inline_)
            return axis->coordToPixel(value);
        return horizontal ? (value - lower) / size * length + origin
                          : origin - (value - lower) / size * length;
    }
    double ToCoord(double pixel) const
    {
        if (!inline_ || !horizontal)
            return axis->pixelToCoord(pixel);
        return (pixel - origin) / length * size + lower;
    }
};

struct Column
{
    double low;
    double high;
    double last;
};

// The end of a column that starts at from: the first point at or past boundary. Columns of
// evenly spaced points hold about as many points as the one before, so the length of that
// one (hint, updated here) and its neighbours are tried first; otherwise the end is found by
// galloping over the sorted keys.
inline const QCPGraphData *ColumnEnd(const QCPGraphData *from, const QCPGraphData *end, double boundary,
                                     std::ptrdiff_t &hint)
{
    const std::ptrdiff_t left = end - from;
    for (const std::ptrdiff_t guess : {hint, hint + 1, hint - 1}) {
        if (guess >= 1 && guess <= left && from[guess - 1].key < boundary
            && (guess == left || !(from[guess].key < boundary))) {
            hint = guess;
            return from + guess;
        }
    }
    std::ptrdiff_t step = 1;
    const QCPGraphData *searchFrom = from;
    while (end - searchFrom > step && searchFrom[step].key < boundary) {
        searchFrom += step;
        step *= 2;
    }
    const QCPGraphData *searchTo = end - searchFrom > step ? searchFrom + step : end;
    const QCPGraphData *stop = std::lower_bound(searchFrom, searchTo, boundary,
                                                [](const QCPGraphData &point, double key) {
                                                    return point.key < key;
                                                });
    hint = stop - from;
    return stop;
}

// Lowest, highest and last value of the points from it up to the first key at or past
// boundary; it ends there. The values are reduced two points at a time, or through the index
// for a long column. Kept out of line, so the running values stay in registers.
Q_NEVER_INLINE Column ScanColumn(const QCPGraphData *&it, const QCPGraphData *end, double boundary,
                                 const CPlotMinMaxIndex *index, const QCPGraphData *points,
                                 std::ptrdiff_t &hint)
{
    const QCPGraphData *from = it;
    const QCPGraphData *stop = ColumnEnd(from, end, boundary, hint);

    if (index && stop - from > kIndexedColumn) {
        Column column;
        index->Range(points, int(from - points), int(stop - points), column.low, column.high);
        it = stop;
        column.last = (stop - 1)->value;
        return column;
    }
    const double inf = std::numeric_limits<double>::infinity();
    double low = inf;
    double high = -inf;
    const QCPGraphData *p = from;
#ifdef __SSE2__
    // Each point is one 16-byte load (key, value); the upper lane carries the values. The
    // running value is the second operand, so a NaN value leaves it alone.
    static_assert(sizeof(QCPGraphData) == 2 * sizeof(double), "key and value, packed");
    __m128d low0 = _mm_set1_pd(inf);
    __m128d low1 = low0;
    __m128d high0 = _mm_set1_pd(-inf);
    __m128d high1 = high0;
    for (; stop - p >= 2; p += 2) {
        const __m128d a = _mm_loadu_pd(&p[0].key);
        const __m128d b = _mm_loadu_pd(&p[1].key);
        low0 = _mm_min_pd(a, low0);
        high0 = _mm_max_pd(a, high0);
        low1 = _mm_min_pd(b, low1);
        high1 = _mm_max_pd(b, high1);
    }
    low = _mm_cvtsd_f64(_mm_unpackhi_pd(_mm_min_pd(low0, low1), low0));
    high = _mm_cvtsd_f64(_mm_unpackhi_pd(_mm_max_pd(high0, high1), high0));
#endif
    for (; p != stop; ++p) {
        const double value = p->value;
        low = value < low ? value : low;
        high = value > high ? value : high;
    }
    it = stop;
    return {low, high, stop != from ? (stop - 1)->value : from->value};
}

// The points of a curve, whose vector can be exchanged whole.
class PointStore : public QCPGraphDataContainer
{
public:
    // The points held (from the first one kept) for those in points.
    void Swap(QVector<QCPGraphData> &points)
    {
        if (mPreallocSize > 0)
            mData.remove(0, mPreallocSize);
        mData.swap(points);
        mPreallocSize = 0;
        mPreallocIteration = 0;
    }
};

} // namespace

CPlotGraph::CPlotGraph(CPlotKit *plot, const QString &varName, QCPAxis *keyAxis,
                       QCPAxis *valueAxis)
    : QCPGraph(keyAxis, valueAxis)
    , m_plot(plot)
    , m_varName(varName)
    , m_seenKey(kNone)
{
    setObjectName(varName);
    auto *store = new PointStore;
    m_store = store;
    mDataContainer = QSharedPointer<QCPGraphDataContainer>(store);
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
    const int oldCount = mDataContainer->size();
    const bool continues = sorted && (oldCount == 0 || points.first().key > LastKey());
    const bool indexed = oldCount == 0 ? m_index.Count() == 0 : m_index.Matches(Points(), oldCount);
    // A batch that continues the curve is copied behind it; anything else is sorted and merged.
    mDataContainer->add(points, sorted);
    if (continues && indexed)
        m_index.Append(Points(), mDataContainer->size());
    else
        m_index.Reset();
}

const QCPGraphData *CPlotGraph::Points() const
{
    return mDataContainer->isEmpty() ? nullptr : &*mDataContainer->constBegin();
}

// The index for the points as they are now, built again where they changed behind its back.
const CPlotMinMaxIndex *CPlotGraph::Index() const
{
    const int count = mDataContainer->size();
    if (count == 0)
        return nullptr;
    if (!m_index.Matches(Points(), count))
        m_index.Rebuild(Points(), count);
    return &m_index;
}

void CPlotGraph::AppendPoints(const QVector<double> &keys, const QVector<double> &values)
{
    const int n = std::min(keys.size(), values.size());
    QVector<QCPGraphData> points;
    ResizeLarge(points, n);
    for (int i = 0; i < n; ++i) {
        points[i].key = keys.at(i);
        points[i].value = values.at(i);
    }
    AppendSorted(points);
}

void CPlotGraph::SetPoints(const QVector<double> &keys, const QVector<double> &values,
                           QVector<QCPGraphData> storage)
{
    const int n = std::min(keys.size(), values.size());
    if (n == 0 || mDataContainer->size() != n) {
        ClearPoints();
        if (storage.capacity() < n || !storage.isDetached()) {
            AppendPoints(keys, values);
            return;
        }
        storage.resize(n);
        QCPGraphData *points = storage.data();
        for (int i = 0; i < n; ++i) {
            points[i].key = keys.at(i);
            points[i].value = values.at(i);
        }
        AppendSorted(storage);
        return;
    }
    pendingValues.clear();
    m_exact.clear();
    m_seenKey = kNone;
    m_index.Reset();
    bool sorted = true;
    auto it = mDataContainer->begin();
    for (int i = 0; i < n; ++i, ++it) {
        it->key = keys.at(i);
        it->value = values.at(i);
        sorted = sorted && (i == 0 || !(keys.at(i) < keys.at(i - 1)));
    }
    if (!sorted)
        mDataContainer->sort();
}

void CPlotGraph::SwapPoints(QVector<QCPGraphData> &points, CPlotMinMaxIndex &index)
{
    pendingValues.clear();
    m_exact.clear();
    m_seenKey = kNone;
    std::swap(m_index, index);
    if (mDataContainer.data() == m_store) {
        static_cast<PointStore *>(m_store)->Swap(points);
    } else {
        // Points set through QCPGraph::setData: handed over without exchanging memory.
        QVector<QCPGraphData> taken = points;
        points.clear();
        mDataContainer->set(taken, true);
    }
    if (!m_index.Matches(Points(), mDataContainer->size()))
        m_index.Reset();
}

QCPRange CPlotGraph::getValueRange(bool &foundRange, QCP::SignDomain inSignDomain, const QCPRange &inKeyRange) const
{
    const CPlotMinMaxIndex *index = inSignDomain == QCP::sdBoth && inKeyRange == QCPRange() && !g_plainDrawing
                                        ? Index()
                                        : nullptr;
    if (!index)
        return QCPGraph::getValueRange(foundRange, inSignDomain, inKeyRange);
    double low = 0;
    double high = 0;
    index->Range(Points(), 0, mDataContainer->size(), low, high);
    foundRange = low <= high;
    return foundRange ? QCPRange(low, high) : QCPRange();
}

void CPlotGraph::AppendSamples(const QVector<double> &values, double base, double step)
{
    const int n = values.size();
    QVector<QCPGraphData> points;
    ResizeLarge(points, n);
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
    const int oldCount = mDataContainer->size();
    if (count >= oldCount) {
        mDataContainer->clear();
        m_index.Reset();
        m_exact.clear();
        return;
    }
    const bool indexed = m_index.Matches(Points(), oldCount);
    const double firstKept = mDataContainer->at(count)->key;
    // The container only moves its start mark; the memory is reused by later appends.
    mDataContainer->removeBefore(firstKept);
    while (!m_exact.isEmpty() && m_exact.firstKey() < firstKept)
        m_exact.erase(m_exact.begin());
    if (indexed)
        m_index.DropFront(Points(), oldCount - mDataContainer->size(), mDataContainer->size());
    else
        m_index.Reset();
}

void CPlotGraph::ClearPoints()
{
    mDataContainer->clear();
    m_index.Reset();
    pendingValues.clear();
    m_exact.clear();
    m_seenKey = kNone;
}

void CPlotGraph::SetExactWhole(double key, const CPlotExactWhole &whole)
{
    m_exact.insert(key, whole);
}

bool CPlotGraph::ExactWholeAt(double key, CPlotExactWhole &whole) const
{
    if (m_exact.isEmpty())
        return false;
    const auto it = m_exact.constFind(key);
    if (it == m_exact.cend())
        return false;
    whole = it.value();
    return true;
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
    const auto end = std::upper_bound(it, mDataContainer->constEnd(), QCPGraphData::fromSortKey(keyRange.upper),
                                      qcpLessThanSortKey<QCPGraphData>);
    return FiniteRange(it, end, valueRange);
}

bool CPlotGraph::FindValueRange(const QCPRange &keyRange, QCPRange &valueRange)
{
    const auto begin = std::lower_bound(mDataContainer->constBegin(), mDataContainer->constEnd(),
                                        QCPGraphData::fromSortKey(keyRange.lower),
                                        qcpLessThanSortKey<QCPGraphData>);
    const auto end = std::upper_bound(begin, mDataContainer->constEnd(), QCPGraphData::fromSortKey(keyRange.upper),
                                      qcpLessThanSortKey<QCPGraphData>);
    return FiniteRange(begin, end, valueRange);
}

// The finite values of the points from begin up to end; long runs through the index.
bool CPlotGraph::FiniteRange(QCPGraphDataContainer::const_iterator begin,
                             QCPGraphDataContainer::const_iterator end, QCPRange &valueRange)
{
    if (begin >= end)
        return false;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const CPlotMinMaxIndex *index =
        end - begin > 4 * CPlotMinMaxIndex::kBlock && !g_plainDrawing ? Index() : nullptr;
    if (index) {
        index->FiniteRange(Points(), int(begin - Points()), int(end - Points()), low, high);
    } else {
        for (auto it = begin; it != end; ++it) {
            const double value = it->value;
            if (!std::isfinite(value))
                continue;
            low = value < low ? value : low;
            high = value > high ? value : high;
        }
    }
    if (!(low <= high))
        return false;
    valueRange = QCPRange(low, high);
    return true;
}

void CPlotGraph::ResetNewValueRange()
{
    m_seenKey = kNone;
}

bool CPlotGraph::IsDense(QCPGraphDataContainer::const_iterator begin,
                         QCPGraphDataContainer::const_iterator end) const
{
    QCPAxis *keyAxis = mKeyAxis.data();
    if (!keyAxis || !mAdaptiveSampling || begin == end)
        return false;
    const double span = std::fabs(keyAxis->coordToPixel(begin->key) - keyAxis->coordToPixel((end - 1)->key));
    return std::isfinite(span) && span >= 1 && double(end - begin) >= 2 * span + 2;
}

void CPlotGraph::draw(QCPPainter *painter)
{
    if (!DrawDense(painter))
        QCPGraph::draw(painter);
}

// What a frame of the dense drawing depends on besides the points themselves.
CPlotGraph::DenseFrame CPlotGraph::CurrentFrame() const
{
    DenseFrame frame;
    frame.keyRange = mKeyAxis->range();
    frame.valueRange = mValueAxis->range();
    frame.area = mKeyAxis->axisRect()->rect();
    frame.count = mDataContainer->size();
    frame.firstKey = FirstKey();
    frame.lastKey = LastKey();
    frame.pen = selected() && mSelectionDecorator ? mSelectionDecorator->pen() : mPen;
    frame.plain = g_plainDrawing;
    return frame;
}

bool CPlotGraph::DenseFrame::SameAs(const DenseFrame &other) const
{
    return keyRange == other.keyRange && valueRange == other.valueRange && area == other.area
           && count == other.count && firstKey == other.firstKey && lastKey == other.lastKey
           && pen == other.pen && plain == other.plain;
}

bool CPlotGraph::PrepareDense()
{
    m_columns.ready = false;
    if (!CanDrawDense())
        return false;
    m_columns.frame = CurrentFrame();
    m_columns.dense = ComputeDense(m_columns);
    m_columns.ready = true;
    return m_columns.dense;
}

bool CPlotGraph::CanDrawDense() const
{
    QCPAxis *keyAxis = mKeyAxis.data();
    QCPAxis *valueAxis = mValueAxis.data();
    return keyAxis && valueAxis && keyAxis->axisRect() && mLineStyle == lsLine
           && brush().style() == Qt::NoBrush && !mChannelFillGraph
           && keyAxis->scaleType() == QCPAxis::stLinear && keyAxis->orientation() == Qt::Horizontal
           && !keyAxis->rangeReversed() && valueAxis->orientation() == Qt::Vertical;
}

// A dense curve drawn column by column: each pixel column gets one vertical bar from its
// lowest to its highest value, stretched to where the line left the column before, so the
// trace stays connected; columns apart are joined by a line. The columns come from
// PrepareDense when the plot computed them ahead for this frame, else they are computed here;
// the joining lines are drawn first, then the bars in one go.
bool CPlotGraph::DrawDense(QCPPainter *painter)
{
    if (painter->modes().testFlag(QCPPainter::pmVectorized) || !CanDrawDense())
        return false;
    const bool ahead = m_columns.ready && m_columns.frame.SameAs(CurrentFrame());
    m_columns.ready = false; // one frame's columns serve one draw
    if (!ahead) {
        m_columns.frame = CurrentFrame();
        m_columns.dense = ComputeDense(m_columns);
    }
    if (!m_columns.dense)
        return false;

    const QPen &pen = m_columns.frame.pen;
    if (pen.style() == Qt::NoPen || pen.color().alpha() == 0)
        return true;
    const QColor color = pen.color();
    const int width = std::max(1, int(std::lround(pen.widthF())));
    painter->setAntialiasing(false);
    // QCustomPlot's buffers carry this hint too, and it keeps the raster engine off its
    // fast path for plain rectangles.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    painter->setRenderHint(QPainter::HighQualityAntialiasing, false);
    QT_WARNING_POP
    painter->setPen(QPen(color, width > 1 ? width : 0));
    for (const QLineF &line : qAsConst(m_columns.joins))
        painter->drawLine(line);
    if (!FillBars(painter, color)) {
        // All bars in one call; the painter fills them without a pen.
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawRects(m_columns.bars.constData(), m_columns.bars.size());
    }
    return true;
}

// One pass over the points in view, no copy of them: the bars and joining lines of a dense
// curve, or false when the curve is not dense in view. Touches nothing but this curve (its
// points, index and columns) and reads the axes, so plots compute several curves at once.
bool CPlotGraph::ComputeDense(DenseColumns &out)
{
    out.bars.clear();
    out.joins.clear();
    QCPAxis *keyAxis = mKeyAxis.data();
    QCPAxis *valueAxis = mValueAxis.data();
    QCPGraphDataContainer::const_iterator begin;
    QCPGraphDataContainer::const_iterator end;
    getVisibleDataBounds(begin, end, QCPDataRange(0, dataCount()));
    if (!IsDense(begin, end))
        return false;
    const QPen &pen = out.frame.pen;
    if (pen.style() == Qt::NoPen || pen.color().alpha() == 0)
        return true;
    const int width = std::max(1, int(std::lround(pen.widthF())));
    const int shift = (width - 1) / 2;

    const QRect area = keyAxis->axisRect()->rect();
    const double top = area.top() - 2.0;
    const double bottom = area.bottom() + 2.0;
    const AxisMap keyMap(keyAxis);
    const AxisMap valueMap(valueAxis);
    auto toPixel = [&](double value) {
        return std::min(bottom, std::max(top, valueMap.ToPixel(value)));
    };

    const double firstPixel = keyMap.ToPixel(begin->key);
    if (!std::isfinite(firstPixel) || area.width() <= 0)
        return false;
    const double left = area.left() - 2.0;
    const double right = area.right() + 2.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const CPlotMinMaxIndex *index = g_plainDrawing ? nullptr : Index();
    const QCPGraphData *points = Points();
    double column = std::floor(firstPixel);
    double previousColumn = 0;
    double previousLast = nan; // pixel y where the line left the previous column
    std::ptrdiff_t columnLength = 0; // points in the column before
    auto it = begin;
    while (it != end) {
        double boundary = keyMap.ToCoord(column + 1);
        if (!(it->key < boundary)) {
            // No point in this column: go on at the column of the next point.
            const double pixel = std::floor(keyMap.ToPixel(it->key));
            column = pixel > column ? pixel : column + 1;
            boundary = keyMap.ToCoord(column + 1);
            // Rounding at a column edge: the point opens the column all the same, so every
            // pass takes at least one point.
            if (!(it->key < boundary))
                boundary = std::nextafter(it->key, inf);
        }
        const double firstValue = it->value;
        const Column stats = ScanColumn(it, end, boundary, index, points, columnLength);
        if (stats.low <= stats.high) {
            double y0 = toPixel(stats.high);
            double y1 = toPixel(stats.low);
            if (!std::isnan(previousLast) && !std::isnan(firstValue)) {
                if (column == previousColumn + 1) {
                    y0 = std::min(y0, previousLast);
                    y1 = std::max(y1, previousLast);
                } else {
                    out.joins.append(QLineF(previousColumn + 0.5, previousLast, column + 0.5, toPixel(firstValue)));
                }
            }
            // The points just outside the view only join the line; they get no bar.
            if (column >= left && column <= right) {
                const int y = int(std::floor(y0));
                out.bars.append(QRect(int(column) - shift, y, width, int(std::floor(y1)) - y + 1));
            }
            previousColumn = column;
            previousLast = std::isnan(stats.last) ? nan : toPixel(stats.last);
        } else {
            previousLast = nan;
        }
        ++column;
    }
    return true;
}

// The bars written into the rows of the image the painter paints on, where that gives exactly
// what the raster engine's rectangle fill would: an opaque colour over or in place of what is
// there, no transform, no opacity, a clip of one rectangle at most.
bool CPlotGraph::FillBars(QCPPainter *painter, const QColor &color) const
{
    QPaintDevice *device = painter->device();
    if (g_plainDrawing || !device || device->devType() != QInternal::Image || color.alpha() != 255
        || painter->opacity() != 1.0 || !painter->deviceTransform().isIdentity()
        || (painter->compositionMode() != QPainter::CompositionMode_SourceOver
            && painter->compositionMode() != QPainter::CompositionMode_Source))
        return false;
    auto *image = static_cast<QImage *>(device);
    if ((image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        || image->devicePixelRatio() != 1.0 || !image->isDetached())
        return false;
    QRect bounds = image->rect();
    if (painter->hasClipping()) {
        const QRegion clip = painter->clipRegion();
        if (clip.rectCount() > 1)
            return false;
        bounds &= clip.boundingRect();
    }
    if (bounds.isEmpty())
        return true;
    // The raster engine's value for an opaque solid brush.
    const quint32 pixel = color.rgba64().toArgb32();
    uchar *bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const int minX = bounds.left();
    const int maxX = bounds.right();
    const int minY = bounds.top();
    const int maxY = bounds.bottom();
    // The bars are made with a positive width and height; clipped by hand, they cost a few
    // comparisons each, and a bar one pixel wide is one store per row.
    for (const QRect &bar : qAsConst(m_columns.bars)) {
        const int x0 = std::max(bar.left(), minX);
        const int x1 = std::min(bar.right(), maxX);
        const int y0 = std::max(bar.top(), minY);
        const int y1 = std::min(bar.bottom(), maxY);
        if (x0 > x1 || y0 > y1)
            continue;
        uchar *row = bits + y0 * stride;
        if (x0 == x1) {
            for (int y = y0; y <= y1; ++y, row += stride)
                reinterpret_cast<quint32 *>(row)[x0] = pixel;
        } else {
            for (int y = y0; y <= y1; ++y, row += stride)
                std::fill(reinterpret_cast<quint32 *>(row) + x0, reinterpret_cast<quint32 *>(row) + x1 + 1, pixel);
        }
    }
    return true;
}

void CPlotGraph::SetPlainDrawing(bool plain)
{
    g_plainDrawing = plain;
}

bool CPlotGraph::PlainDrawing()
{
    return g_plainDrawing;
}

void CPlotGraph::drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const
{
    QPen pen = painter->pen();
    if (pen.style() != Qt::SolidLine || pen.widthF() > 1.0
        || painter->modes().testFlag(QCPPainter::pmVectorized)) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    if (pen.color().alpha() == 0)
        return;
    applyDefaultAntialiasingHint(painter);
    // One pixel wide is drawn as a cosmetic line: the same look on screen, and the painter's
    // fast path for long polylines.
    pen.setWidth(0);
    painter->setPen(pen);
    const QPointF *points = lines.constData();
    const int count = lines.size();
    int start = 0;
    while (start < count) {
        while (start < count && (std::isnan(points[start].x()) || std::isnan(points[start].y())))
            ++start;
        int stop = start;
        while (stop < count && !std::isnan(points[stop].x()) && !std::isnan(points[stop].y()))
            ++stop;
        if (stop - start >= 2)
            painter->drawPolyline(points + start, stop - start);
        start = stop;
    }
}
