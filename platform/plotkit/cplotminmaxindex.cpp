#include "cplotminmaxindex.h"

#include "cplotmemory.h"
#include "cplotparallel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A rebuild of this many points and more is shared out to the plots' workers, in chunks of
// this many blocks.
constexpr int kParallelRebuild = 1 << 16;
constexpr int kRebuildChunk = 4096;

template <bool finiteOnly>
inline void Take(double value, double &low, double &high)
{
    if (finiteOnly && !std::isfinite(value))
        return;
    // A NaN compares false both ways and changes nothing.
    low = value < low ? value : low;
    high = value > high ? value : high;
}

} // namespace

void CPlotMinMaxIndex::Reset()
{
    m_base = 0;
    m_count = 0;
    m_firstKey = 0;
    m_lastKey = 0;
    m_firstBlock = 0;
    m_low.clear();
    m_high.clear();
}

void CPlotMinMaxIndex::Reserve(int count)
{
    // A clear keeps the memory.
    const int blocks = std::max(0, count) / kBlock + 1;
    ResizeTouched(m_low, blocks);
    ResizeTouched(m_high, blocks);
    Reset();
}

void CPlotMinMaxIndex::Rebuild(const QCPGraphData *points, int count)
{
    Reset();
    if (count < kParallelRebuild) {
        Append(points, count);
        return;
    }
    // Many points: the blocks in chunks side by side on the plots' workers, each block's points
    // taken in their order as Append takes them.
    const int blocks = (count - 1) / kBlock + 1;
    m_low.resize(blocks);
    m_high.resize(blocks);
    double *lows = m_low.data();
    double *highs = m_high.data();
    const auto summarize = [&](int chunk) {
        const int last = std::min(blocks, (chunk + 1) * kRebuildChunk);
        for (int block = chunk * kRebuildChunk; block < last; ++block) {
            double low = kInf;
            double high = -kInf;
            const int end = std::min(count, (block + 1) * kBlock);
            for (int i = block * kBlock; i < end; ++i)
                Take<false>(points[i].value, low, high);
            lows[block] = low;
            highs[block] = high;
        }
    };
    RunPlotWork((blocks + kRebuildChunk - 1) / kRebuildChunk, summarize);
    m_firstKey = points[0].key;
    m_lastKey = points[count - 1].key;
    m_count = count;
}

// Folds points[from, to) into their blocks, making the blocks that are new; each block's
// range is taken in registers and stored once.
void CPlotMinMaxIndex::Summarize(const QCPGraphData *points, int from, int to)
{
    if (to <= from)
        return;
    const int blocks = int((m_base + to - 1) / kBlock - m_firstBlock + 1);
    if (blocks > m_low.size()) {
        const int old = m_low.size();
        m_low.resize(blocks);
        m_high.resize(blocks);
        std::fill(m_low.begin() + old, m_low.end(), kInf);
        std::fill(m_high.begin() + old, m_high.end(), -kInf);
    }
    int i = from;
    while (i < to) {
        const qint64 position = m_base + i;
        const int block = int(position / kBlock - m_firstBlock);
        const int end = int(std::min<qint64>(to, (position / kBlock + 1) * kBlock - m_base));
        double low = m_low.at(block);
        double high = m_high.at(block);
        for (; i < end; ++i)
            Take<false>(points[i].value, low, high);
        m_low[block] = low;
        m_high[block] = high;
    }
}

void CPlotMinMaxIndex::Append(const QCPGraphData *points, int count)
{
    if (count <= m_count)
        return;
    if (m_count == 0) {
        m_base = 0;
        m_firstBlock = 0;
        m_low.clear();
        m_high.clear();
        m_firstKey = points[0].key;
    }
    Summarize(points, m_count, count);
    m_count = count;
    m_lastKey = points[count - 1].key;
}

void CPlotMinMaxIndex::DropFront(const QCPGraphData *points, int dropped, int count)
{
    if (dropped <= 0)
        return;
    if (count <= 0 || dropped >= m_count) {
        Reset();
        return;
    }
    m_base += dropped;
    m_count = count;
    m_firstKey = points[0].key;
    // Blocks before the first point stay in the vectors until they are half of them, so a
    // curve scrolling by a few points per frame does not shift the vectors every frame.
    const qint64 first = m_base / kBlock;
    const int gone = int(first - m_firstBlock);
    if (gone >= m_low.size()) {
        m_low.clear();
        m_high.clear();
        m_firstBlock = first;
    } else if (gone > 0 && gone * 2 >= m_low.size()) {
        m_low.remove(0, gone);
        m_high.remove(0, gone);
        m_firstBlock = first;
    }
    // The first block may still sum up points that are gone: a range reads a block's summary
    // only when it holds the whole block, which it cannot while the block starts before the
    // first point.
    if (m_low.isEmpty())
        Summarize(points, 0, count);
}

bool CPlotMinMaxIndex::Matches(const QCPGraphData *points, int count) const
{
    return count == m_count && count > 0 && points[0].key == m_firstKey && points[count - 1].key == m_lastKey;
}

template <bool finiteOnly>
void CPlotMinMaxIndex::RangeOf(const QCPGraphData *points, int from, int to, double &low, double &high) const
{
    low = kInf;
    high = -kInf;
    from = std::max(from, 0);
    to = std::min(to, m_count);
    const qint64 a = m_base + from;
    const qint64 z = m_base + to;
    const qint64 firstWhole = (a + kBlock - 1) / kBlock;
    const qint64 endWhole = z / kBlock;
    if (endWhole <= firstWhole) {
        for (int i = from; i < to; ++i)
            Take<finiteOnly>(points[i].value, low, high);
        return;
    }
    const int headEnd = int(firstWhole * kBlock - m_base);
    for (int i = from; i < headEnd; ++i)
        Take<finiteOnly>(points[i].value, low, high);
    for (qint64 block = firstWhole; block < endWhole; ++block) {
        const int b = int(block - m_firstBlock);
        const double blockLow = m_low.at(b);
        const double blockHigh = m_high.at(b);
        if (finiteOnly && !(std::isfinite(blockLow) && std::isfinite(blockHigh))) {
            // An infinity in the block hides its finite values: the block's points decide.
            const int start = int(block * kBlock - m_base);
            for (int i = start; i < start + kBlock; ++i)
                Take<true>(points[i].value, low, high);
            continue;
        }
        low = blockLow < low ? blockLow : low;
        high = blockHigh > high ? blockHigh : high;
    }
    for (int i = int(endWhole * kBlock - m_base); i < to; ++i)
        Take<finiteOnly>(points[i].value, low, high);
}

void CPlotMinMaxIndex::Range(const QCPGraphData *points, int from, int to, double &low, double &high) const
{
    RangeOf<false>(points, from, to, low, high);
}

void CPlotMinMaxIndex::FiniteRange(const QCPGraphData *points, int from, int to, double &low,
                                   double &high) const
{
    RangeOf<true>(points, from, to, low, high);
}
