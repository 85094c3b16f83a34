// The block index of a curve's values against a plain look at every point: after appends in
// batches, a sliding window, removal and rebuilds, with NaN and infinities, for every run of
// points; and through CPlotGraph, whose fits and column bars use it.
#include "cplotkit.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The value depends on shape and i alone, so a curve built in batches equals one built at once.
// Noise is a whole number from -1000 to 1000, so bounds can be compared with == and no rounding
// allowance.
double ValueAt(const QString &shape, qint64 i)
{
    // The unsigned product wraps, which is well defined, and the shift folds the high bits into
    // the low ones used by the remainders. Index 0 hashes to 0: it gives -1000 as noise and minus
    // infinity in the "infinities" shape.
    quint32 h = quint32(i) * 2654435761u;
    h ^= h >> 15;
    const double noise = double(h % 2001) - 1000.0;
    // A period of 23 has thirteen numbers (remainders 0 to 12) and then ten NaN in a row, so some
    // short runs of points hold no number at all.
    if (shape == QLatin1String("nan runs") && i % 23 >= 13)
        return kNaN;
    if (shape == QLatin1String("infinities") && h % 17 == 0)
        return h % 2 ? kInf : -kInf;
    if (shape == QLatin1String("all nan"))
        return kNaN;
    return noise;
}

// Every run of points (every 37th start and 11th end when there are many) against the
// lowest and highest of its points, NaN left out and infinities kept or not.
QString CheckAllRuns(const CPlotMinMaxIndex &index, const QVector<QCPGraphData> &points)
{
    const int n = points.size();
    if (index.Count() != n)
        return QStringLiteral("count %1, expected %2").arg(index.Count()).arg(n);
    if (n > 0 && !index.Matches(points.constData(), n))
        return QStringLiteral("does not match its own points");
    // Above 120 points the check thins out: starts go 0, 37, 74 and so on, and ends are 11 apart.
    // The end n is still checked for each start, because the skip below lets it through.
    const int startStep = n > 120 ? 37 : 1;
    const int endStep = n > 120 ? 11 : 1;
    for (int from = 0; from <= n; from += startStep) {
        for (bool finite : {false, true}) {
            // Inverted bounds mean "nothing found yet". The first number replaces both, and a run
            // that is empty or holds just NaN leaves low above high.
            double expectLow = kInf;
            double expectHigh = -kInf;
            // The expectation grows by one point per step, so one pass serves all ends of a start.
            // The skip for thinned-out ends comes after this update; placed before it, the points
            // in between would be missing from the expected bounds.
            for (int to = from; to <= n; ++to) {
                // The first step has to == from, the empty run, which has no point to add but is
                // still asked of the index.
                if (to > from) {
                    const double v = points.at(to - 1).value;
                    if (!std::isnan(v) && (!finite || std::isfinite(v))) {
                        expectLow = std::min(expectLow, v);
                        expectHigh = std::max(expectHigh, v);
                    }
                }
                if ((to - from) % endStep != 0 && to != n)
                    continue;
                // Left unset on purpose of the loop's checks below: the index has to write both
                // bounds for an empty run too.
                double low, high;
                if (finite)
                    index.FiniteRange(points.constData(), from, to, low, high);
                else
                    index.Range(points.constData(), from, to, low, high);
                // Written as a negation so that a NaN bound counts as "none" as well. A run of one
                // plus infinity is not "none" when infinities are kept, since low and high are
                // then equal.
                const bool none = !(low <= high);
                const bool expectNone = !(expectLow <= expectHigh);
                // When both sides have nothing, the bounds themselves are not compared, just the
                // fact that low is not at or below high.
                if (none != expectNone || (!none && (low != expectLow || high != expectHigh)))
                    return QStringLiteral("[%1, %2)%3: %4..%5, expected %6..%7")
                        .arg(from)
                        .arg(to)
                        .arg(finite ? QStringLiteral(" finite") : QString())
                        .arg(low)
                        .arg(high)
                        .arg(expectLow)
                        .arg(expectHigh);
            }
        }
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data fills the table for the slot of the
// same name. The first two tests drive the index directly with their own point vector; the last
// goes through a graph.
class tst_PlotMinMaxIndex : public QObject
{
    Q_OBJECT

private slots:
    void rangesEqualEveryPoint_data();
    void rangesEqualEveryPoint();
    void largeRebuildIsTheIndexOfAppends_data();
    void largeRebuildIsTheIndexOfAppends();
    void graphKeepsIndexThroughChanges();
};

// Operations: "a<n>" appends n points, "d<n>" drops the oldest n, "r" rebuilds, "c" clears.
void tst_PlotMinMaxIndex::rangesEqualEveryPoint_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("operations");
    // The point count runs 100, 97, 102, 94, 107, 106, 90, 130, 73, 75, 68. Uneven drops move the
    // front to many different offsets, and at 130 the check uses its wider steps.
    const QStringList slide{"a100", "d3", "a5", "d8", "a13", "d1", "d16", "a40", "d57", "a2", "d7"};
    QTest::newRow("one batch") << "noise" << QStringList{"a150"};
    QTest::newRow("shorter than a block") << "noise" << QStringList{"a3", "a2"};
    QStringList single;
    for (int i = 0; i < 70; ++i)
        single << "a1";
    QTest::newRow("point by point") << "noise" << single;
    QTest::newRow("sliding window") << "noise" << slide;
    QTest::newRow("sliding, NaN runs") << "nan runs" << slide;
    QTest::newRow("sliding, infinities") << "infinities" << slide;
    QTest::newRow("all NaN") << "all nan" << QStringList{"a30", "d5", "a9"};
    // After d20 the count is zero, and the next append has to start from an emptied index without
    // a Reset() in between.
    QTest::newRow("dropped to nothing, then appended") << "noise" << QStringList{"a20", "d20", "a33", "d4"};
    QTest::newRow("dropped past a whole block at once") << "noise" << QStringList{"a200", "d61", "a1", "d100"};
    QTest::newRow("rebuilt mid-way") << "nan runs" << QStringList{"a50", "d11", "r", "a21", "d9"};
    QTest::newRow("cleared") << "noise" << QStringList{"a50", "c", "a17"};
    // The window swings between 2000 and 2020 points and has moved on by 500 at the end, with the
    // ranges checked after each of the 51 operations.
    QStringList longSlide{"a2000"};
    for (int i = 0; i < 25; ++i)
        longSlide << "a20" << "d20";
    QTest::newRow("long window scrolling") << "infinities" << longSlide;
}

void tst_PlotMinMaxIndex::rangesEqualEveryPoint()
{
    QFETCH(QString, shape);
    QFETCH(QStringList, operations);
    CPlotMinMaxIndex index;
    QVector<QCPGraphData> points;
    // Counts points ever made, not points held. It is not set back by a drop or a clear, so keys
    // keep rising and the value shapes run on across the window's front.
    qint64 produced = 0;
    for (const QString &op : operations) {
        const int n = op.mid(1).toInt();
        if (op.startsWith('a')) {
            for (int i = 0; i < n; ++i, ++produced)
                points.append(QCPGraphData(double(produced), ValueAt(shape, produced)));
            // Append gets the whole curve and its new total, not just the new points.
            index.Append(points.constData(), points.size());
        } else if (op.startsWith('d')) {
            // The points go first, because DropFront is given the curve as it stands after the
            // removal, the number dropped and the number left.
            points.remove(0, std::min(n, int(points.size())));
            index.DropFront(points.constData(), n, points.size());
        } else if (op == QLatin1String("r")) {
            index.Rebuild(points.constData(), points.size());
        } else if (op == QLatin1String("c")) {
            points.clear();
            index.Reset();
        }
        // Checking after each operation lets the message name the operation that broke the index,
        // before later ones can hide it.
        const QString fault = CheckAllRuns(index, points);
        QVERIFY2(fault.isEmpty(), qPrintable(op + QStringLiteral(": ") + fault));
    }
}

void tst_PlotMinMaxIndex::largeRebuildIsTheIndexOfAppends_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("noise") << "noise";
    QTest::newRow("NaN runs") << "nan runs";
    QTest::newRow("infinities") << "infinities";
}

