// The plot widget offscreen: curves, sub-plots and axis sides, the coalesced replot, measuring,
// markers, CSV import and export, PNG export, the settings dialog and the context menu.
#include "cplotkit.h"
#include "dyntablewidget.h"
#include "fakeprompter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Records what the context menu would do instead of opening it.
class TestPlot : public CPlotKit
{
public:
    using CPlotKit::BuildContextMenu;

    // The override takes the skip flag down itself, so one right drag swallows exactly one
    // request. If the flag stayed set, the plain right click that follows in
    // rightDragZoomsWithoutMenu would be counted as skipped instead of opened.
    void contextMenuRequest(const QPoint &) override
    {
        if (IsSkipNextMenu()) {
            SetSkipNextMenu(false);
            ++skipped;
            return;
        }
        ++opened;
    }

    // Counted apart, so a test can tell a request that was swallowed from one that never arrived:
    // after a right drag it expects skipped 1 and opened 0.
    int opened = 0;
    int skipped = 0;
};

// Searches depth first in menu order and returns the first match. An action that opens a submenu
// is compared by its own title before its entries are searched. The result is null when no text
// matches, and callers that trigger it at once rely on the text being there.
QAction *FindAction(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction *inner = FindAction(*action->menu(), text))
                return inner;
    }
    return nullptr;
}

// Looks at the top level only: a submenu appears as the text of the action that opens it, and its
// entries are not listed. Separators are left out because they would show up as empty strings.
QStringList ActionTexts(const QMenu &menu)
{
    QStringList texts;
    for (QAction *action : menu.actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

// Gives from, from + 1 and so on, so Keys(3, 2) is {3, 4} and a count of 0 gives an empty vector.
// These are the keys AppendSamples produces with step 1, which lets a plain QCPGraph be filled
// with the same points.
QVector<double> Keys(int from, int count)
{
    QVector<double> keys(count);
    for (int i = 0; i < count; ++i)
        keys[i] = from + i;
    return keys;
}

// Qt separates the button that caused the event from the buttons held after it. A press therefore
// passes the button in both, a move passes Qt::NoButton with the held button, and a release passes
// the button with Qt::NoButton as the held set.
void SendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               const QPoint &pos)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so the plot has already handled the event when the
    // caller checks it, with no event loop in between.
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Each test builds its own plot, so
// curves, sub-plots and cursors do not carry over from one test to the next.
class tst_CPlotKit : public QObject
{
    Q_OBJECT

private slots:
    void addGraphKeysCurvesByName();
    void addGraphChoosesFreeColours();
    void addGraphColoursOnceThePoolIsTaken();
    void appendKeepsKeysSorted();
    void dropOldestAndEmptyCurve();
    // Qt Test recognises the _data suffix: this slot fills the table, and the slot of the same
    // name without the suffix runs once for each row. Renaming one of a pair without the other
    // breaks the link.
    void valueRangeOverEveryPoint_data();
    void valueRangeOverEveryPoint();
    void setPointsReplacesEveryPoint_data();
    void setPointsReplacesEveryPoint();
    void swapPointsExchangesPointsAndIndex_data();
    void swapPointsExchangesPointsAndIndex();
    void fitValueAxisOnlyEnlargesFromNewPoints();
    void denseCurveKeepsPeaksAndGaps();
    void moveToSubMakesSubPlots();
    void compactSubsRenumbersAndKeepsRanges();
    void removeEmptySubDropsOnlyTrailing();
    void switchSubModeLaysOutColumns();
    void yAxisSides();
    void removingCurvesCleansLegendsAndTracers();
    void legendEntriesFollowNameAndFont();
    void legendEntriesAreSizedAsQCustomPlotSizesThem();
    void legendEntriesCutByTheEdgeAreDrawn();
    void legendEntriesBelowThePlotAreNotMeasured();
    void replotsAreCoalescedAndSkippedWhileHidden();
    void resizesDrawOnceWhenPainted();
    void measureCursorsFillTheTable();
    void startPlotAndMarkers();
    void graphSetAcceptCancelAndRefusal();
    void exportImportRoundTrip();
    void importRefusesWithMessage_data();
    void importRefusesWithMessage();
    void exportThroughChoosers();
    void pngExportHasAskedSize_data();
    void pngExportHasAskedSize();
    void contextMenuChangesColour();
    void rightDragZoomsWithoutMenu();
    void englishTexts();
};

// The variable name is the key of a curve and the description is only what is shown, so the test
// changes the two independently and looks curves up by name throughout.
void tst_CPlotKit::addGraphKeysCurvesByName()
{
    CPlotKit plot;
    // The arguments are the variable name, the description, the sub-plot index, the colour text
    // (empty lets the plot choose) and the Y axis side, where 0 is left and 1 is right.
    CPlotGraph *speed = plot.AddGraph(QStringLiteral("motor.speed"), QStringLiteral("转速"), 0, QString(), 0);
    QVERIFY(speed);
    QCOMPARE(speed->VarName(), QStringLiteral("motor.speed"));
    QCOMPARE(speed->name(), QStringLiteral("转速"));
    // The description is also kept in the baseDesc property, from which UpdateGraphDisplayName
    // rebuilds the shown name further down. Setting the property alone does not rename the curve.
    QCOMPARE(speed->property("baseDesc").toString(), QStringLiteral("转速"));
    QCOMPARE(plot.FindGraph(QStringLiteral("motor.speed")), speed);
    // The whole name has to match; the part before the dot finds nothing.
    QVERIFY(!plot.FindGraph(QStringLiteral("motor")));

    // One curve per name: adding it again returns the existing curve unchanged.
    QCOMPARE(plot.AddGraph(QStringLiteral("motor.speed"), QStringLiteral("other"), 3, QStringLiteral("red"), 1), speed);
    QCOMPARE(plot.graphCount(), 1);
    // The repeated call asked for sub-plot 3. The count still being 1 shows that a known name
    // returns before any sub-plot is made for it.
    QCOMPARE(plot.GetSubCount(), 1);
    // An empty name cannot serve as a key, so the call returns null and adds nothing.
    QVERIFY(!plot.AddGraph(QString(), QStringLiteral("x"), 0, QString(), 0));

    // Without a description the variable name stands in as the shown name.
    CPlotGraph *plain = plot.AddGraph(QStringLiteral("counter"), QString(), 0, QString(), 0);
    QCOMPARE(plain->name(), QStringLiteral("counter"));
    plain->setProperty("baseDesc", QStringLiteral("计数"));
    plot.UpdateGraphDisplayName();
    QCOMPARE(plain->name(), QStringLiteral("计数"));
    QCOMPARE(plot.Graphs(), (QList<CPlotGraph *>{speed, plain}));
    QCOMPARE(plot.GraphAt(1), plain);
    QVERIFY(!plot.GraphAt(2));

    // A curve taken away, by a plain QCustomPlot call or with all the others, is no longer
    // found by its name, and the name takes a new curve.
    plot.removeGraph(speed);
    // QCustomPlot deletes a graph when it removes it, so speed dangles from here on. The lookup
    // must have dropped its entry too, or it would hand out the dead pointer.
    QVERIFY(!plot.FindGraph(QStringLiteral("motor.speed")));
    CPlotGraph *again = plot.AddGraph(QStringLiteral("motor.speed"), QString(), 0, QString(), 0);
    QVERIFY(again);
    QCOMPARE(plot.FindGraph(QStringLiteral("motor.speed")), again);
    QCOMPARE(plot.graphCount(), 2);
    plot.removeAllGraphs();
    QVERIFY(!plot.FindGraph(QStringLiteral("motor.speed")));
    QVERIFY(!plot.FindGraph(QStringLiteral("counter")));
}

void tst_CPlotKit::addGraphChoosesFreeColours()
{
    CPlotKit plot;
    CPlotGraph *a = plot.AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);
    CPlotGraph *b = plot.AddGraph(QStringLiteral("b"), QString(), 0, QString(), 0);
    QCOMPARE(a->pen().color(), ColorPool::GetColor(0));
    QCOMPARE(b->pen().color(), ColorPool::GetColor(1));
    plot.removeGraph(a);
    // The colour of the removed curve is free again.
    CPlotGraph *c = plot.AddGraph(QStringLiteral("c"), QString(), 0, QString(), 0);
    // The free colour with the lowest index is taken, not the one after the last used: b still
    // holds 1, so c gets 0.
    QCOMPARE(c->pen().color(), ColorPool::GetColor(0));
    CPlotGraph *d = plot.AddGraph(QStringLiteral("d"), QString(), 0, QStringLiteral("#123456"), 0);
    QCOMPARE(d->pen().color(), QColor(0x12, 0x34, 0x56));
    CPlotGraph *e = plot.AddGraph(QStringLiteral("e"), QString(), 0, QStringLiteral("no colour"), 0);
    // Text that is no colour counts as no choice. Colours 0 and 1 are held by c and b, and d has a
    // colour of its own, so the next free one is 2.
    QCOMPARE(e->pen().color(), ColorPool::GetColor(2));
    // The index wraps in both directions: -1 is the last colour and Count() is the first again, so
    // callers may pass a running number without limiting it.
    QCOMPARE(ColorPool::GetColor(-1), ColorPool::GetColor(ColorPool::Count() - 1));
    QCOMPARE(ColorPool::GetColor(ColorPool::Count()), ColorPool::GetColor(0));
}

