// The trigger of the X scroll and the sample filter, as tables of cases.
#include "xfilterparam.h"
#include "xscrollparam.h"

#include <QTest>

#include <limits>

using Batches = QVector<QVector<double>>;
using Indexes = QVector<int>;
// QTest keeps table cells in QVariant, so addColumn and QFETCH need these types known to the
// meta-type system. The macro has to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(Batches)
Q_DECLARE_METATYPE(Indexes)

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

// The trigger tests feed batches in order, since XScrollParam remembers the last real sample
// between calls. The filter tests need no order: XFilterParam is set up afresh for each row and
// asked once.
class tst_PlotParams : public QObject
{
    Q_OBJECT

private slots:
    void trigger_data();
    void trigger();
    void triggerSeedsAgainAfterReset();
    void triggerCopiesCarryTheSeed();
    void filter_data();
    void filter();
    void filterValidity_data();
    void filterValidity();
};

// Each row feeds its batches to one XScrollParam. A result is the position within that batch of
// the first sample completing an edge, or -1. Rising means the previous sample was below the level
// and this one is at or above it; falling is the mirror image.
void tst_PlotParams::trigger_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("level");
    QTest::addColumn<Batches>("batches");
    QTest::addColumn<Indexes>("expected"); // one CheckMatch result per batch

    QTest::newRow("rising inside a batch") << int(TrigRising) << 5.0 << Batches{{1, 4, 6, 7}} << Indexes{2};
    QTest::newRow("rising: the first sample after start only seeds")
        << int(TrigRising) << 5.0 << Batches{{6, 7}, {8}} << Indexes{-1, -1};
    // A sample equal to the level is not below it, so 5, 5, 6 holds no rising edge at level 5.
    QTest::newRow("rising needs a sample below first")
        << int(TrigRising) << 5.0 << Batches{{5, 5, 6}} << Indexes{-1};
    QTest::newRow("rising fires at the level itself")
        << int(TrigRising) << 5.0 << Batches{{4, 5}} << Indexes{1};
    QTest::newRow("rising: only the first edge of a batch")
        << int(TrigRising) << 0.0 << Batches{{-1, 1, -1, 1}} << Indexes{1};
    QTest::newRow("rising ignores a falling edge")
        << int(TrigRising) << 0.0 << Batches{{1, -1, -2}} << Indexes{-1};
    QTest::newRow("rising across a batch boundary")
        << int(TrigRising) << 5.0 << Batches{{1, 2, 4}, {6, 7}} << Indexes{-1, 0};
    // The batch's last sample is kept even though the edge was found in that batch: 6 is the
    // previous sample for 7, and both are above 5.
    QTest::newRow("rising: no edge when the previous batch ended above")
        << int(TrigRising) << 5.0 << Batches{{1, 6}, {7, 8}} << Indexes{1, -1};
    QTest::newRow("rising: an empty batch keeps the previous sample")
        << int(TrigRising) << 5.0 << Batches{{1}, {}, {9}} << Indexes{-1, -1, 0};
    QTest::newRow("falling") << int(TrigFalling) << 0.0 << Batches{{1, 0.5, -1}} << Indexes{2};
    QTest::newRow("falling fires at the level itself")
        << int(TrigFalling) << 0.0 << Batches{{1, 0}} << Indexes{1};
    QTest::newRow("falling: level then below is no edge")
        << int(TrigFalling) << 0.0 << Batches{{0, 0, -1}} << Indexes{-1};
    QTest::newRow("falling across a batch boundary")
        << int(TrigFalling) << 0.0 << Batches{{3}, {-3}} << Indexes{-1, 0};
    QTest::newRow("both: the first edge either way")
        << int(TrigBoth) << 0.0 << Batches{{1, -1, 1}} << Indexes{1};
    // The rise is at position 1 of the first batch. In the second, 2 follows 1 without crossing 0,
    // and -2 completes the fall at position 1.
    QTest::newRow("both: rising then falling over batches")
        << int(TrigBoth) << 0.0 << Batches{{-1, 1}, {2, -2}} << Indexes{1, 1};
    // The NaN is skipped as a sample but still counted as a position: 6 is compared with 1 and
    // reported as 2, not 1.
    QTest::newRow("NaN samples are passed over")
        << int(TrigRising) << 5.0 << Batches{{1, kNaN, 6}} << Indexes{2};
    QTest::newRow("a batch of NaN only keeps the seed")
        << int(TrigRising) << 5.0 << Batches{{1}, {kNaN, kNaN}, {6}} << Indexes{-1, -1, 0};
    QTest::newRow("NaN before the first real sample does not seed")
        << int(TrigRising) << 5.0 << Batches{{kNaN, 6}} << Indexes{-1};
    QTest::newRow("a NaN level never fires")
        << int(TrigBoth) << kNaN << Batches{{-1, 1, -1}} << Indexes{-1};
    // Unlike NaN, infinities take part as ordinary samples: minus infinity is below 1e300 and plus
    // infinity is above it.
    QTest::newRow("infinite samples cross a finite level")
        << int(TrigRising) << 1e300 << Batches{{-kInf, kInf}} << Indexes{1};
    QTest::newRow("an unknown edge never fires")
        << 7 << 0.0 << Batches{{-1, 1}} << Indexes{-1};
}

