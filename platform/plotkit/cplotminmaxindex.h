#pragma once

#include <QVector>

#include <cplotqcp.h>

// The lowest and highest value of each block of kBlock points of a curve, so that the range of
// a long run of points costs a look at its blocks and at the few points at its two ends. NaN
// values are left out; infinities count. Blocks are aligned on the points' positions since
// the index was built, so dropping the oldest points and appending new ones, as a scrolling
// curve does, touches only the blocks at the two ends.
//
// The index holds no points: every call gets the curve's points (oldest first) and must pass
// the same points the index was kept up to date with. It remembers the count and the first and
// last key it saw, so that a caller can tell when the points were changed behind its back.
class CPlotMinMaxIndex
{
public:
    static constexpr int kBlock = 8;

    // Empty, until the next Rebuild.
    void Reset();
    // Empty, with the memory of the blocks of count points made and touched, so that a Rebuild
    // of that many points takes no fresh memory. The index is a plain value: it may be made and
    // built on any thread, then handed over (CPlotGraph::SwapPoints).
    void Reserve(int count);
    void Rebuild(const QCPGraphData *points, int count);
    // The points now number count; those past the count the index holds were appended.
    void Append(const QCPGraphData *points, int count);
    // The oldest dropped points went; points holds the count that remain.
    void DropFront(const QCPGraphData *points, int dropped, int count);

    // Whether the index was kept for points of this count and these end keys.
    bool Matches(const QCPGraphData *points, int count) const;
    int Count() const { return m_count; }

    // Lowest and highest value of points[from, to); low > high when there is none.
    void Range(const QCPGraphData *points, int from, int to, double &low, double &high) const;
    // The same among the finite values only.
    void FiniteRange(const QCPGraphData *points, int from, int to, double &low, double &high) const;

private:
    template <bool finiteOnly>
    void RangeOf(const QCPGraphData *points, int from, int to, double &low, double &high) const;
    void Summarize(const QCPGraphData *points, int from, int to);

    qint64 m_base = 0; // position of points[0] since the index was built
    int m_count = 0;
    double m_firstKey = 0;
    double m_lastKey = 0;
    qint64 m_firstBlock = 0; // block of m_low[0]
    QVector<double> m_low;
    QVector<double> m_high;
};