// Choosing a colour falls back in three steps: a pool colour not close to any curve's, then one
// that no curve has exactly, then the pool taken round by the number of curves. Each plot below
// forces one of these steps.
void tst_CPlotKit::addGraphColoursOnceThePoolIsTaken()
{
    const int pool = ColorPool::Count();
    // Moves blue by a single step and stays within 0 to 255: a blue of 255 becomes 254, any other
    // goes up by one. The result looks the same but does not compare equal.
    const auto nearly = [](const QColor &color) {
        return QColor(color.red(), color.green(), color.blue() < 255 ? color.blue() + 1 : color.blue() - 1);
    };
    // QColor::name() gives the #rrggbb text that AddGraph takes as a colour.
    const auto named = [](const QColor &color) { return color.name(); };

    // A project's own colour close to a pool colour rules that one out.
    CPlotKit close;
    close.AddGraph(QStringLiteral("own"), QString(), 0, named(nearly(ColorPool::GetColor(0))), 0);
    QCOMPARE(close.AddGraph(QStringLiteral("next"), QString(), 0, QString(), 0)->pen().color(),
             ColorPool::GetColor(1));

    // Every pool colour close to a curve's, none equal: the first one no curve has.
    CPlotKit alike;
    // The curves are added from the last pool colour down to the first, so the near twin of colour
    // 0 comes last. Colour 0 is still expected, which ties the choice to the pool's order and not
    // to the order of the curves.
    for (int c = pool - 1; c >= 0; --c)
        alike.AddGraph(QStringLiteral("own%1").arg(c), QString(), 0, named(nearly(ColorPool::GetColor(c))), 0);
    QCOMPARE(alike.AddGraph(QStringLiteral("next"), QString(), 0, QString(), 0)->pen().color(),
             ColorPool::GetColor(0));

    // Every pool colour taken: the pool's colour for the number of curves.
    CPlotKit full;
    for (int c = 0; c < pool; ++c)
        QCOMPARE(full.AddGraph(QStringLiteral("c%1").arg(c), QString(), 0, QString(), 0)->pen().color(),
                 ColorPool::GetColor(c));
    for (int extra = 0; extra < 3; ++extra) {
        CPlotGraph *graph = full.AddGraph(QStringLiteral("x%1").arg(extra), QString(), 0, QString(), 0);
        // graphCount() already includes the new curve, hence the -1. The first extra curve finds a
        // full pool before it, so its index is Count(), which wraps to colour 0; the next two go
        // on from there.
        QCOMPARE(graph->pen().color(), ColorPool::GetColor(full.graphCount() - 1));
    }
}

void tst_CPlotKit::appendKeepsKeysSorted()
{
    CPlotKit plot;
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("v"), QString(), 0, QString(), 0);
    // Sample i, counted from 0, lands at the given last key plus (i + 1) times the step. An empty
    // curve reports 0 as its last key, so these three land at 1, 2 and 3.
    graph->AppendSamples({1, 2, 3}, graph->LastKey(), 1.0);
    QCOMPARE(graph->PointCount(), 3);
    QCOMPARE(graph->FirstKey(), 1.0);
    QCOMPARE(graph->LastKey(), 3.0);
    graph->AppendSamples({4, 5}, graph->LastKey(), 0.5);
    // The step may change between calls: from key 3 with step 0.5 the two samples land at 3.5 and
    // 4.
    QCOMPARE(graph->KeyAt(3), 3.5);
    QCOMPARE(graph->KeyAt(4), 4.0);
    QCOMPARE(graph->LastValue(), 5.0);
    // Keys inside the curve and keys out of order are merged into place.
    graph->AppendPoints({2.5, 0.5, 10}, {25, 5, 100});
    QVector<double> keys;
    for (int i = 0; i < graph->PointCount(); ++i)
        keys.append(graph->KeyAt(i));
    // Of the three points added, 0.5 goes to the front, 2.5 between 2 and 3, and 10 to the end.
    // The value has to travel with its key, so index 3 now holds 25.
    QCOMPARE(keys, (QVector<double>{0.5, 1, 2, 2.5, 3, 3.5, 4, 10}));
    QCOMPARE(graph->ValueAt(3), 25.0);
    // There are eight points, so index 8 is one past the end. An index outside the curve answers
    // NaN instead of reading beyond the data.
    QVERIFY(std::isnan(graph->ValueAt(8)));
    QVERIFY(std::isnan(graph->KeyAt(-1)));
}

void tst_CPlotKit::dropOldestAndEmptyCurve()
{
    CPlotKit plot;
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("v"), QString(), 0, QString(), 0);
    // An empty curve reports 0: the first sample lands one step after it.
    QCOMPARE(graph->LastKey(), 0.0);
    QCOMPARE(graph->LastValue(), 0.0);
    QCOMPARE(graph->FirstKey(), 0.0);
    graph->AppendSamples({10, 11, 12, 13, 14}, graph->LastKey(), 1.0);
    QCOMPARE(graph->FirstKey(), 1.0);
    // The samples lie at keys 1 to 5. Dropping two leaves 3, 4 and 5 with their keys unchanged, so
    // the next sample still follows the old last key and lands at 6.
    graph->DropOldest(2);
    QCOMPARE(graph->PointCount(), 3);
    QCOMPARE(graph->FirstKey(), 3.0);
    QCOMPARE(graph->ValueAt(0), 12.0);
    graph->AppendSamples({15}, graph->LastKey(), 1.0);
    QCOMPARE(graph->LastKey(), 6.0);
    graph->DropOldest(0);
    QCOMPARE(graph->PointCount(), 4);
    // A count larger than the curve empties it, and the caller need not limit the number first.
    // Dropping 0 above left all four points in place.
    graph->DropOldest(100);
    QCOMPARE(graph->PointCount(), 0);
    // Pending values are samples held beside the curve's points. Clearing has to empty them as
    // well, or values from before the clear could still reach the curve afterwards.
    graph->pendingValues = {1, 2};
    graph->AppendSamples({1}, 0, 1);
    plot.ClearGraphData();
    QCOMPARE(graph->PointCount(), 0);
    QVERIFY(graph->pendingValues.isEmpty());
}

void tst_CPlotKit::valueRangeOverEveryPoint_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<QVector<double>>("values");

    // A sine with a few special points: the highest value sits at index 12345, the lowest at the
    // very last index, and one point in every thousand is NaN, from index 3 on. Neither extreme
    // falls on a NaN index, and both lie in the half that is appended second.
    QVector<double> spiky(20000);
    for (int i = 0; i < spiky.size(); ++i)
        spiky[i] = std::sin(i / 77.0) + (i == 12345 ? 50 : 0) + (i == 19999 ? -60 : 0) + (i % 1000 == 3 ? nan : 0);
    QTest::newRow("few points") << QVector<double>{3, -2, 7};
    QTest::newRow("NaN holes") << QVector<double>{nan, 4, nan, -1};
    QTest::newRow("infinities") << QVector<double>{1, inf, -inf, 2};
    // No range exists here, so this row tests the found flag and not the numbers.
    QTest::newRow("only NaN") << QVector<double>{nan, nan};
    QTest::newRow("many blocks, spikes, holes") << spiky;
}

void tst_CPlotKit::valueRangeOverEveryPoint()
{
    QFETCH(QVector<double>, values);

    // The curve's value range over every point (what fitting the axes asks for) against the
    // plain graph's, as the curve grows, loses its oldest points and is replaced whole.
    CPlotKit plot;
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("v"), QString(), 0, QString(), 0);
    // A QCPGraph registers itself with the plot of its axes, which owns and deletes it, so it
    // needs no delete here. It serves as the reference for how NaN and infinite values count.
    auto *plain = new QCPGraph(plot.xAxis, plot.yAxis);
    // The found flags are compared first, because a range means something only when one was found.
    // A failing QVERIFY2 returns from the lambda alone, so the later steps still run and each
    // reports under its own label.
    auto check = [&](const char *when) {
        bool found = false;
        bool plainFound = false;
        const QCPRange range = graph->getValueRange(found);
        const QCPRange expected = plain->getValueRange(plainFound);
        QVERIFY2(found == plainFound, when);
        if (found)
            QVERIFY2(range == expected, qPrintable(QStringLiteral("%1: %2 .. %3 against %4 .. %5")
                                                       .arg(QLatin1String(when))
                                                       .arg(range.lower)
                                                       .arg(range.upper)
                                                       .arg(expected.lower)
                                                       .arg(expected.upper)));
    };
    // Each row has at least two values, so the first half is never empty. With an empty one
    // LastKey() would report 0 and the second part would start at key 1, while the reference
    // starts at 0.
    const int half = values.size() / 2;
    // A last key of -1 with step 1 makes the first key 0, the same as Keys(0, half).
    graph->AppendSamples(values.mid(0, half), -1, 1);
    plain->addData(Keys(0, half), values.mid(0, half), true);
    check("first half");
    graph->AppendSamples(values.mid(half), graph->LastKey(), 1);
    plain->addData(Keys(half, values.size() - half), values.mid(half), true);
    check("grown");
    graph->DropOldest(values.size() / 3 + 1);
    // Keys start at 0 and rise by 1, so dropping the n oldest points equals removing every key
    // below n. For 20000 values both drop 6667 points.
    plain->data()->removeBefore(values.size() / 3 + 1);
    check("oldest dropped");
    QVector<double> replaced = values;
    // Turning the values round moves the extremes: the lowest goes from index 19999 to 0 and the
    // highest from 12345 to 7654. A range remembered by position from before would come out wrong.
    std::reverse(replaced.begin(), replaced.end());
    graph->SetPoints(Keys(0, replaced.size()), replaced);
    plain->setData(Keys(0, replaced.size()), replaced, true);
    check("replaced");
}

