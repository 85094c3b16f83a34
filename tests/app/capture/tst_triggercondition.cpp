// The trigger condition record: the crossing test, the evaluation of a condition list round
// by round (the edge table: rising, falling, both of two conditions; at the start and later),
// and the crossing kinds' texts in both languages.
#include "capturetranslator.h"
#include "triggertestsupport.h"

#include <QTest>

#include <limits>

namespace {

// What one read round of a scripted capture took: variable name -> value.
using Row = QMap<QString, double>;

// Runs the rows through the evaluation; the index of the row at which the trigger fires, -1
// when none does.
int FiringRow(QList<TriggerCondition> &conds, const QList<Row> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        // Built anew for each row, so a variable the row leaves out is missing from that round
        // instead of keeping an earlier value.
        QHash<QString, double> values;
        for (auto it = rows.at(i).cbegin(); it != rows.at(i).cend(); ++it)
            values.insert(it.key(), it.value());
        // The conditions are taken by reference: their latches and previous values carry over from
        // row to row, and to a later call with the same list. Rows after the firing one are not
        // evaluated.
        if (EvaluateTriggerConditions(conds, values))
            return i;
    }
    return -1;
}

const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");

} // namespace

// addColumn and QFETCH pass these types through Qt's meta type system. The macro has to stand
// outside every namespace.
Q_DECLARE_METATYPE(QList<TriggerCondition>)
Q_DECLARE_METATYPE(QList<Row>)

class tst_TriggerCondition : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void crosses_data();
    void crosses();
    void edgeTable_data();
    void edgeTable();
    void laterConditionsKeepTheirPreviousValue();
    void kindTextsInBothLanguages();
    void labelAndNames();
};

void tst_TriggerCondition::cleanup()
{
    // Runs after every test function and data row, failed ones too. kindTextsInBothLanguages ends
    // with language 1 loaded, while labelAndNames expects the Chinese texts.
    CaptureTranslator::Load(0);
}

void tst_TriggerCondition::crosses_data()
{
    QTest::addColumn<int>("oper");
    QTest::addColumn<double>("thres");
    QTest::addColumn<double>("prev");
    QTest::addColumn<double>("cur");
    QTest::addColumn<bool>("met");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Arriving at the threshold counts (4 to 5) and so does leaving it upwards (5 to 6), but
    // resting on it does not (5 to 5). Both values being on the threshold is the case a plain "<=
    // then >=" test would get wrong.
    QTest::newRow("rising 4 to 5") << int(CROSS_UP) << 5.0 << 4.0 << 5.0 << true;
    QTest::newRow("rising 5 to 5") << int(CROSS_UP) << 5.0 << 5.0 << 5.0 << false;
    QTest::newRow("rising 5 to 6") << int(CROSS_UP) << 5.0 << 5.0 << 6.0 << true;
    QTest::newRow("rising 6 to 7") << int(CROSS_UP) << 5.0 << 6.0 << 7.0 << false;
    QTest::newRow("rising 6 to 4") << int(CROSS_UP) << 5.0 << 6.0 << 4.0 << false;
    // Falling mirrors rising: leaving the threshold downwards and arriving at it from above both
    // count.
    QTest::newRow("falling 0 to -1") << int(CROSS_DOWN) << 0.0 << 0.0 << -1.0 << true;
    QTest::newRow("falling 0 to 0") << int(CROSS_DOWN) << 0.0 << 0.0 << 0.0 << false;
    QTest::newRow("falling 1 to 0") << int(CROSS_DOWN) << 0.0 << 1.0 << 0.0 << true;
    QTest::newRow("falling -1 to 1") << int(CROSS_DOWN) << 0.0 << -1.0 << 1.0 << false;
    // A sample of exactly 0.1 meets a threshold typed as 0.1: both are the same double.
    QTest::newRow("rising to exactly 0.1") << int(CROSS_UP) << 0.1 << 0.0 << 0.1 << true;
    QTest::newRow("falling to exactly 0.1") << int(CROSS_DOWN) << 0.1 << 1.0 << 0.1 << true;
    // Comparisons with NaN are false, so an invalid value on either side must give no crossing,
    // even with 6.0 above the threshold of 5.0.
    QTest::newRow("NaN before") << int(CROSS_UP) << 5.0 << nan << 6.0 << false;
    QTest::newRow("NaN now") << int(CROSS_UP) << 5.0 << 4.0 << nan << false;
    // 4 to 6 passes the threshold, so only the kind can be what refuses these two rows.
    QTest::newRow("no kind") << int(CROSS_NONE) << 5.0 << 4.0 << 6.0 << false;
    QTest::newRow("err kind") << int(CROSS_ERR) << 5.0 << 4.0 << 6.0 << false;
}

void tst_TriggerCondition::crosses()
{
    QFETCH(int, oper);
    QFETCH(double, thres);
    QFETCH(double, prev);
    QFETCH(double, cur);
    QFETCH(bool, met);
    // Both values are passed in, so this tests the comparison alone, without seeding or latching.
    QCOMPARE(Cond(kA, oper, thres).Crosses(prev, cur), met);
}