void tst_PlotParams::trigger()
{
    QFETCH(int, type);
    QFETCH(double, level);
    QFETCH(Batches, batches);
    QFETCH(Indexes, expected);

    // One object serves all batches of the row. A new one per batch would lose the previous
    // sample, and the rows that cross a batch boundary would give -1.
    XScrollParam param;
    param.scrollType = 1;
    // The table holds plain ints, so the cast also passes on a number that is no edge type, which
    // CheckMatch has to answer with -1.
    param.trigType = enumTrigType(type);
    param.trigValue = level;
    Indexes found;
    for (const QVector<double> &batch : batches)
        found.append(param.CheckMatch(batch));
    QCOMPARE(found, expected);
}

void tst_PlotParams::triggerSeedsAgainAfterReset()
{
    XScrollParam param;
    // trigType is left at its default, which has to act as rising here: the last check goes from 6
    // down to 4 without firing and reports the 6 after it.
    param.trigValue = 5;
    QCOMPARE(param.CheckMatch({1}), -1);
    QVERIFY(param.HasPrevious());
    param.ResetTrigger();
    QVERIFY(!param.HasPrevious());
    // Without the reset this sample would rise over the level from 1.
    QCOMPARE(param.CheckMatch({6}), -1);
    QCOMPARE(param.CheckMatch({4, 6}), 1);
}

void tst_PlotParams::triggerCopiesCarryTheSeed()
{
    XScrollParam param;
    param.trigValue = 5;
    param.CheckMatch({1});
    XScrollParam copy = param;
    // The copy starts with 1 as its previous sample, so 6 is an edge at position 0. By then the
    // two objects remember different samples, 6 and 1, and still have to compare equal.
    QCOMPARE(copy.CheckMatch({6}), 0);
    // Equality looks at the saved fields only.
    QVERIFY(copy == param);
    copy.trigHold = true;
    QVERIFY(copy != param);
}