void tst_CPlotKit::setPointsReplacesEveryPoint_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QVector<double>>("keys");
    QTest::addColumn<QVector<double>>("values");

    // The spike at index 2500 lifts one point well above the sine, whose height is 3, so the range
    // is right only if that one point is read.
    QVector<double> wave(5000);
    for (int i = 0; i < wave.size(); ++i)
        wave[i] = 3 * std::sin(i / 40.0) + (i == 2500 ? 9 : 0);
    QTest::newRow("as many, in order") << 4 << QVector<double>{1, 2, 3, 4} << QVector<double>{-5, 6, 7, 8};
    // Count and keys match what the curve already holds and only the values differ, so neither can
    // be used to conclude that nothing changed.
    QTest::newRow("as many at the same keys, many blocks") << wave.size() << Keys(0, wave.size()) << wave;
    // Points given out of order have to be sorted by key with their values attached: the expected
    // curve is 10, 20, 30, 40 at keys 1 to 4.
    QTest::newRow("as many, out of order") << 4 << QVector<double>{3, 1, 4, 2} << QVector<double>{30, 10, 40, 20};
    QTest::newRow("fewer") << 6000 << QVector<double>{0.5, 1.5} << QVector<double>{-1, 1};
    QTest::newRow("more") << 2 << QVector<double>{1, 2, 3} << QVector<double>{9, 8, 7};
    // Only complete pairs are taken. The fourth key has no value and is left out, which leaves
    // three points.
    QTest::newRow("keys beyond the values") << 3 << QVector<double>{1, 2, 3, 4} << QVector<double>{4, 5, 6};
    QTest::newRow("none") << 3 << QVector<double>{} << QVector<double>{};
}

void tst_CPlotKit::setPointsReplacesEveryPoint()
{
    QFETCH(int, before);
    QFETCH(QVector<double>, keys);
    QFETCH(QVector<double>, values);

    CPlotKit plot;
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("v"), QString(), 0, QString(), 0);
    // Every old value is 1000, far from all the new ones, so an old point or an old range that
    // survives the replacement shows in the final check.
    graph->AppendSamples(QVector<double>(before, 1000.0), -1, 1);
    graph->pendingValues = {1, 2};
    bool found = false;
    QCOMPARE(graph->getValueRange(found), QCPRange(1000, 1000)); // the block index made

    graph->SetPoints(keys, values);
    const int n = std::min(keys.size(), values.size());
    // The map puts the expected points in key order whatever order the row gives them in. It would
    // keep only the last of two equal keys, so rows need distinct keys.
    QMap<double, double> expected;
    for (int i = 0; i < n; ++i)
        expected.insert(keys.at(i), values.at(i));
    QCOMPARE(graph->PointCount(), n);
    int i = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it, ++i) {
        QCOMPARE(graph->KeyAt(i), it.key());
        QCOMPARE(graph->ValueAt(i), it.value());
    }
    QVERIFY(graph->pendingValues.isEmpty());
    const QCPRange range = graph->getValueRange(found);
    // An emptied curve must say that it has no range; for the row without points n is 0 and found
    // has to be false.
    QCOMPARE(found, n > 0);
    if (found) {
        const auto minmax = std::minmax_element(values.cbegin(), values.cbegin() + n);
        QCOMPARE(range, QCPRange(*minmax.first, *minmax.second));
    }
}

void tst_CPlotKit::swapPointsExchangesPointsAndIndex_data()
{
    QTest::addColumn<int>("dropped");   // oldest points the curve dropped before the exchange
    QTest::addColumn<QString>("index"); // what the index handed over was built for

    QTest::newRow("index of the points") << 0 << QStringLiteral("points");
    QTest::newRow("index of earlier points") << 0 << QStringLiteral("other");
    QTest::newRow("no index") << 0 << QStringLiteral("none");
    QTest::newRow("curve that dropped its oldest points") << 300 << QStringLiteral("points");
}

// Points made elsewhere (a worker, say) with their index: the curve takes both and hands back
// exactly the points it held; a range read afterwards is right whatever index came with them.
void tst_CPlotKit::swapPointsExchangesPointsAndIndex()
{
    QFETCH(int, dropped);
    QFETCH(QString, index);

    CPlotKit plot;
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("v"), QString(), 0, QString(), 0);
    QVector<double> held(2000);
    for (int i = 0; i < held.size(); ++i)
        held[i] = std::cos(i / 30.0);
    graph->AppendSamples(held, -1, 1);
    // The dropped points are gone for the caller too: after 300 drops the exchange has to hand
    // back 1700 points, the first of them held[300].
    graph->DropOldest(dropped);
    graph->pendingValues = {1, 2};

    // These keys are half a unit apart and reach 2501. Index 4321 is the spike of 10, at key
    // 2160.5, while the rest stays within -2 to 2.
    QVector<QCPGraphData> points(5003);
    for (int i = 0; i < points.size(); ++i)
        points[i] = QCPGraphData(i * 0.5, i == 4321 ? 10.0 : 2 * std::sin(i / 50.0));
    CPlotMinMaxIndex built;
    if (index == QLatin1String("points")) {
        built.Reserve(points.size());
        built.Rebuild(points.constData(), points.size());
    } else if (index == QLatin1String("other")) {
        // The index of the points held before, as a caller that kept it from an earlier exchange
        // may hand it over.
        QVector<QCPGraphData> other(1000);
        // These points all have the value 100, far above the points handed over. If the index were
        // used as it stands, the upper end of the range would be 100 instead of 10.
        for (int i = 0; i < other.size(); ++i)
            other[i] = QCPGraphData(i, 100);
        built.Rebuild(other.constData(), other.size());
    }
    // SwapPoints exchanges the contents of points, so a copy is kept to compare with. QVector
    // shares its data until one side changes, so the copy costs little.
    const QVector<QCPGraphData> given = points;
    graph->SwapPoints(points, built);

    // The vector passed in now holds what the curve had, so a caller can use the same storage for
    // its next batch.
    QCOMPARE(points.size(), held.size() - dropped);
    for (int i = 0; i < points.size(); ++i)
        QCOMPARE(points.at(i).value, held.at(i + dropped));
    QVERIFY(graph->pendingValues.isEmpty());
    QCOMPARE(graph->PointCount(), given.size());
    QCOMPARE(graph->KeyAt(given.size() - 1), given.last().key);
    // The reference is a plain scan over all the points given, independent of any index.
    double low = given.first().value;
    double high = low;
    for (const QCPGraphData &point : given) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
    bool found = false;
    QCOMPARE(graph->getValueRange(found), QCPRange(low, high));
    QVERIFY(found);
    // A part of them, the spike at key 2160.5 among them.
    QCPRange part;
    QVERIFY(graph->FindValueRange(QCPRange(2000, 2200), part));
    // The starting values lie beyond every point, so the first point inside the window replaces
    // both. The window includes its two ends, as the range asked for above does.
    double partLow = 1e9;
    double partHigh = -1e9;
    for (const QCPGraphData &point : given) {
        if (point.key >= 2000 && point.key <= 2200) {
            partLow = std::min(partLow, point.value);
            partHigh = std::max(partHigh, point.value);
        }
    }
    // Confirms that the spike really is inside the window. Without it the comparison below could
    // pass on a stretch of ordinary sine.
    QCOMPARE(partHigh, 10.0);
    QCOMPARE(part, QCPRange(partLow, partHigh));

    // Appending after the exchange goes on from the points taken.
    graph->AppendSamples({-50}, graph->LastKey(), 1);
    // The new point lies below everything taken over, so the range is right only if the index is
    // extended together with the points after an exchange.
    QCOMPARE(graph->getValueRange(found).lower, -50.0);
}

void tst_CPlotKit::fitValueAxisOnlyEnlargesFromNewPoints()
{
    CPlotKit plot;
    plot.SetKeyRange(0, 100);
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("v"), QString(), 0, QString(), 0);
    QCPAxis *axis = graph->valueAxis();
    axis->setRange(-1, 1);
    graph->AppendSamples({0.5, -0.5}, graph->LastKey(), 1.0);
    // With true the fit considers only points added since the last fit and may only widen the
    // axis, which keeps it steady and cheap while samples stream in. With false it measures
    // everything in view again.
    plot.FitValueAxis(graph, true);
    QCOMPARE(axis->range(), QCPRange(-1, 1)); // inside: unchanged
    // These land at keys 3 and 4, both inside the view of 0 to 100.
    graph->AppendSamples({10, -20}, graph->LastKey(), 1.0);
    plot.FitValueAxis(graph, true);
    QVERIFY(axis->range().lower <= -20 && axis->range().upper >= 10);
    const QCPRange enlarged = axis->range();
    graph->AppendSamples({0}, graph->LastKey(), 1.0);
    plot.FitValueAxis(graph, true);
    QCOMPARE(axis->range(), enlarged); // never shrinks
    // Points beyond the right edge do not count until they come into view.
    graph->AppendPoints({200}, {1000});
    plot.FitValueAxis(graph, true);
    QCOMPARE(axis->range(), enlarged);
    plot.SetKeyRange(0, 300);
    plot.FitValueAxis(graph, true);
    // The point at key 200 arrived before the last two fits, yet it has to count now that the view
    // reaches 300. Points out of view therefore must not be ticked off as already seen.
    QVERIFY(axis->range().upper >= 1000);
    // A full fit looks at every point in view and may shrink.
    plot.SetKeyRange(0, 3.5);
    plot.FitValueAxis(graph, false);
    QVERIFY(axis->range().lower < -0.5 && axis->range().lower > -2.0); // -20 at key 4 is out of view
    // In view are keys 1, 2 and 3 with the values 0.5, -0.5 and 10. The limits leave room for a
    // margin around -0.5 to 10 without fixing how wide it is.
    QVERIFY(axis->range().upper > 10 && axis->range().upper < 12);
}