// A rebuild of many points (shared out to workers) gives the ranges an index grown batch by
// batch gives, and those of the points themselves.
void tst_PlotMinMaxIndex::largeRebuildIsTheIndexOfAppends()
{
    QFETCH(QString, shape);
    // Not a multiple of the batch size: 24 batches of 4096 make 98304 points, and the last append
    // adds the remaining 1699.
    const int n = 100003;
    QVector<QCPGraphData> points(n);
    CPlotMinMaxIndex grown;
    for (int i = 0; i < n; ++i) {
        points[i] = QCPGraphData(double(i), ValueAt(shape, i));
        if (i % 4096 == 4095 || i == n - 1)
            grown.Append(points.constData(), i + 1);
    }
    CPlotMinMaxIndex rebuilt;
    // Reserves far fewer than the points to come, so the rebuild has to cope with a reservation
    // that is too small.
    rebuilt.Reserve(1000);
    rebuilt.Rebuild(points.constData(), n);
    QCOMPARE(rebuilt.Count(), n);
    QVERIFY(rebuilt.Matches(points.constData(), n));
    // Repeatable pseudo-random runs. Run 0 hashes to 0 and, being a multiple of 4, ends at n, so
    // it covers the whole curve; run 1 is forced to start at 0 and ends at 36951.
    for (int run = 0; run < 400; ++run) {
        const quint32 h = quint32(run) * 2654435761u;
        int from = int(h % quint32(n));
        int to = run % 4 == 0 ? n : int((h >> 7) % quint32(n + 1));
        if (run == 1)
            from = 0;
        // Start and end come from different bits of the hash and can fall in either order. Equal
        // ones stay as an empty run.
        if (from > to)
            std::swap(from, to);
        for (bool finite : {false, true}) {
            double low, high, grownLow, grownHigh;
            (rebuilt.*(finite ? &CPlotMinMaxIndex::FiniteRange : &CPlotMinMaxIndex::Range))(points.constData(), from, to, low, high);
            (grown.*(finite ? &CPlotMinMaxIndex::FiniteRange : &CPlotMinMaxIndex::Range))(points.constData(), from, to, grownLow, grownHigh);
            double expectLow = kInf;
            double expectHigh = -kInf;
            for (int i = from; i < to; ++i) {
                const double v = points.at(i).value;
                if (!std::isnan(v) && (!finite || std::isfinite(v))) {
                    expectLow = std::min(expectLow, v);
                    expectHigh = std::max(expectHigh, v);
                }
            }
            const QString where = QStringLiteral("[%1, %2)%3").arg(from).arg(to).arg(finite ? " finite" : "");
            QVERIFY2(low == grownLow && high == grownHigh, qPrintable(where));
            // Stricter than CheckAllRuns: a run without a usable value has to give exactly plus
            // infinity for low and minus infinity for high, not just any inverted pair.
            QVERIFY2(low == expectLow && high == expectHigh, qPrintable(where));
        }
    }
}