void tst_TriggerCondition::edgeTable_data()
{
    QTest::addColumn<QList<TriggerCondition>>("conds");
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("firing");

    const QList<TriggerCondition> rising{Cond(kA, CROSS_UP, 0.5)};
    const QList<TriggerCondition> falling{Cond(kA, CROSS_DOWN, 0.5)};
    const QList<TriggerCondition> both{Cond(kA, CROSS_UP, 0.5), Cond(kB, CROSS_DOWN, 0.0)};
    const QList<TriggerCondition> twoRising{Cond(kA, CROSS_UP, 0.5), Cond(kB, CROSS_UP, 0.5)};
    // An empty list counts as met at once, even in a round that read nothing.
    QTest::newRow("no conditions: first round") << QList<TriggerCondition>() << QList<Row>{{}} << 0;
    // The first value only seeds the condition. With nothing before it, 0.8 is no crossing, and
    // 0.8 to 0.9 stays above 0.5.
    QTest::newRow("rising: above at the start is no crossing")
        << rising << QList<Row>{{{kA, 0.8}}, {{kA, 0.9}}, {{kA, 1.0}}} << -1;
    QTest::newRow("rising: above at the start, down, up again")
        << rising << QList<Row>{{{kA, 0.8}}, {{kA, 0.2}}, {{kA, 0.7}}} << 2;
    QTest::newRow("rising: below at the start, crossing later")
        << rising << QList<Row>{{{kA, 0.1}}, {{kA, 0.2}}, {{kA, 0.3}}, {{kA, 0.6}}} << 3;
    QTest::newRow("rising: crossing right after the first sample")
        << rising << QList<Row>{{{kA, 0.1}}, {{kA, 0.9}}, {{kA, 0.95}}} << 1;
    QTest::newRow("rising: a crossing undone at once still fires where it happened")
        << rising << QList<Row>{{{kA, 0.1}}, {{kA, 0.9}}, {{kA, 0.2}}, {{kA, 0.3}}} << 1;
    QTest::newRow("rising: from on the threshold to above")
        << rising << QList<Row>{{{kA, 0.5}}, {{kA, 0.5}}, {{kA, 0.51}}} << 2;
    QTest::newRow("falling: below at the start is no crossing")
        << falling << QList<Row>{{{kA, 0.1}}, {{kA, 0.0}}} << -1;
    // Each value is compared with the one just before it: 0.9 to 0.7 stays above 0.5, 0.7 to 0.4
    // crosses, hence row 2.
    QTest::newRow("falling: step by step")
        << falling << QList<Row>{{{kA, 0.9}}, {{kA, 0.7}}, {{kA, 0.4}}} << 2;
    // A latches in row 1 and stays latched although it is back at 0.1 in row 2, where B goes from
    // 1.0 to -1.0 and completes the list.
    QTest::newRow("both: rising then falling, latched in turn")
        << both << QList<Row>{{{kA, 0.0}, {kB, 1.0}}, {{kA, 0.9}, {kB, 1.0}}, {{kA, 0.1}, {kB, -1.0}}} << 2;
    QTest::newRow("both: met in the same round")
        << both << QList<Row>{{{kA, 0.0}, {kB, 1.0}}, {{kA, 0.9}, {kB, -1.0}}} << 1;
    // B has no value before row 1, so its 0.9 there only seeds it. It has to drop to 0.1 in row 3
    // before 0.6 in row 4 is a crossing.
    QTest::newRow("both: second variable first seen after the first latched")
        << twoRising << QList<Row>{{{kA, 0.0}}, {{kA, 0.9}, {kB, 0.9}}, {{kB, 0.95}}, {{kB, 0.1}}, {{kB, 0.6}}} << 4;
    QTest::newRow("a variable missing from the rounds holds the trigger")
        << twoRising << QList<Row>{{{kA, 0.0}, {kB, 0.0}}, {{kA, 0.9}}, {{kA, 0.9}}} << -1;
    // A is absent from row 2, but its latch from row 1 still counts. B is compared with its seed
    // of 0.0 from row 0.
    QTest::newRow("the second met in a later round than the first")
        << twoRising << QList<Row>{{{kA, 0.0}, {kB, 0.0}}, {{kA, 0.9}}, {{kB, 0.9}}} << 2;
    QTest::newRow("no kind never fires")
        << QList<TriggerCondition>{Cond(kA, CROSS_NONE, 0.5)}
        << QList<Row>{{{kA, 0.0}}, {{kA, 0.9}}, {{kA, 0.0}}, {{kA, 0.9}}} << -1;
}

void tst_TriggerCondition::edgeTable()
{
    QFETCH(QList<TriggerCondition>, conds);
    QFETCH(QList<Row>, rows);
    QFETCH(int, firing);
    QCOMPARE(FiringRow(conds, rows), firing);
    // Firing means every condition has latched. With -1 nothing is checked here, as some
    // conditions may have latched and others not.
    if (firing >= 0)
        for (const TriggerCondition &cond : qAsConst(conds))
            QVERIFY(cond.latched);
}