// Far more points than pixel columns must be thinned out for drawing. The test reads the pixels to
// see that a single high point survives the thinning and that a run of NaN stays open instead of
// being bridged by a line.
void tst_CPlotKit::denseCurveKeepsPeaksAndGaps()
{
    CPlotKit plot;
    plot.resize(800, 400);
    // A legend would lie over the plot area and show a sample line in the curve's colour, which
    // the pixel search would take for the curve.
    plot.SetLegendVisible(false);
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("dense"), QString(), 0, QString(), 0);
    QVector<double> values(100000, 0.0);
    values[50000] = 1000; // one point among 100,000
    for (int i = 70000; i < 80000; ++i)
        values[i] = std::numeric_limits<double>::quiet_NaN();
    graph->AppendSamples(values, -1, 1);
    plot.SetKeyRange(0, 99999);
    plot.yAxis->setRange(-100, 1100);
    plot.replot();
    const QImage image = plot.toPixmap().toImage();
    const QRect area = plot.axisRect()->rect();
    const QColor colour = graph->pen().color();
    // Looks down one pixel column for the curve's exact colour, limited to the plot area so that
    // axis labels and the image border are never read.
    auto drawn = [&](int x, int yFrom, int yTo) {
        for (int y = std::max(yFrom, area.top()); y <= std::min(yTo, area.bottom()); ++y)
            if (image.pixelColor(x, y) == colour)
                return true;
        return false;
    };
    const int zero = int(plot.yAxis->coordToPixel(0));
    const int peak = int(plot.yAxis->coordToPixel(1000));
    // One point in 100000 shares its column with more than a hundred others, so this holds only if
    // thinning keeps the highest value of each column.
    QVERIFY(drawn(int(plot.xAxis->coordToPixel(50000)), peak - 1, peak + 1));
    int gapColumns = 0;
    // The axes' inner tick marks cover the first and last few columns.
    for (int x = area.left() + 8; x < area.right() - 8; ++x) {
        const double key = plot.xAxis->pixelToCoord(x + 0.5);
        // The NaN run covers keys 70000 to 79999. A column at either end may hold both real points
        // and NaN, so 500 keys on each side are left unchecked.
        if (key > 70500 && key < 79500) {
            QVERIFY2(!drawn(x, area.top(), area.bottom()), qPrintable(QString::number(x)));
            ++gapColumns;
        } else if (key < 69500 || key > 80500) {
            QVERIFY2(drawn(x, zero - 1, zero + 1), qPrintable(QString::number(x)));
        }
    }
    // The checks in the loop pass trivially if no column falls into the gap. The 9000 keys checked
    // are about 9 percent of the width, so a count above 10 shows that the gap was really looked
    // at.
    QVERIFY(gapColumns > 10);
    // A plot too small to hold a column draws nothing and returns.
    QVERIFY(!plot.toPixmap(2, 2).isNull());
}

void tst_CPlotKit::moveToSubMakesSubPlots()
{
    CPlotKit plot;
    CPlotGraph *a = plot.AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);
    CPlotGraph *b = plot.AddGraph(QStringLiteral("b"), QString(), 2, QString(), 0);
    // Asking for index 2 makes the sub-plots before it as well, so the plot now has 0, 1 and 2,
    // with 1 empty. AddSub returns the index of the one it appends.
    QCOMPARE(plot.GetSubCount(), 3);
    QCOMPARE(plot.GetSubIndexForGraph(b), 2);
    QCOMPARE(plot.AddSub(), 3);
    plot.MoveToSub(a, 3);
    QCOMPARE(plot.GetSubIndexForGraph(a), 3);
    QCOMPARE(plot.GetSubRect(3)->axis(QCPAxis::atBottom), a->keyAxis());
    // Each sub-plot has its own legend, and the curve's entry moved with it.
    QVERIFY(!plot.legend->itemWithPlottable(a));
    // The legends are found through the inset layout of each axis rect, and the number holding an
    // entry for a is counted. Exactly one must: 0 would mean the entry was lost in the move, 2
    // that the old one stayed behind.
    int legends = 0;
    for (int i = 0; i < plot.GetSubCount(); ++i)
        for (QCPLayoutElement *element : plot.GetSubRect(i)->insetLayout()->elements(false))
            if (auto *legend = qobject_cast<QCPLegend *>(element))
                legends += legend->itemWithPlottable(a) ? 1 : 0;
    QCOMPARE(legends, 1);
    QVERIFY(!plot.legend->itemWithPlottable(b)); // b went into the legend of sub-plot 2 only
    // The sub-plots share one X range.
    plot.SetKeyRange(5, 50);
    for (int i = 0; i < plot.GetSubCount(); ++i)
        QCOMPARE(plot.GetSubRect(i)->axis(QCPAxis::atBottom)->range(), QCPRange(5, 50));
    // Changing the range of one bottom axis directly, as dragging with the mouse does, must reach
    // the others too and not only a call to SetKeyRange.
    plot.GetSubRect(2)->axis(QCPAxis::atBottom)->setRange(7, 8);
    QCOMPARE(plot.GetKeyRange(), QCPRange(7, 8));
    // Indexes are bounded.
    plot.MoveToSub(a, 1000);
    // An index beyond the limit is brought down to the last allowed one, and the sub-plots up to
    // it are made. Once the limit is reached, AddSub just returns that last index.
    QCOMPARE(plot.GetSubCount(), CPlotKit::kMaxSubs);
    QCOMPARE(plot.GetSubIndexForGraph(a), CPlotKit::kMaxSubs - 1);
    QCOMPARE(plot.AddSub(), CPlotKit::kMaxSubs - 1);
}

void tst_CPlotKit::compactSubsRenumbersAndKeepsRanges()
{
    CPlotKit plot;
    CPlotGraph *a = plot.AddGraph(QStringLiteral("a"), QString(), 1, QString(), 0);
    CPlotGraph *b = plot.AddGraph(QStringLiteral("b"), QString(), 3, QString(), 1);
    CPlotGraph *c = plot.AddGraph(QStringLiteral("c"), QString(), 3, QString(), 0);
    // Each used axis gets a range of its own before compacting, so it can be told afterwards
    // whether a curve kept its range or picked up that of another axis.
    plot.GetSubRect(1)->axis(QCPAxis::atLeft)->setRange(-7, 7);
    plot.GetSubRect(3)->axis(QCPAxis::atRight)->setRange(100, 200);
    plot.GetSubRect(3)->axis(QCPAxis::atLeft)->setRange(-3, 3);
    QCOMPARE(plot.GetSubCount(), 4);

    plot.CompactSubs();
    // Sub-plots 0 and 2 hold no curve and disappear: a moves from 1 to 0, while b and c move
    // together from 3 to 1 and keep their sides and ranges.
    QCOMPARE(plot.GetSubCount(), 2);
    QCOMPARE(plot.GetSubIndexForGraph(a), 0);
    QCOMPARE(plot.GetSubIndexForGraph(b), 1);
    QCOMPARE(plot.GetSubIndexForGraph(c), 1);
    QCOMPARE(plot.GetYAxisSide(b), 1);
    QCOMPARE(plot.GetYAxisSide(c), 0);
    QCOMPARE(a->valueAxis()->range(), QCPRange(-7, 7));
    QCOMPARE(b->valueAxis()->range(), QCPRange(100, 200));
    QCOMPARE(c->valueAxis()->range(), QCPRange(-3, 3));
    QVERIFY(plot.GetSubRect(1)->axis(QCPAxis::atRight)->visible());
    QVERIFY(!plot.GetSubRect(0)->axis(QCPAxis::atRight)->visible());

    // With no curves at all one sub-plot stays.
    plot.removeGraph(a);
    plot.removeGraph(b);
    plot.removeGraph(c);
    plot.CompactSubs();
    QCOMPARE(plot.GetSubCount(), 1);
    // The layout is checked as well as the count, since an axis rect left behind in the layout
    // would go on taking up room.
    QCOMPARE(plot.plotLayout()->elementCount(), 1);
}

void tst_CPlotKit::removeEmptySubDropsOnlyTrailing()
{
    CPlotKit plot;
    CPlotGraph *a = plot.AddGraph(QStringLiteral("a"), QString(), 2, QString(), 0);
    plot.AddSub();
    plot.AddSub();
    QCOMPARE(plot.GetSubCount(), 5);
    plot.RemoveEmptySub();
    QCOMPARE(plot.GetSubCount(), 3); // sub-plots 0 and 1 are empty but keep the index of a
    QCOMPARE(plot.GetSubIndexForGraph(a), 2);
}