// Appends that continue the curve, appends that land inside it, the oldest points dropped,
// points replaced through data(): the fits and the index follow each.
void tst_PlotMinMaxIndex::graphKeepsIndexThroughChanges()
{
    CPlotKit plot;
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("v"), QString(), 0, QString(), 0);
    // Looks at the points by key, both ends included, and leaves out NaN and infinities, then asks
    // FindValueRange the same question. An empty result means they agree.
    auto expectRange = [&](double lower, double upper) -> QString {
        double low = kInf;
        double high = -kInf;
        for (int i = 0; i < graph->PointCount(); ++i) {
            const double key = graph->KeyAt(i);
            const double value = graph->ValueAt(i);
            if (key >= lower && key <= upper && std::isfinite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
        QCPRange found;
        const bool any = graph->FindValueRange(QCPRange(lower, upper), found);
        if (any != (low <= high))
            return QStringLiteral("found %1 in %2..%3").arg(any).arg(lower).arg(upper);
        if (any && (found.lower != low || found.upper != high))
            return QStringLiteral("%1..%2 in %3..%4, expected %5..%6")
                .arg(found.lower)
                .arg(found.upper)
                .arg(lower)
                .arg(upper)
                .arg(low)
                .arg(high);
        return QString();
    };
    // Tries 25 key windows: ends beyond the curve, on its end points, between points and well
    // inside. With keys 0, 2, up to 598 the narrowest is 299 to 302, which holds just the keys 300
    // and 302.
    auto checkAll = [&](const char *step) {
        const int n = graph->PointCount();
        const double first = graph->FirstKey();
        const double last = graph->LastKey();
        for (double lower : {first - 1, first, first + 0.5, first + 37, (first + last) / 2})
            for (double upper : {last + 1, last, last - 0.5, last - 50, (first + last) / 2 + 3}) {
                const QString fault = expectRange(lower, upper);
                if (!fault.isEmpty())
                    return QStringLiteral("%1 (%2 points): %3").arg(QLatin1String(step)).arg(n).arg(fault);
            }
        return QString();
    };

    QVector<double> values;
    for (int i = 0; i < 1000; ++i)
        values.append(ValueAt(QStringLiteral("infinities"), i));
    graph->AppendSamples(values, -1, 1);
    QString fault = checkAll("appended");
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // 1000 points less 133, then 77 more at the end, leave 944. Passing LastKey() continues the
    // curve behind its last point.
    graph->DropOldest(133);
    graph->AppendSamples(values.mid(0, 77), graph->LastKey(), 1);
    fault = checkAll("window slid");
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // Keys inside the curve are merged: the positions after them move.
    graph->AppendPoints({500.5, 600.5, 700.25}, {5000, -5000, kNaN});
    // 5000 and -5000 lie outside the noise, so a window over those keys shows at once if the index
    // still describes the positions before the merge. The NaN has to leave the bounds alone.
    fault = checkAll("merged inside");
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    graph->AppendSamples({1, 2, 3}, graph->LastKey(), 1);
    fault = checkAll("appended after a merge");
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // Replaced behind the graph's back with another count and other end keys.
    QVector<QCPGraphData> replaced;
    // The values stay within -10 and 10, so a bound left over from the earlier noise would stand
    // out.
    for (int i = 0; i < 300; ++i)
        replaced.append(QCPGraphData(i * 2.0, std::sin(i) * 10));
    // The flag tells the container that the points are already sorted by key, which holds because
    // the keys rise by 2.
    graph->data()->set(replaced, true);
    fault = checkAll("replaced through data()");
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // Asks for more than the 300 points held, which has to empty the curve. A curve without points
    // and, below, one with nothing finite both report no range.
    graph->DropOldest(1000);
    QCPRange none;
    QVERIFY(!graph->FindValueRange(QCPRange(-1e9, 1e9), none));
    graph->AppendSamples({kNaN, kNaN, kInf}, -1, 1);
    QVERIFY(!graph->FindValueRange(QCPRange(-1e9, 1e9), none));
}

QTEST_MAIN(tst_PlotMinMaxIndex)
#include "tst_plotminmaxindex.moc"