void tst_TriggerCondition::laterConditionsKeepTheirPreviousValue()
{
    QList<TriggerCondition> conds{Cond(kA, CROSS_UP, 0.5), Cond(kB, CROSS_UP, 0.5)};
    // Row 0 seeds both. In row 1 A moves from 0.0 to 0.2 without crossing, which ends the round
    // before B's 0.3 is looked at.
    QCOMPARE(FiringRow(conds, {{{kA, 0.0}, {kB, 0.1}}, {{kA, 0.2}, {kB, 0.3}}}), -1);
    QCOMPARE(conds.at(0).prevValue, 0.2);
    QCOMPARE(conds.at(1).prevValue, 0.1); // seeded, then never reached
    // Once A latches, B is compared with its older value: 0.1 -> 0.7 crosses.
    QCOMPARE(FiringRow(conds, {{{kA, 0.9}}, {{kB, 0.7}}}), 1);
    QCOMPARE(conds.at(0).prevValue, 0.2); // a met condition keeps its previous value

    for (TriggerCondition &cond : conds)
        cond.ResetRuntime();
    // Clearing seeded matters as much as clearing the latch: otherwise the next capture would
    // compare its first value with the 0.0 left here and could see a false crossing.
    QVERIFY(!conds.at(0).latched && !conds.at(0).seeded && conds.at(0).prevValue == 0.0);
}

void tst_TriggerCondition::kindTextsInBothLanguages()
{
    const QString up = QStringLiteral("正向越限");
    const QString down = QStringLiteral("反向越限");
    QCOMPARE(LimitStateText(CROSS_UP), up);
    QCOMPARE(LimitStateText(CROSS_NONE), QStringLiteral("null"));
    // Numbers outside the known kinds give a fixed text instead of failing.
    QCOMPARE(LimitStateText(7), QStringLiteral("err"));
    QCOMPARE(LimitStateText(-1), QStringLiteral("err"));

    // A project saved in either language reads back the same, whatever language is in force.
    for (int language : {0, 1}) {
        CaptureTranslator::Load(language);
        QCOMPARE(LimitStateFromName(up), int(CROSS_UP));
        QCOMPARE(LimitStateFromName(down), int(CROSS_DOWN));
        QCOMPARE(LimitStateFromName(QStringLiteral("Rising crossing")), int(CROSS_UP));
        QCOMPARE(LimitStateFromName(QStringLiteral("Falling crossing")), int(CROSS_DOWN));
        QCOMPARE(LimitStateFromName(LimitStateText(CROSS_DOWN)), int(CROSS_DOWN));
        // Names match exactly: a different case or a trailing blank is no match. "err" also reads
        // back as CROSS_NONE, so that kind does not survive a round trip through its text.
        for (const QString &other : QStringList{QStringLiteral("null"), QStringLiteral("err"), QString(),
                                     QStringLiteral("rising crossing"), up + QLatin1Char(' ')})
            QCOMPARE(LimitStateFromName(other), int(CROSS_NONE));
    }
    // The loop ended with language 1 loaded, so the texts are now the English ones.
    QCOMPARE(LimitStateText(CROSS_UP), QStringLiteral("Rising crossing"));
    QCOMPARE(LimitStateText(CROSS_DOWN), QStringLiteral("Falling crossing"));
}

void tst_TriggerCondition::labelAndNames()
{
    TriggerCondition cond = Cond(QStringLiteral("g_sine"), CROSS_DOWN, 1.0 / 3.0);
    // The label shows six significant digits, so it is for display and cannot give back the exact
    // threshold.
    QCOMPARE(cond.LabelText(), QStringLiteral("(g_sine 反向越限 0.333333)"));
    // Both an empty name and the text "null" stand for "no variable".
    QVERIFY(!Cond(QStringLiteral("null"), CROSS_UP, 0).HasVariable());
    QVERIFY(!Cond(QString(), CROSS_UP, 0).HasVariable());

    TriggerParam param;
    QCOMPARE(param.interval, 100);
    QCOMPARE(param.num, 500);
    param.conds << Cond(kA, CROSS_UP, 0) << Cond(QStringLiteral("null"), CROSS_UP, 0) << Cond(kB, CROSS_UP, 0);
    TriggerSampleVar var;
    QCOMPARE(var.color, QStringLiteral("#000000"));
    for (const QString &name : {kB, QStringLiteral("c"), QString(), kA}) {
        var.name = name;
        param.vars << var;
    }
    // Names from the conditions come first, then those of the recorded variables, each once. Here
    // a and b come from the conditions, "null" and the empty name are skipped, c is added, and the
    // second a and b are dropped.
    QCOMPARE(param.VarNames(), (QStringList{kA, kB, QStringLiteral("c")}));
}

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(tst_TriggerCondition)
#include "tst_triggercondition.moc"