// In sub mode each curve gets a sub-plot of its own, filled row by row; leaving the mode puts them
// all back into one. Both changes work on curves that already exist.
void tst_CPlotKit::switchSubModeLaysOutColumns()
{
    CPlotKit plot;
    QList<CPlotGraph *> graphs;
    for (const char *name : {"a", "b", "c"})
        graphs.append(plot.AddGraph(QLatin1String(name), QString(), 0, QString(), 0));
    graphs.at(1)->AppendSamples({100, 200}, 0, 1);

    // This is a copy, so nothing happens until SetGraphParam stores and applies it. Changes made
    // below through GetGraphParam() itself act on the plot's own settings and need SwitchSubMode()
    // to take effect.
    GraphParam param = plot.GetGraphParam();
    param.subMode = true;
    param.subCols = 2;
    plot.SetGraphParam(param);
    QCOMPARE(plot.GetSubCount(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(plot.GetSubIndexForGraph(graphs.at(i)), i);
    // Three curves in two columns need two rows: the third opens row 1 at column 0.
    QCOMPARE(plot.plotLayout()->rowCount(), 2);
    QCOMPARE(plot.plotLayout()->columnCount(), 2);
    QCOMPARE(plot.plotLayout()->element(1, 0), plot.GetSubRect(2));
    // With automatic range each sub-plot fits its curve.
    QVERIFY(graphs.at(1)->valueAxis()->range().contains(100));
    QVERIFY(graphs.at(1)->valueAxis()->range().contains(200));

    graphs.append(plot.AddGraph(QStringLiteral("d"), QString(), 0, QString(), 0));
    graphs.append(plot.AddGraph(QStringLiteral("e"), QString(), 0, QString(), 0));
    plot.GetGraphParam().subCols = 9; // more columns than allowed
    plot.SwitchSubMode();
    QCOMPARE(plot.GetSubCount(), 5);
    // Nine columns are cut to the allowed number when the layout is made, and the five curves then
    // fill two rows.
    QCOMPARE(plot.plotLayout()->columnCount(), CPlotKit::kMaxSubCols);
    QCOMPARE(plot.plotLayout()->rowCount(), 2);

    plot.GetGraphParam().subMode = false;
    plot.SwitchSubMode();
    QCOMPARE(plot.GetSubCount(), 1);
    for (CPlotGraph *graph : graphs)
        QCOMPARE(plot.GetSubIndexForGraph(graph), 0);
    // Each legend entry has to come back from its sub-plot's legend into the main one, once per
    // curve.
    QCOMPARE(plot.legend->itemCount(), 5);
}

void tst_CPlotKit::yAxisSides()
{
    CPlotKit plot;
    CPlotGraph *a = plot.AddGraph(QStringLiteral("a"), QString(), 0, QString(), 1);
    QCOMPARE(plot.GetYAxisSide(a), 1);
    QVERIFY(plot.yAxis2->visible());
    a->AppendSamples({1000, 3000}, 0, 1);
    // The second argument names the side to go to, 0 for left. With no curve left on it the right
    // axis is hidden.
    plot.ToggleYAxis(a, 0);
    QCOMPARE(plot.GetYAxisSide(a), 0);
    QVERIFY(!plot.yAxis2->visible());
    // The axis it lands on had no curve: it takes the curve's range.
    plot.SetKeyRange(0, 10);
    plot.ToggleYAxis(a, 1);
    QVERIFY(plot.yAxis2->range().contains(1000) && plot.yAxis2->range().contains(3000));
    QVERIFY(!plot.yAxis->visible()); // nothing on the left: only the right axis shows
    // Moving to another sub-plot keeps the side: the curve ends on the right axis of sub-plot 1,
    // and the emptied sub-plot 0 goes back to showing its left axis.
    plot.MoveToSub(a, 1);
    QCOMPARE(plot.GetYAxisSide(a), 1);
    QVERIFY(!plot.yAxis2->visible());
    QVERIFY(plot.yAxis->visible());
    QVERIFY(plot.GetSubRect(1)->axis(QCPAxis::atRight)->visible());
}

// Measuring ties plot items to curves, and QCustomPlot itself knows nothing of that link. Removal
// through its plain calls therefore has to clean up everything that refers to the curve.
void tst_CPlotKit::removingCurvesCleansLegendsAndTracers()
{
    CPlotKit plot;
    plot.resize(600, 400);
    CPlotGraph *a = plot.AddGraph(QStringLiteral("a"), QString(), 1, QString(), 0);
    CPlotGraph *b = plot.AddGraph(QStringLiteral("b"), QString(), 0, QString(), 0);
    a->AppendSamples({1, 2, 3}, 0, 1);
    b->AppendSamples({4, 5, 6}, 0, 1);
    plot.SetMeasureCursors(1, 3);
    const int items = plot.itemCount();
    QVERIFY(items > 0);
    plot.removeGraph(a); // a plain QCustomPlot call: the tracers of a go with it
    QVERIFY(plot.itemCount() < items);
    // Drawing visits every item and legend entry, so one still pointing to the deleted curve would
    // be used here.
    QImage image = plot.toPixmap(600, 400).toImage(); // draws every item and legend
    QVERIFY(!image.isNull());
    QVERIFY(plot.IsMeasureMode());

    plot.removeAllGraphs();
    QCOMPARE(plot.graphCount(), 0);
    QCOMPARE(plot.GetSubCount(), 1);
    // With no curve left there is nothing to measure, so the mode ends and its cursor items go
    // too, while one empty sub-plot remains.
    QVERIFY(!plot.IsMeasureMode());
    QCOMPARE(plot.itemCount(), 0);
    QCOMPARE(plot.legend->itemCount(), 0);
}

void tst_CPlotKit::legendEntriesFollowNameAndFont()
{
    // An entry measures its text once and again whenever the text or its font changes.
    CPlotKit plot;
    plot.resize(800, 400);
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("g_a"), QStringLiteral("a"), 0, QString(), 0);
    plot.replot();
    QCPAbstractLegendItem *item = plot.legend->itemWithPlottable(graph);
    QVERIFY(item);
    const QRect first = item->outerRect();
    plot.replot();
    // Nothing changed between the two replots, so the remembered size must give the same place and
    // size.
    QCOMPARE(item->outerRect(), first);

    // A rename goes from the property through UpdateGraphDisplayName to the curve's name, and the
    // next replot has to notice that the remembered text no longer fits.
    graph->setProperty("baseDesc", QStringLiteral("一个很长很长的曲线名称"));
    plot.UpdateGraphDisplayName();
    plot.replot();
    const QRect renamed = item->outerRect();
    QVERIFY2(renamed.width() > first.width(), qPrintable(QStringLiteral("%1 %2").arg(renamed.width()).arg(first.width())));

    QFont large = plot.legend->font();
    large.setPointSize(large.pointSize() * 3);
    // The font reaches the legend through UpdateAppFont. The text stays the same here, so a size
    // remembered by text alone would be out of date.
    plot.UpdateAppFont(large);
    plot.replot();
    QVERIFY(item->outerRect().height() > renamed.height());
    QVERIFY(item->outerRect().width() > renamed.width());
}

void tst_CPlotKit::legendEntriesAreSizedAsQCustomPlotSizesThem()
{
    // Against QCustomPlot's own entry for the same curve: names of every sort, in fonts, icon
    // sizes, paddings and margins of every sort, each size asked for in two plots (the second
    // finds the texts the first measured).
    const QStringList names{QStringLiteral("g_var_0_0"), QStringLiteral("一个很长很长的曲线名称"), QString(),
                            QStringLiteral("  spaced  "), QStringLiteral("two\nlines"), QStringLiteral("W")};
    QFont bold;
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() * 2);
    QFont small;
    small.setPointSize(6);
    struct Look
    {
        QFont font;
        QSize icon;
        int padding;
        QMargins margins;
    };
    // The looks cover text taller than the icon, an icon of 40 pixels taller than the text, and no
    // icon at all, with margins that differ on each side.
    const QList<Look> looks{{QFont(), QSize(32, 18), 7, QMargins(7, 5, 7, 4)},
                            {bold, QSize(10, 40), 0, QMargins()},
                            {small, QSize(0, 0), 12, QMargins(1, 2, 3, 4)}};
    for (int round = 0; round < 2; ++round) {
        for (const Look &look : looks) {
            CPlotKit plot;
            plot.legend->setFont(look.font);
            plot.legend->setIconSize(look.icon);
            plot.legend->setIconTextPadding(look.padding);
            for (const QString &name : names) {
                CPlotGraph *graph = plot.AddGraph(QStringLiteral("g%1").arg(plot.graphCount()), name, 0, QString(), 0);
                // Needed for the empty name: AddGraph would show the variable name instead, so the
                // third curve would otherwise be measured as g2.
                graph->setName(name);
                // QCPLayoutElement declares minimumOuterSizeHint as public, so both entries are
                // asked through that base class. The call is virtual, so each one still runs its
                // own version.
                auto *ours = static_cast<QCPLayoutElement *>(plot.legend->itemWithPlottable(graph));
                QVERIFY(ours);
                ours->setMargins(look.margins);
                // Built for the same legend and curve but never added to the legend, so it takes
                // no room there and goes away at the end of this pass.
                QCPPlottableLegendItem theirs(plot.legend, graph);
                theirs.setMargins(look.margins);
                const QSize expected = static_cast<QCPLayoutElement &>(theirs).minimumOuterSizeHint();
                QVERIFY2(ours->minimumOuterSizeHint() == expected,
                         qPrintable(QStringLiteral("\"%1\" in %2 pt: %3x%4, QCustomPlot %5x%6")
                                        .arg(name)
                                        .arg(look.font.pointSize())
                                        .arg(ours->minimumOuterSizeHint().width())
                                        .arg(ours->minimumOuterSizeHint().height())
                                        .arg(expected.width())
                                        .arg(expected.height())));
            }
        }
    }
}

void tst_CPlotKit::legendEntriesCutByTheEdgeAreDrawn()
{
    // A legend longer than its plot: the entry the plot's lower edge cuts shows its upper half,
    // and drawing the plot taller shows the entries below it.
    CPlotKit plot;
    for (int i = 0; i < 40; ++i)
        plot.AddGraph(QStringLiteral("g_%1").arg(i), QStringLiteral("curve %1").arg(i), 0, QStringLiteral("#ff0000"), 0);
    // toPixmap lays the plot out at the size asked for, so the rectangles read next belong to a
    // plot 2000 pixels high. Each later call lays it out anew.
    QImage tall = plot.toPixmap(600, 2000).toImage();
    QCPLegend *legend = plot.legend;
    QVERIFY(legend->itemCount() == 40);
    const QRect entry = legend->item(10)->outerRect();
    const QRect later = legend->item(30)->outerRect();
    QVERIFY(entry.height() > 4 && later.bottom() < 2000);
    // Sampled two pixels inside the legend's corner, past its border line and before the first
    // entry, where nothing but the fill is drawn.
    const QColor background = tall.pixelColor(legend->outerRect().left() + 2, legend->outerRect().top() + 2);
    // Any pixel that differs from the background counts as drawn. The area is limited to the
    // image, because the entries looked at may reach past its lower edge.
    const auto marked = [&](const QImage &image, const QRect &area) {
        for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
                if (image.pixelColor(x, y) != background)
                    return true;
        return false;
    };
    QVERIFY(marked(tall, later));

    // The image ends in the middle of entry 10, so only that entry's upper half can be seen.
    // Leaving out each entry that does not fit completely would show nothing there.
    const int cut = entry.top() + entry.height() / 2;
    const QImage shortImage = plot.toPixmap(600, cut).toImage();
    QCOMPARE(legend->item(10)->outerRect(), entry); // the legend hangs from the top: same place
    QVERIFY(marked(shortImage, QRect(entry.left(), entry.top(), entry.width(), cut - entry.top())));
    QVERIFY(marked(plot.toPixmap(600, 2000).toImage(), later));
}