// The value is the left side of the comparison: with ">", reference 1 and value 2 match. Mind the
// column order, reference before value.
void tst_PlotParams::filter_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("match");

    QTest::newRow(">  above") << int(RefGreater) << 1.0 << 2.0 << true;
    QTest::newRow(">  equal") << int(RefGreater) << 1.0 << 1.0 << false;
    QTest::newRow(">  below") << int(RefGreater) << 1.0 << 0.0 << false;
    QTest::newRow(">= equal") << int(RefGreaterEqual) << 1.0 << 1.0 << true;
    QTest::newRow(">= below") << int(RefGreaterEqual) << 1.0 << 0.999 << false;
    QTest::newRow("== equal") << int(RefEqual) << 3.0 << 3.0 << true;
    QTest::newRow("== other") << int(RefEqual) << 3.0 << 3.001 << false;
    QTest::newRow("<= equal") << int(RefLessEqual) << -2.0 << -2.0 << true;
    QTest::newRow("<= above") << int(RefLessEqual) << -2.0 << -1.0 << false;
    QTest::newRow("<  below") << int(RefLess) << 0.0 << -1e-9 << true;
    QTest::newRow("<  equal") << int(RefLess) << 0.0 << 0.0 << false;
    // A float target variable holds 0.1 as 0.100000001490116...: on screen it is 0.1.
    const double floatTenth = double(0.1f);
    // Exactly compared, the float's 0.1 is greater than 0.1. These four rows need equality with a
    // tolerance, applied alike in each comparison: the gap is about 1.5e-8 of the value and has to
    // pass, while 3.001 against 3, about 3.3e-4, must not.
    QTest::newRow("== float 0.1") << int(RefEqual) << 0.1 << floatTenth << true;
    QTest::newRow(">  float 0.1") << int(RefGreater) << 0.1 << floatTenth << false;
    QTest::newRow(">= float 0.1") << int(RefGreaterEqual) << 0.1 << floatTenth << true;
    QTest::newRow("<  float 0.1") << int(RefLess) << 0.1 << floatTenth << false;
    // A fixed tolerance wide enough for the float rows would take 1e-30 for 0. It has to shrink
    // with the values compared.
    QTest::newRow("== near zero is exact") << int(RefEqual) << 0.0 << 1e-30 << false;
    QTest::newRow("NaN never matches") << int(RefLessEqual) << 0.0 << kNaN << false;
    QTest::newRow("NaN never matches !=") << int(RefGreater) << 0.0 << kNaN << false;
    QTest::newRow("infinity above") << int(RefGreater) << 1e300 << kInf << true;
    QTest::newRow("unknown comparison") << 9 << 0.0 << 1.0 << false;
}

void tst_PlotParams::filter()
{
    QFETCH(int, type);
    QFETCH(double, reference);
    QFETCH(double, value);
    QFETCH(bool, match);

    XFilterParam param;
    // filterType 0 and a name for the reference are what filterValidity() accepts, so the
    // comparison alone decides the result.
    param.filterType = 0;
    param.refName = QStringLiteral("ref");
    param.refType = enumRefType(type);
    param.refValue = reference;
    QCOMPARE(param.CheckMatch(value), match);
}

// The first row is valid, and each row expected to be invalid changes one field of it, so a
// failure points to the check for that field. Comparisons 0 to 4 are accepted; 5 and -1 are the
// neighbours just outside.
void tst_PlotParams::filterValidity_data()
{
    QTest::addColumn<int>("filterType");
    QTest::addColumn<QString>("refName");
    QTest::addColumn<int>("refType");
    QTest::addColumn<double>("refValue");
    QTest::addColumn<bool>("valid");

    QTest::newRow("reference filter") << 0 << "speed" << 0 << 1.0 << true;
    QTest::newRow("every comparison") << 0 << "speed" << 4 << -1.0 << true;
    QTest::newRow("filter off") << 1 << "speed" << 0 << 1.0 << false;
    QTest::newRow("no reference curve") << 0 << "" << 0 << 1.0 << false;
    QTest::newRow("unknown comparison") << 0 << "speed" << 5 << 1.0 << false;
    QTest::newRow("negative comparison") << 0 << "speed" << -1 << 1.0 << false;
    QTest::newRow("NaN value") << 0 << "speed" << 0 << kNaN << false;
    QTest::newRow("infinite value") << 0 << "speed" << 0 << kInf << false;
}

void tst_PlotParams::filterValidity()
{
    QFETCH(int, filterType);
    QFETCH(QString, refName);
    QFETCH(int, refType);
    QFETCH(double, refValue);
    QFETCH(bool, valid);

    XFilterParam param;
    param.filterType = filterType;
    param.refName = refName;
    // The cast does not check its range, so rejecting 5 and -1 is left to IsValid().
    param.refType = enumRefType(refType);
    param.refValue = refValue;
    QCOMPARE(param.IsValid(), valid);
}

// No application object is created: these tests work on plain values and need no event loop.
QTEST_APPLESS_MAIN(tst_PlotParams)
#include "tst_plotparams.moc"