void tst_CPlotKit::legendEntriesBelowThePlotAreNotMeasured()
{
    // A legend far longer than its plot: the entries below the plot's lower edge, whatever the
    // entries above them measure, take the room of their icons; the legend is as wide as the
    // entries in sight need, and an entry brought into sight is sized as QCustomPlot sizes it.
    CPlotKit plot;
    // Only the last entry has the long name and it starts out far below the edge. The legend's
    // width then tells whether it was measured: narrow while out of sight, wider once in sight.
    const QString longName = QStringLiteral("一个很长很长很长很长很长的曲线名称");
    for (int i = 0; i < 40; ++i)
        plot.AddGraph(QStringLiteral("g_%1").arg(i), i == 39 ? longName : QStringLiteral("c%1").arg(i), 0,
                      QStringLiteral("#ff0000"), 0);
    QCPLegend *legend = plot.legend;
    // The size QCustomPlot's own entry would ask for, for the same curve and with the same
    // margins.
    const auto theirs = [legend](int i) {
        QCPPlottableLegendItem own(legend, static_cast<QCPPlottableLegendItem *>(legend->item(i))->plottable());
        own.setMargins(legend->item(i)->margins());
        return static_cast<QCPLayoutElement &>(own).minimumOuterSizeHint();
    };

    plot.toPixmap(600, 150);
    const int narrow = legend->outerRect().width();
    int inSight = 0;
    while (inSight < legend->itemCount() && legend->item(inSight)->outerRect().top() < 150)
        ++inSight;
    // The boundary must fall inside the list: with none in sight the loop below would check
    // nothing, and with most of them in sight entry 39 would be no test.
    QVERIFY2(inSight > 0 && inSight < 20, qPrintable(QString::number(inSight)));
    for (int i = 0; i < inSight; ++i)
        QCOMPARE(legend->item(i)->outerRect().size(), theirs(i));
    // The entry is laid out narrower than its text needs, which is the proof that the text was not
    // measured.
    QVERIFY(legend->item(39)->outerRect().width() < theirs(39).width());

    plot.toPixmap(600, 3000);
    QVERIFY(legend->item(39)->outerRect().bottom() < 3000);
    QCOMPARE(legend->item(39)->outerRect().size(), theirs(39));
    QVERIFY2(legend->outerRect().width() > narrow,
             qPrintable(QStringLiteral("%1 %2").arg(legend->outerRect().width()).arg(narrow)));
}

// QueueReplot may be called once per sample. The test counts finished replots to show that a burst
// of requests ends in a single one, and that a hidden plot does not draw.
void tst_CPlotKit::replotsAreCoalescedAndSkippedWhileHidden()
{
    CPlotKit plot;
    QSignalSpy replots(&plot, &QCustomPlot::afterReplot);
    plot.resize(400, 300);
    // A window built out of view (a project's page not shown) draws nothing, not even the
    // replot QCustomPlot queues for a new widget.
    for (int i = 0; i < 50; ++i) {
        plot.AddGraph(QStringLiteral("v%1").arg(i), QString(), i % 3, QString(), i % 2);
        plot.QueueReplot();
    }
    QTest::qWait(100);
    // The wait gives queued events time to run, so the zero means that nothing was drawn and not
    // merely that it was still waiting.
    QCOMPARE(replots.count(), 0);
    plot.removeAllGraphs();

    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QTRY_VERIFY_WITH_TIMEOUT(replots.count() >= 1, 5000);
    // Whatever the showing still has queued (a paint, QCustomPlot's own queued replot) is
    // delivered now, so that what follows counts only the replots the requests below cause.
    QCoreApplication::sendPostedEvents();
    replots.clear();
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);
    for (int i = 0; i < 100; ++i) {
        graph->AppendSamples({double(i)}, graph->LastKey(), 1.0);
        plot.QueueReplot();
    }
    QTRY_COMPARE_WITH_TIMEOUT(replots.count(), 1, 5000);
    // The count could pass through 1 on its way to 2. Waiting three frame intervals gives a late
    // second replot the chance to show itself.
    QTest::qWait(3 * CPlotKit::kMinFrameMs);
    QCOMPARE(replots.count(), 1);
}

void tst_CPlotKit::resizesDrawOnceWhenPainted()
{
    QWidget host;
    host.resize(600, 400);
    auto *plot = new CPlotKit(&host);
    plot->setGeometry(0, 0, 400, 300);
    plot->AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Waits until the layout has the widget's size, so the drawing caused by showing the window is
    // over before the spy starts to count.
    QTRY_COMPARE(plot->plotLayout()->outerRect(), plot->rect());
    QSignalSpy replots(plot, &QCustomPlot::afterReplot);

    // A dock layout resizes a plot many times before the window paints: it draws once, at the
    // last size, when painted.
    for (int width = 401; width <= 420; ++width)
        plot->resize(width, 300);
    // Twenty size changes and no replot: a resize only notes that the plot is out of date. The
    // repaint below runs at once and does the one replot needed, at 420 by 300.
    QCOMPARE(replots.count(), 0);
    plot->repaint();
    QCOMPARE(replots.count(), 1);
    QCOMPARE(plot->plotLayout()->outerRect(), QRect(0, 0, 420, 300));

    // Resized while hidden: drawn at the new size when shown again.
    plot->hide();
    plot->resize(300, 200);
    // Being resized while hidden must not draw either, so the count stays at the one from the
    // repaint.
    QCOMPARE(replots.count(), 1);
    plot->show();
    QTRY_COMPARE(plot->plotLayout()->outerRect(), QRect(0, 0, 300, 200));
}

void tst_CPlotKit::measureCursorsFillTheTable()
{
    CPlotKit plot;
    DynTableWidget table;
    plot.InitDataWidget(&table);
    QVERIFY(!plot.IsTableShown());
    CPlotGraph *a = plot.AddGraph(QStringLiteral("a"), QStringLiteral("甲"), 0, QString(), 0);
    CPlotGraph *b = plot.AddGraph(QStringLiteral("b"), QString(), 0, QString(), 0);
    // The two curves have different keys, so a cursor has to find the nearest point in each curve
    // separately. Each curve has one row, in the order they were added.
    a->AppendPoints({1, 2, 3, 4}, {10, 20, 30, 40});
    b->AppendPoints({1, 4}, {-1, -4});
    plot.ShowTableData();
    QVERIFY(plot.IsTableShown());
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.CellText(0, DynTableWidget::ColName), QStringLiteral("甲"));
    QCOMPARE(table.CellText(0, DynTableWidget::ColLast), QStringLiteral("40"));
    QVERIFY(table.isColumnHidden(DynTableWidget::ColA));

    QSignalSpy changed(&plot, &CPlotKit::measureChanged);
    plot.SetMeasureCursors(1.6, 3.4); // the nearest points are 2 and 3
    QVERIFY(plot.IsMeasureMode());
    QVERIFY(!table.isColumnHidden(DynTableWidget::ColA));
    QCOMPARE(table.CellText(0, DynTableWidget::ColA), QStringLiteral("20"));
    QCOMPARE(table.CellText(0, DynTableWidget::ColB), QStringLiteral("30"));
    QCOMPARE(table.CellText(0, DynTableWidget::ColDelta), QStringLiteral("10"));
    // This curve has points only at 1 and 4. From 1.6 the nearest is 1, and from 3.4 it is 4, so
    // the row reads -1 and -4.
    QCOMPARE(table.CellText(1, DynTableWidget::ColA), QStringLiteral("-1"));
    QCOMPARE(table.CellText(1, DynTableWidget::ColB), QStringLiteral("-4"));
    double keyA = 0;
    double keyB = 0;
    QVERIFY(plot.GetMeasureCursors(keyA, keyB));
    // The cursor keeps the exact key it was set to; only the values read for the table come from
    // the nearest point.
    QCOMPARE(keyB, 3.4);

    // Hiding a curve greys its row; toggling measuring off hides the cursor columns.
    a->setVisible(false);
    plot.UpdateTableData();
    QCOMPARE(table.item(0, 0)->foreground().color(), QColor(Qt::gray));
    plot.ToggleMeasureMode();
    QVERIFY(!plot.IsMeasureMode());
    QVERIFY(table.isColumnHidden(DynTableWidget::ColA));
    QCOMPARE(plot.itemCount(), 0);
    // One signal for placing the cursors and one for switching off. Showing the table, hiding the
    // curve and refreshing the rows must not send any.
    QCOMPARE(changed.count(), 2);
    plot.ToggleMeasureMode();
    QVERIFY(plot.IsMeasureMode());
    plot.HideTableData();
    QVERIFY(table.isHidden());
}

void tst_CPlotKit::startPlotAndMarkers()
{
    CPlotKit plot;
    plot.AddGraph(QStringLiteral("a"), QString(), 1, QString(), 0);
    plot.ShowVerticalLine(12);
    plot.ShowTextLabel(12, QStringLiteral("触发点"));
    // Asking for sub-plot 1 also made sub-plot 0, which is empty but gets its line and label too.
    QCOMPARE(plot.itemCount(), 4); // a line and a label in each of the two sub-plots
    QCPItemText *label = nullptr;
    for (int i = 0; i < plot.itemCount() && !label; ++i)
        label = qobject_cast<QCPItemText *>(plot.item(i));
    QCOMPARE(label->text(), QStringLiteral("触发点"));
    QCOMPARE(label->position->key(), 12.0);
    plot.CompactSubs(); // markers follow the layout
    // Compacting removes the empty sub-plot 0, so one line and one label remain for the only
    // sub-plot left.
    QCOMPARE(plot.itemCount(), 2);

    plot.GetXScrollParam().CheckMatch({1});
    GraphParam param = plot.GetGraphParam();
    param.xCount = 250;
    plot.SetGraphParam(param);
    plot.StartPlot();
    QCOMPARE(plot.itemCount(), 0);
    // StartPlot begins a new run: it removes the markers, sets the X axis to 0 up to xCount and
    // forgets the scroll state, so that the new run's keys are not compared with those of the
    // last.
    QCOMPARE(plot.GetKeyRange(), QCPRange(0, 250));
    QVERIFY(!plot.GetXScrollParam().HasPrevious());
    // xCount 0: the plot leaves the X axis alone.
    plot.SetKeyRange(40, 60);
    plot.GetGraphParam().xCount = 0;
    plot.StartPlot();
    QCOMPARE(plot.GetKeyRange(), QCPRange(40, 60));
    // Clearing the data takes the markers too.
    plot.ShowVerticalLine(3);
    plot.ClearGraphData();
    QCOMPARE(plot.itemCount(), 0);
}

void tst_CPlotKit::graphSetAcceptCancelAndRefusal()
{
    FakePrompter prompter;
    CPlotKit plot;
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);

    // The answer is queued before GraphSet is called. FakePrompter hands the dialog to the
    // function instead of showing it, and the returned result is what GraphSet sees. The widgets
    // are found by object name, so renaming one in the dialog breaks this test.
    prompter.AnswerDialog([](QDialog *dialog) {
        dialog->findChild<QSpinBox *>(QStringLiteral("spinCount"))->setValue(5000);
        dialog->findChild<QLineEdit *>(QStringLiteral("editMin"))->setText(QStringLiteral("-2"));
        dialog->findChild<QLineEdit *>(QStringLiteral("editMax"))->setText(QStringLiteral("8"));
        dialog->findChild<QComboBox *>(QStringLiteral("comboLine"))->setCurrentIndex(2);
        dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return dialog->result();
    });
    QVERIFY(plot.GraphSet());
    QCOMPARE(plot.GetGraphParam().xCount, 5000.0);
    QCOMPARE(plot.GetGraphParam().min, -2.0);
    QCOMPARE(plot.GetGraphParam().max, 8.0);
    // The settings are applied as well as stored: the fixed limits go to the Y axis, and the third
    // entry of the line list becomes the style of the existing curve.
    QCOMPARE(plot.yAxis->range(), QCPRange(-2, 8));
    QCOMPARE(graph->lineStyle(), QCPGraph::lsStepLeft);
    QCOMPARE(prompter.asked.first().text, QStringLiteral("GraphsetDlg"));

    // A copy taken before the edits, so that a change leaking out of a cancelled dialog would be
    // seen.
    const GraphParam before = plot.GetGraphParam();
    prompter.AnswerDialog([](QDialog *dialog) {
        dialog->findChild<QSpinBox *>(QStringLiteral("spinCount"))->setValue(10);
        dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        return dialog->result();
    });
    QVERIFY(!plot.GraphSet());
    QVERIFY(plot.GetGraphParam() == before);

    // A minimum not below the maximum keeps the dialog open with a message.
    bool stayedOpen = false;
    prompter.AnswerDialog([&](QDialog *dialog) {
        // The maximum still stands at 8 from the first round, so a minimum of 9 is refused.
        dialog->findChild<QLineEdit *>(QStringLiteral("editMin"))->setText(QStringLiteral("9"));
        dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        stayedOpen = dialog->result() != QDialog::Accepted;
        // The refused dialog is still open at this point, so the test ends it as a cancel would.
        return int(QDialog::Rejected);
    });
    QVERIFY(!plot.GraphSet());
    QVERIFY(stayedOpen);
    QCOMPARE(prompter.Messages().size(), 1);
    QVERIFY(plot.GetGraphParam() == before);
    QCOMPARE(prompter.unscripted, 0);
}

void tst_CPlotKit::exportImportRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("curves.csv"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        CPlotKit plot;
        // The samples lie at keys 0.001 to 0.004. The NaN is a real point of the curve and has to
        // come back as one.
        plot.AddGraph(QStringLiteral("motor.speed"), QString(), 0, QString(), 0)
            ->AppendSamples({1.5, nan, -3.25, 1e-9}, 0, 0.001);
        plot.AddGraph(QStringLiteral("电流"), QString(), 1, QString(), 1)->AppendPoints({0.002, 0.01}, {7, 8});
        // The comma and the quotes in the name have to survive the CSV header, and keys in steps
        // of a third have no short decimal form.
        plot.AddGraph(QStringLiteral("a,\"b\""), QString(), 0, QString(), 0)->AppendSamples({0.1, 0.2, 0.3}, 0, 1.0 / 3);
        QString error;
        QVERIFY2(plot.ExportDataFile(path, error), qPrintable(error));
    }

    FakePrompter prompter;
    CPlotKit plot;
    CPlotGraph *existing = plot.AddGraph(QStringLiteral("电流"), QStringLiteral("电机电流"), 0, QString(), 0);
    existing->AppendSamples({99, 98}, 0, 1);
    existing->pendingValues = {5};
    // The path is given as URL text, the form in which a dropped file arrives, so no file chooser
    // is opened.
    QVERIFY(plot.ImportData(QUrl::fromLocalFile(path).toString()));
    QCOMPARE(prompter.asked.size(), 0);
    QCOMPARE(plot.graphCount(), 3);
    QCOMPARE(plot.FindGraph(QStringLiteral("电流")), existing); // replaced in place
    QCOMPARE(existing->name(), QStringLiteral("电机电流"));
    QVERIFY(existing->pendingValues.isEmpty());

    auto check = [&](const QString &name, const QVector<double> &keys, const QVector<double> &values) {
        CPlotGraph *graph = plot.FindGraph(name);
        QVERIFY2(graph, qPrintable(name));
        QCOMPARE(graph->PointCount(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(graph->KeyAt(i), keys.at(i));
            // NaN does not compare equal to itself, so these points need a check of their own.
            if (std::isnan(values.at(i)))
                QVERIFY(std::isnan(graph->ValueAt(i)));
            else
                QCOMPARE(graph->ValueAt(i), values.at(i));
        }
    };
    // The keys are spelled out as the products AppendSamples forms, so both sides carry the same
    // rounding. Four points must come back although the file also has a key 0.01 from another
    // curve: keys a curve lacks do not turn into points.
    check(QStringLiteral("motor.speed"), {0 + 1 * 0.001, 0 + 2 * 0.001, 0 + 3 * 0.001, 0 + 4 * 0.001},
          {1.5, nan, -3.25, 1e-9});
    check(QStringLiteral("电流"), {0.002, 0.01}, {7, 8});
    check(QStringLiteral("a,\"b\""), {1 * (1.0 / 3), 2 * (1.0 / 3), 3 * (1.0 / 3)}, {0.1, 0.2, 0.3});
    // The view takes in the imported data.
    QVERIFY(plot.GetKeyRange().contains(0.001) && plot.GetKeyRange().contains(1.0));
}

void tst_CPlotKit::importRefusesWithMessage_data()
{
    QTest::addColumn<QString>("urlText"); // %1: the temporary folder
    QTest::addColumn<QString>("message");

    QTest::newRow("remote URL") << "http://example.com/a.csv" << "只能导入本地的CSV文件";
    // Several dropped files arrive as one text with a URL per line, separated by a carriage return
    // and a line feed.
    QTest::newRow("two files") << "file:///%1/good.csv\r\nfile:///%1/good.csv" << "一次只能导入一个文件";
    QTest::newRow("not a CSV file") << "file:///%1/notes.txt" << "只能导入CSV文件";
    QTest::newRow("missing file") << "file:///%1/none.csv" << "文件不存在";
    // Rows count from 1 with the header included: the header is row 1, the good row 2 and the
    // faulty one row 3. Column 2 is the curve keep.
    QTest::newRow("bad row, nothing imported") << "file:///%1/bad.csv" << "第3行第2列: 不是数字";
}

void tst_CPlotKit::importRefusesWithMessage()
{
    QFETCH(QString, urlText);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString folder = dir.path().mid(1); // after "file:///"
    auto write = [&](const char *name, const QByteArray &text) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("good.csv", "X,a\n1,2\n");
    write("notes.txt", "X,a\n1,2\n");
    // The row before the faulty one is valid and names a new curve as well. An import that applied
    // rows while reading would already have changed keep and added new.
    write("bad.csv", "X,keep,new\n1,2,3\n2,oops,4\n");

    FakePrompter prompter;
    CPlotKit plot;
    CPlotGraph *keep = plot.AddGraph(QStringLiteral("keep"), QString(), 0, QString(), 0);
    keep->AppendSamples({5}, 0, 1);
    // QString::arg replaces every %1, so both URLs in the row with two files get the folder.
    QVERIFY(!plot.ImportData(urlText.arg(folder)));
    QCOMPARE(prompter.Messages().size(), 1);
    QVERIFY2(prompter.Messages().first().contains(message), qPrintable(prompter.Messages().first()));
    QCOMPARE(prompter.asked.first().icon, QMessageBox::Warning);
    QCOMPARE(plot.graphCount(), 1);
    QCOMPARE(keep->PointCount(), 1);
    QCOMPARE(keep->ValueAt(0), 5.0);
}

void tst_CPlotKit::exportThroughChoosers()
{
    QTemporaryDir dir;
    FakePrompter prompter;
    CPlotKit plot;
    plot.resize(320, 240);
    plot.AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0)->AppendSamples({1, 2}, 0, 1);

    // The chosen name has no extension, and the export adds .csv to it, as it adds .png to the
    // picture below.
    prompter.AnswerFile(dir.filePath(QStringLiteral("data")));
    QVERIFY(plot.ExportData());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("data.csv"))));
    prompter.AnswerFile(dir.filePath(QStringLiteral("picture")));
    QVERIFY(plot.ExportGraph());
    // Without a size being asked for, the picture takes the widget's own size.
    QCOMPARE(QImage(dir.filePath(QStringLiteral("picture.png"))).size(), QSize(320, 240));

    prompter.AnswerCancel();
    QVERIFY(!plot.ExportData());
    prompter.AnswerCancel();
    QVERIFY(!plot.ImportData());
    // A folder that cannot be written: the failure is told, not hidden.
    prompter.AnswerFile(dir.filePath(QStringLiteral("missing/folder/data.csv")));
    QVERIFY(!plot.ExportData());
    // Cancelling twice returned false without a message; the single message comes from the failed
    // write.
    QCOMPARE(prompter.Messages().size(), 1);
    QVERIFY(prompter.Messages().first().contains(QStringLiteral("无法写入文件")));
    QCOMPARE(prompter.unscripted, 0);
}

void tst_CPlotKit::pngExportHasAskedSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("640x480") << QSize(640, 480);
    QTest::newRow("1920x300") << QSize(1920, 300);
}

void tst_CPlotKit::pngExportHasAskedSize()
{
    QFETCH(QSize, size);
    QTemporaryDir dir;
    CPlotKit plot;
    CPlotGraph *graph = plot.AddGraph(QStringLiteral("sine"), QString(), 0, QString(), 0);
    QVector<double> values;
    for (int i = 0; i < 1000; ++i)
        values.append(std::sin(i / 50.0));
    graph->AppendSamples(values, 0, 1);
    plot.AddGraph(QStringLiteral("sub"), QString(), 1, QString(), 1)->AppendSamples(values, 0, 1);
    // Measure cursors, a second sub-plot and the right axis are all in use, so the export has to
    // draw each of them at a size the widget never had.
    plot.SetMeasureCursors(100, 200);
    plot.RescaleAll();
    const QString path = dir.filePath(QStringLiteral("plot.png"));
    QString error;
    QVERIFY2(plot.ExportGraphFile(path, size.width(), size.height(), error), qPrintable(error));
    const QImage image(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), size);
    // Something was drawn in the curve's colour.
    const QRgb blue = ColorPool::GetColor(0).rgb();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x)
            found = image.pixel(x, y) == blue;
    QVERIFY(found);
    QVERIFY(!plot.ExportGraphFile(dir.filePath(QStringLiteral("no/such/dir.png")), 10, 10, error));
    QVERIFY(!error.isEmpty());
}

void tst_CPlotKit::contextMenuChangesColour()
{
    FakePrompter prompter;
    TestPlot plot;
    DynTableWidget table;
    plot.InitDataWidget(&table);
    CPlotGraph *a = plot.AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);
    CPlotGraph *b = plot.AddGraph(QStringLiteral("b"), QString(), 0, QString(), 0);
    a->AppendSamples({1}, 0, 1);
    // The menu depends on the selection. Selecting the curve's whole data range makes a the
    // selected curve, and the actions for changing colour and hiding then apply to it.
    a->setSelection(QCPDataSelection(a->data()->dataRange()));
    QCOMPARE(plot.GetSelectedNames(), QStringList{QStringLiteral("a")});

    QMenu menu;
    plot.BuildContextMenu(menu);
    QCOMPARE(ActionTexts(menu), (QStringList{QStringLiteral("修改颜色"), QStringLiteral("隐藏曲线"),
                                            QStringLiteral("曲线全览"), QStringLiteral("图形设置"),
                                            QStringLiteral("测距"), QStringLiteral("显示图例"),
                                            QStringLiteral("查看数据"), QStringLiteral("导出")}));
    // The answer has to be queued before the trigger, because the action runs and asks for the
    // colour within that call.
    prompter.AnswerColor(QColor(Qt::darkCyan));
    FindAction(menu, QStringLiteral("修改颜色"))->trigger();
    QCOMPARE(a->pen().color(), QColor(Qt::darkCyan));
    // A selected curve is drawn with its decorator's pen, so without this change the new colour
    // would not be seen until the selection ended.
    QCOMPARE(a->selectionDecorator()->pen().color(), QColor(Qt::darkCyan));
    QCOMPARE(b->pen().color(), ColorPool::GetColor(1));
    QCOMPARE(prompter.asked.last().title, QStringLiteral("请选择颜色"));

    FindAction(menu, QStringLiteral("隐藏曲线"))->trigger();
    QVERIFY(!a->visible());
    FindAction(menu, QStringLiteral("显示图例"))->trigger();
    QVERIFY(!plot.IsLegendVisible());
    FindAction(menu, QStringLiteral("查看数据"))->trigger();
    QVERIFY(plot.IsTableShown());

    a->setSelection(QCPDataSelection());
    QMenu plain;
    plot.BuildContextMenu(plain);
    // Without a selected curve there is nothing to colour, so the action is left out of the menu.
    QVERIFY(!FindAction(plain, QStringLiteral("修改颜色")));
    QCOMPARE(prompter.unscripted, 0);
}

void tst_CPlotKit::rightDragZoomsWithoutMenu()
{
    TestPlot plot;
    plot.resize(600, 400);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.SetKeyRange(0, 1000);
    // Replots are coalesced, so this one is forced to bring the layout and the axis up to date
    // before pixel positions are worked out from them.
    plot.replot();
    const QRect area = plot.axisRect()->rect();
    // The drag goes from a quarter to half of the plot area. With keys 0 to 1000 in view, the zoom
    // should end near 250 to 500; the tolerance of 10 keys covers the rounding to whole pixels.
    const QPoint from = area.topLeft() + QPoint(area.width() / 4, area.height() / 4);
    const QPoint to = area.topLeft() + QPoint(area.width() / 2, area.height() / 2);

    SendMouse(&plot, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, from);
    SendMouse(&plot, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, to);
    SendMouse(&plot, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, to);
    QCOMPARE(plot.skipped, 1);
    QCOMPARE(plot.opened, 0);
    // The flag must be down again after the drag, or the click below would be swallowed as well.
    QVERIFY(!plot.IsSkipNextMenu());
    const QCPRange keys = plot.GetKeyRange();
    QVERIFY2(std::fabs(keys.lower - 250) < 10 && std::fabs(keys.upper - 500) < 10,
             qPrintable(QStringLiteral("%1 .. %2").arg(keys.lower).arg(keys.upper)));

    // A right click without a drag asks for the menu.
    SendMouse(&plot, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, from);
    SendMouse(&plot, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, from);
    QCOMPARE(plot.opened, 1);
    QCOMPARE(plot.GetKeyRange(), keys);

    // In measure mode a cursor follows a left drag.
    plot.SetMeasureCursors(300, 450);
    plot.replot();
    // The pixel is taken from the cursor's key, so the press falls on the cursor line. A press
    // away from it would not pick the cursor up.
    const int cursorX = int(std::round(plot.xAxis->coordToPixel(300)));
    const QPoint grab(cursorX, area.center().y());
    SendMouse(&plot, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, grab);
    SendMouse(&plot, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grab + QPoint(40, 0));
    SendMouse(&plot, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, grab + QPoint(40, 0));
    double keyA = 0;
    double keyB = 0;
    QVERIFY(plot.GetMeasureCursors(keyA, keyB));
    // The cursor ends at the key under the mouse, 40 pixels further right, and the other cursor
    // stays at 450.
    QCOMPARE(keyA, plot.xAxis->pixelToCoord(cursorX + 40));
    QCOMPARE(keyB, 450.0);
    QCOMPARE(plot.GetKeyRange(), keys); // the drag moved the cursor, not the view
}

void tst_CPlotKit::englishTexts()
{
    TestPlot plot;
    DynTableWidget table;
    plot.LoadLanguage(LanguageEnglish);
    // The table was never handed to this plot, so its header changes only because the language
    // reaches beyond the plot it was loaded through. The check retries for a while, so the change
    // need not be complete when LoadLanguage returns.
    QTRY_COMPARE(table.horizontalHeaderItem(DynTableWidget::ColName)->text(), QStringLiteral("Curve"));
    QMenu menu;
    plot.BuildContextMenu(menu);
    QVERIFY(FindAction(menu, QStringLiteral("Fit all curves")));
    // The language is not tied to this one plot, so it is set back to Chinese, the language in
    // which the other tests compare their texts.
    plot.LoadLanguage(LanguageChinese);
    QTRY_COMPARE(table.horizontalHeaderItem(DynTableWidget::ColName)->text(), QStringLiteral("曲线"));
}

// Supplies main with the application object that widgets need and runs the slots. The moc file is
// included below because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(tst_CPlotKit)
#include "tst_cplotkit.moc"
