// The writer: rows added and refused by variable name, the limits a row and its slider take,
// the slider's positions, keys and tooltip, the limit editors that refuse what makes no range,
// removal by name, drags that carry names and move rows only when the receiver added them,
// reordering, the context menu, what the engine is asked to read and the values shown per
// batch. Writes into the target are tested against the simulated target in
// tst_writer_target.
#include "fakeprompter.h"
#include "frmwriter.h"
#include "myslider.h"
#include "paramrowinfo.h"
#include "pointseldlg.h"
#include "sliderlimits.h"
#include "tablevarwriter.h"
#include "varwintranslator.h"
#include "watchfixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <limits>

namespace {

// These names, together with the descriptions and defaults expected below, match variables the
// simulated engine offers. Renaming one breaks the tests that look it up through AddVars or
// PickVar, while tests that only call AddRow would still pass.
const QString kSpeed = QStringLiteral("motor.speed");
const QString kCounter = QStringLiteral("counter");
const QString kGain = QStringLiteral("gain");
// NaN and infinity stand for input that a plain comparison of lower and upper does not reliably
// catch: each comparison with NaN is false, and 0 < infinity is true. The rows using them must
// therefore be refused by a finiteness check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A writer whose drags go straight to a receiver's drop (offscreen has no drag and drop).
class DragWriter : public TableVarWriter
{
public:
    // With no receiver set, ExecDrag reports IgnoreAction, the same result as a drop that was
    // refused.
    TableVarWriter *receiver = nullptr;
    QList<Qt::DropAction> results;

protected:
    // Replaces the blocking drag loop with a direct call, so a drag is over when the mouse move
    // that started it returns. The row -1 means no particular row, and the drop's answer goes back
    // to the source, which decides from it whether its rows are removed.
    Qt::DropAction ExecDrag(QMimeData *data) override
    {
        const Qt::DropAction result =
            receiver ? receiver->DropText(data->text(), this, -1, Qt::MoveAction) : Qt::IgnoreAction;
        // The override owns the mime data, as a QDrag would, so it deletes it here. That has to
        // come after DropText, which is given the text read from it.
        delete data;
        results << result;
        return result;
    }
};

// Reads the names from top to bottom, so comparing the list checks the order of the rows as well
// as which ones exist.
QStringList RowNames(const TableVarWriter &table)
{
    QStringList names;
    for (int row = 0; row < table.Model()->rowCount(); ++row)
        names << table.GetItemText(row, WRITER_COL_NAME);
    return names;
}

// The texts come in column order: description, lower, upper, step, slider, value, name, colour.
// The slider column has no item and reads as an empty string, so the list has WRITER_COL_COUNT
// entries whatever the row holds.
QStringList RowTexts(const TableVarWriter &table, int row)
{
    QStringList texts;
    for (int column = 0; column < WRITER_COL_COUNT; ++column)
        texts << table.GetItemText(row, column);
    return texts;
}

// Delivers the event synchronously and bypasses the window system, so press and move arrive in
// exactly the order the test sends them. A move passes NoButton as the button and the held ones in
// buttons, as Qt does for real moves.
void SendMouse(QWidget *viewport, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

// The values run from oldest to newest, and the tests expect the last one to be shown: {12, 13}
// puts 13 in the cell. The entry lives on the heap because it goes into a batch that outlasts this
// call.
VarSamples *Entry(const QString &name, const QList<double> &values)
{
    auto *entry = new VarSamples;
    entry->name = name;
    entry->values = DoubleValues(values);
    return entry;
}

// Separators become "-", so one list comparison covers the entries, their order and their
// grouping.
QStringList MenuTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// How the user or the program reaches the rows a shown window kept back.
enum class Reach { ScrollToEnd, Grow, Key, Press, Table };

} // namespace

// QTest::addColumn and QFETCH store the enum in a QVariant, which needs this declaration before
// their first use. It has to stand outside the unnamed namespace, because the macro specialises a
// template of Qt's own.
Q_DECLARE_METATYPE(Reach)

class tst_Writer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around every test function and around every data row of it, so
    // no row sees the answers, events or engine state of the one before.
    void init();
    void cleanup();
    void addRowLimits_data();
    void addRowLimits();
    void rowsAreKeyedByName();
    void addVarsReportsTheNamesNotAdded();
    void sliderPositions_data();
    void sliderPositions();
    void sliderKeysStepWithinTheLimits();
    void sliderUserOperationHoldsRefreshes();
    void editorsPerColumn();
    void limitEditor_data();
    void limitEditor();
    void delVarByName();
    void dragCarriesNamesAndMovesOnlyWhenAdded_data();
    void dragCarriesNamesAndMovesOnlyWhenAdded();
    void dropInsideReordersAndRebuildsSliders();
    void contextMenuAndPointChooser();
    void collectAsksTheEngineToRead();
    void savedRowsWaitForTheWindowToShow();
    void savedRowsBeyondTheViewWaitForIt_data();
    void savedRowsBeyondTheViewWaitForIt();
    void batchesSkipTheRowInUse();
    void slidersAreMadeForTheRowsInView();
    void syncButtonNeedsAConnection();
    void nonFiniteValuesAreNotShownAsWritten();
    void textsFollowTheLanguage();

private:
    // Opens the editor of the cell the way a double click does.
    QLineEdit *OpenEditor(TableVarWriter &table, int row, int column);

    // These three exist only between init and cleanup. Widgets made as locals in a test are
    // destroyed when the test function returns, before cleanup deletes what they talk to.
    WatchEngine *m_engine = nullptr;
    FakePrompter *m_prompter = nullptr;
    ViewEvents *m_events = nullptr;
};

void tst_Writer::init()
{
    m_engine = new WatchEngine;
    m_prompter = new FakePrompter;
    m_events = new ViewEvents;
    // Empties the list of events recorded so far, so that the first Take in a test returns only
    // what that test caused.
    m_events->Take();
}

// Deletes in the reverse order of init, so the engine outlives the prompter and the event recorder
// made after it.
void tst_Writer::cleanup()
{
    delete m_events;
    delete m_prompter;
    delete m_engine;
}

// An item view makes its editors direct children of the viewport, so the search stops at that
// level and cannot pick up a line edit nested in some other widget. The result is null when the
// column opened no text editor.
QLineEdit *tst_Writer::OpenEditor(TableVarWriter &table, int row, int column)
{
    const QModelIndex index = table.Model()->index(row, column);
    table.setCurrentIndex(index);
    table.edit(index);
    return table.viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

// Each row gives the limits passed to AddRow, the four cell texts they must turn into and the
// slider's maximum. AddRow repairs limits that are equal or reversed and refuses those it cannot
// compute with, so an empty cells list means that no row may appear.
void tst_Writer::addRowLimits_data()
{
    QTest::addColumn<QString>("desc");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("step");
    QTest::addColumn<QStringList>("cells"); // description, lower, upper, step; empty: refused
    QTest::addColumn<int>("positions");

    // The maximum is the range divided by the step: (10 - 0) / 0.5 = 20, which gives 21 places
    // counting 0.
    QTest::newRow("as given") << QStringLiteral("增益") << 0.0 << 10.0 << 0.5
                              << QStringList{"增益", "0", "10", "0.5"} << 20;
    // An empty description falls back to the variable's name in the cell, and the row is still
    // keyed by the name column.
    QTest::newRow("no description") << QString() << -1.0 << 1.0 << 0.01
                                    << QStringList{"gain", "-1", "1", "0.01"} << 200;
    QTest::newRow("equal limits widen by 100") << QString() << 0.0 << 0.0 << 0.5
                                               << QStringList{"gain", "0", "100", "0.5"} << 200;
    // A step of 0 is replaced by a hundredth of the range after the limits were repaired: 0..0
    // becomes 0..100, and 100 / 100 = 1.
    QTest::newRow("equal limits, no step") << QString() << 0.0 << 0.0 << 0.0
                                           << QStringList{"gain", "0", "100", "1"} << 100;
    // The lower limit is kept and the upper one moves: 10..0 becomes 10..100, and the step is then
    // (100 - 10) / 100 = 0.9. Working out the step before repairing the limits would give another
    // number.
    QTest::newRow("reversed limits") << QString() << 10.0 << 0.0 << 0.0
                                     << QStringList{"gain", "10", "100", "0.9"} << 100;
    // 1 / 1e-6 = 1000000 positions, which the cap must still let through. The cell text is in the
    // short 'g' form, hence 1e-06.
    QTest::newRow("smallest step kept") << QString() << 0.0 << 1.0 << 1e-6
                                        << QStringList{"gain", "0", "1", "1e-06"} << 1000000;
    // 1e12 / 0.001 would be 1e15 positions, far more than the int a slider counts in. Only the
    // slider's maximum is capped; the step cell keeps 0.001.
    QTest::newRow("huge range, fine step") << QString() << 0.0 << 1e12 << 0.001
                                           << QStringList{"gain", "0", "1e+12", "0.001"}
                                           << SLIDER_MAX_STEPS;
    // 1 / 5 rounds down to no position at all, so the slider keeps a minimum of one and can still
    // reach both limits.
    QTest::newRow("step beyond the range") << QString() << 0.0 << 1.0 << 5.0
                                           << QStringList{"gain", "0", "1", "5"} << 1;
    QTest::newRow("infinite upper") << QString() << 0.0 << kInf << 1.0 << QStringList() << 0;
    QTest::newRow("NaN lower") << QString() << kNaN << 1.0 << 1.0 << QStringList() << 0;
    QTest::newRow("NaN step") << QString() << 0.0 << 1.0 << kNaN << QStringList() << 0;
    // Both limits are finite, but their difference of 2e308 exceeds the largest double, about
    // 1.8e308, and becomes infinite. Checking each limit alone would let this row in.
    QTest::newRow("range wider than a double")
        << QString() << -1e308 << 1e308 << 1.0 << QStringList() << 0;
}

void tst_Writer::addRowLimits()
{
    QFETCH(QString, desc);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, step);
    QFETCH(QStringList, cells);
    QFETCH(int, positions);
    TableVarWriter table;
    // The return value and the row count have to agree: a refused call returns false and leaves
    // the model empty, with no half-filled row behind.
    QCOMPARE(table.AddRow(kGain, desc, lower, upper, step, QString()), !cells.isEmpty());
    if (cells.isEmpty()) {
        QCOMPARE(table.Model()->rowCount(), 0);
        return;
    }
    // The cells after the step are the empty slider cell, the value 0, the name and an empty
    // colour.
    const QStringList tail{QString(), QStringLiteral("0"), kGain, QString()};
    QCOMPARE(RowTexts(table, 0), cells + tail);
    QCOMPARE(table.Model()->item(0, WRITER_COL_VALUE)->font().weight(), 75);
    // The slider is a widget laid over the cell, not an item in the model. Code that walks a row's
    // items therefore has to expect null in this column.
    QVERIFY(!table.Model()->item(0, WRITER_COL_SLIDER));
    // This table was never shown, so it is the call to RowSlider that makes the slider. The checks
    // below cover the one made on demand.
    MySlider *slider = table.RowSlider(0);
    QVERIFY(slider);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), positions);
    QCOMPARE(slider->value(), 0);
    // The slider carries its variable's name as a dynamic property, which the tests on reordering
    // and scrolling use to check that a slider belongs to its row.
    QCOMPARE(slider->property("name").toString(), kGain);
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    // Styled by the sheet the table's rows share.
    QCOMPARE(slider->parentWidget(), table.viewport());
    QVERIFY(table.viewport()->styleSheet().contains(QLatin1String("QSlider::handle:horizontal")));

    double l = 0;
    double u = 0;
    double s = 0;
    QVERIFY(table.GetRowLimits(0, l, u, s));
    // The limits read back as numbers are formatted with six significant digits, the form the
    // cells use, so the numbers and the texts are held to the same values.
    QCOMPARE(QString::number(l, 'g', 6), cells.at(1));
    QCOMPARE(QString::number(u, 'g', 6), cells.at(2));
    QCOMPARE(QString::number(s, 'g', 6), cells.at(3));
    // A row that does not exist is reported by false, so callers have to look at the result before
    // using the limits.
    QVERIFY(!table.GetRowLimits(1, l, u, s));
}

void tst_Writer::rowsAreKeyedByName()
{
    FrmWriter form;
    // Asking for the table makes it even though the window is not shown, so the rows below go
    // straight into a model.
    TableVarWriter *table = form.Table();
    QCOMPARE(form.GetType(), int(FORM_PARAMETER));
    QCOMPARE(table->OwnerForm(), &form);
    QVERIFY(form.AddVar(kSpeed, QStringLiteral("转速"), 0, 100, 1, QStringLiteral("#ff0000")));
    // A description that reads like another variable's name blocks nothing.
    QVERIFY(form.AddVar(kGain, kCounter, 0, 100, 1, QString()));
    QVERIFY(form.AddVar(kCounter, QString(), 0, 100, 1, QString()));
    // The same name again, whatever its description, and an empty name are refused.
    QVERIFY(!form.AddVar(kSpeed, QStringLiteral("other"), 0, 1, 1, QString()));
    QVERIFY(!form.AddVar(kGain, QString(), 0, 1, 1, QString()));
    QVERIFY(!form.AddVar(QString(), QStringLiteral("x"), 0, 1, 1, QString()));
    QCOMPARE(RowNames(*table), QStringList({kSpeed, kGain, kCounter}));
    for (int column = 0; column < WRITER_COL_COUNT; ++column) {
        // The slider column has no item, so the null check is needed before the colour is read.
        if (QStandardItem *item = table->Model()->item(0, column))
            QCOMPARE(item->foreground().color(), QColor(Qt::red));
    }

    // GetRows hands out heap copies that belong to the caller, which is why the list is freed with
    // qDeleteAll once it has been checked.
    QList<ParamRowInfo *> rows;
    form.GetRows(rows);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0)->name, kSpeed);
    QCOMPARE(rows.at(0)->desc, QStringLiteral("转速"));
    QCOMPARE(rows.at(0)->upper, 100.0);
    QCOMPARE(rows.at(0)->step, 1.0);
    QCOMPARE(rows.at(0)->color, QStringLiteral("#ff0000"));
    QCOMPARE(rows.at(1)->desc, kCounter);
    qDeleteAll(rows);

    form.SetColumnWidths(QStringLiteral("120,0,60"));
    // The middle width is compared with what the table itself reports, so the check holds whatever
    // width the 0 leaves that column with. Only the two explicit widths are fixed numbers.
    QCOMPARE(form.GetColumnWidths().split(QLatin1Char(',')).mid(0, 3),
             QStringList({QStringLiteral("120"), QString::number(table->columnWidth(1)),
                          QStringLiteral("60")}));
    QCOMPARE(table->HeaderTexts().at(WRITER_COL_NAME), QStringLiteral("变量名称"));
    QCOMPARE(table->HeaderTexts().at(WRITER_COL_SLIDER), table->HeaderTexts().at(WRITER_COL_VALUE));

    // Saved rows, as a project brings them, are taken and refused as one by one: a name the
    // table has, a name met earlier in the list, an empty name and limits that are not finite.
    const auto saved = [](const QString &name, double upper) {
        ParamRowInfo row;
        row.name = name;
        row.upper = upper;
        return row;
    };
    // Of the six rows only the first g_a and g_c are taken. kSpeed is already in the table, the
    // empty name and the infinite limit are refused, and the second g_a loses to the first, so its
    // upper limit stays 5 and not 9.
    QCOMPARE(form.AddVars({saved(kSpeed, 1), saved(QStringLiteral("g_a"), 5), saved(QString(), 1),
                           saved(QStringLiteral("g_b"), std::numeric_limits<double>::infinity()),
                           saved(QStringLiteral("g_a"), 9), saved(QStringLiteral("g_c"), 0)}),
             2);
    QCOMPARE(RowNames(*table), QStringList({kSpeed, kGain, kCounter, QStringLiteral("g_a"), QStringLiteral("g_c")}));
    QCOMPARE(RowTexts(*table, 3).mid(0, 4), QStringList({QStringLiteral("g_a"), "0", "5", "0.01"}));
    // g_c came with the limits 0..0, which are widened to 0..100 just as in a single AddRow. Its
    // step of 0.01 was valid and stays.
    QCOMPARE(RowTexts(*table, 4).mid(0, 4), QStringList({QStringLiteral("g_c"), "0", "100", "0.01"}));
}

void tst_Writer::addVarsReportsTheNamesNotAdded()
{
    TableVarWriter table;
    // The name "unknown" is left out of the count without a message, unlike a name the table
    // already has, which is reported further down.
    QCOMPARE(table.AddVars({kSpeed, QStringLiteral("unknown"), kGain}), 2);
    // One event for the whole call, though two rows were added, so the engine is made to read anew
    // once and not once per row.
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    QVERIFY(m_prompter->asked.isEmpty());
    const QStringList expected{QStringLiteral("转速"), "0", "100", "0.1", QString(), "0", kSpeed,
                               QString()};
    QCOMPARE(RowTexts(table, 0), expected);
    // The defaults for a variable added by name alone are 0..100 with a step of 0.1, so 100 / 0.1
    // = 1000 positions.
    QCOMPARE(table.RowSlider(0)->maximum(), 1000);

    // A partly successful call still adds what it can: kCounter goes in, and only gain is named in
    // the message.
    QCOMPARE(table.AddVars({kGain, kCounter}), 1);
    QCOMPARE(m_prompter->Messages(),
             QStringList{QStringLiteral("以下变量添加失败，变量名称异常或已添加:\ngain")});
    // Nothing added: the engine is not asked to read anew.
    QCOMPARE(table.AddVars({kGain}), 0);
    // Take covers both calls since the last one. The single event comes from adding kCounter; the
    // call that added nothing sent none.
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
}

// Drives MySlider alone, without a table. The position is the distance from the lower limit in
// steps, rounded and clamped, and the tooltip shows the value with as many decimals as the step
// needs.
void tst_Writer::sliderPositions_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("positions");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("tip");

    // 0.254 / 0.01 = 25.4 rounds to position 25. A step of 0.01 needs two decimals, so the tooltip
    // reads 0.25, the value shown to the precision of the step.
    QTest::newRow("hundredths") << 0.0 << 1.0 << 0.01 << 100 << 2 << 0.254 << 25 << "速度: 0.25";
    QTest::newRow("whole steps") << 0.0 << 100.0 << 1.0 << 100 << 0 << 42.6 << 43 << "速度: 43";
    // Positions count from the lower limit and not from zero: (-500 + 1000) / 10 = 50.
    QTest::newRow("negative range") << -1000.0 << 1000.0 << 10.0 << 200 << 0 << -500.0 << 50
                                    << "速度: -500";
    QTest::newRow("below the lower limit") << 0.0 << 10.0 << 1.0 << 10 << 0 << -3.0 << 0
                                           << "速度: 0";
    // 1e300 does not fit an int, so the value has to be clamped to the upper limit before it is
    // turned into a position.
    QTest::newRow("above the upper limit") << 0.0 << 10.0 << 1.0 << 10 << 0 << 1e300 << 10
                                           << "速度: 10";
    // With the count capped, one position is wider than the step, so the position comes from the
    // share of the range: 5e11 of 1e12 is half the maximum. The decimals still follow the step of
    // 0.001.
    QTest::newRow("step count capped") << 0.0 << 1e12 << 0.001 << SLIDER_MAX_STEPS << 3 << 5e11
                                       << SLIDER_MAX_STEPS / 2 << "速度: 500000000000.000";
    // A step of 1e-9 would ask for nine decimals; the tooltip stops at six.
    QTest::newRow("tiny step: six decimals") << 0.0 << 1.0 << 1e-9 << SLIDER_MAX_STEPS << 6
                                             << 0.5 << SLIDER_MAX_STEPS / 2 << "速度: 0.500000";
    // With a single position, 0.7 of the range rounds to 1, the upper limit.
    QTest::newRow("step wider than the range") << 0.0 << 1.0 << 5.0 << 1 << 0 << 0.7 << 1
                                               << "速度: 1";
    // The range is 0 wide, so a plain division by it would fail. The slider still has one position
    // and stands at 0 for its only value.
    QTest::newRow("single value") << 5.0 << 5.0 << 1.0 << 1 << 0 << 5.0 << 0 << "速度: 5";
    // MySlider takes a step of 0 as the finest division it has: the full number of positions and
    // six decimals. That differs from AddRow, which replaces the 0 before a slider gets it.
    QTest::newRow("zero step") << 0.0 << 10.0 << 0.0 << SLIDER_MAX_STEPS << 6 << 2.5
                               << SLIDER_MAX_STEPS / 4 << "速度: 2.500000";
}

void tst_Writer::sliderPositions()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, step);
    QFETCH(int, positions);
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(int, position);
    QFETCH(QString, tip);
    MySlider slider;
    QSignalSpy manual(&slider, &MySlider::manuSetValue);
    slider.SetName(QStringLiteral("速度"));
    slider.SetRange(lower, upper, step);
    QCOMPARE(slider.maximum(), positions);
    // Integer division, so a slider with fewer than ten positions gets a tick interval of 0.
    QCOMPARE(slider.tickInterval(), positions / 10);
    QCOMPARE(slider.Decimals(), decimals);
    slider.SetRealValue(value);
    QCOMPARE(slider.value(), position);
    QCOMPARE(slider.toolTip(), tip);
    // Holds for the single value and the zero step too, where a careless division would yield NaN
    // or infinity.
    QVERIFY(qIsFinite(slider.GetRealValue()));
    // A refresh is no user operation.
    QVERIFY(!slider.IsUserActive());
    QVERIFY(manual.isEmpty());

    // What cannot be walked leaves the range and the position alone.
    slider.SetRange(0, kInf, 1);
    slider.SetRange(-1e308, 1e308, 1);
    slider.SetRealValue(kNaN);
    QCOMPARE(slider.maximum(), positions);
    QCOMPARE(slider.value(), position);
}

void tst_Writer::sliderKeysStepWithinTheLimits()
{
    MySlider slider;
    // Four positions, at 0, 0.25, 0.5, 0.75 and 1. Up and Right add a step, Down and Left take one
    // away.
    slider.SetRange(0, 1, 0.25);
    QSignalSpy manual(&slider, &MySlider::manuSetValue);
    QTest::keyClick(&slider, Qt::Key_Up);
    QTest::keyClick(&slider, Qt::Key_Right);
    QCOMPARE(slider.GetRealValue(), 0.5);
    // From 0.5 the three keys lead to 0.75, 1.0 and 1.0 again: the last one is held at the upper
    // limit.
    QTest::keyClick(&slider, Qt::Key_Up);
    QTest::keyClick(&slider, Qt::Key_Up);
    QTest::keyClick(&slider, Qt::Key_Up);
    QCOMPARE(slider.GetRealValue(), 1.0);
    QTest::keyClick(&slider, Qt::Key_Left);
    QTest::keyClick(&slider, Qt::Key_Down);
    QCOMPARE(slider.GetRealValue(), 0.5);
    // Seven keys give seven signals, so a key pressed at the limit is still announced, with the
    // clamped value. Index 4 is that fifth key, and it carries 1.0 and not 1.25.
    QCOMPARE(manual.size(), 7);
    QCOMPARE(manual.at(4).at(0).toDouble(), 1.0);
    QVERIFY(slider.IsUserActive());
    // Page and Home are not the slider's: the position stays.
    QTest::keyClick(&slider, Qt::Key_PageUp);
    QTest::keyClick(&slider, Qt::Key_Home);
    QCOMPARE(slider.GetRealValue(), 0.5);
    QCOMPARE(manual.size(), 7);

    // Steps finer than one position still add up, and the signal carries the exact value.
    slider.SetRange(0, 1e12, 0.001);
    slider.SetRealValue(1000);
    // Drops the seven earlier signals so that the last one recorded belongs to the keys below.
    manual.clear();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&slider, Qt::Key_Up);
    QCOMPARE(manual.last().at(0).toDouble(), 1000.003);
}

void tst_Writer::sliderUserOperationHoldsRefreshes()
{
    TableVarWriter table;
    QVERIFY(table.AddRow(kGain, QString(), 0, 100, 1, QString()));
    QVERIFY(table.AddRow(kCounter, QString(), 0, 100, 1, QString()));
    MySlider *slider = table.RowSlider(0);
    // Press, move and release as a mouse would do them. The release leaves the slider marked as in
    // use for a while, which is what holds back the refreshes below.
    slider->setSliderDown(true);
    slider->setSliderPosition(30);
    slider->setSliderDown(false);
    QVERIFY(slider->IsUserActive());
    QCOMPARE(table.GetItemText(0, WRITER_COL_VALUE), QStringLiteral("30"));

    // One batch touches both rows. The row in use keeps 30 although 70 came in, and the other row
    // takes its newest value, 13. The guard therefore works per row and does not stop the batch.
    SampleBatch batch;
    InsertSamples(batch, Entry(kGain, {70}));
    InsertSamples(batch, Entry(kCounter, {12, 13}));
    table.UpdateValues(batch);
    QCOMPARE(slider->value(), 30);
    QCOMPARE(table.GetItemText(0, WRITER_COL_VALUE), QStringLiteral("30"));
    QCOMPARE(table.GetItemText(1, WRITER_COL_VALUE), QStringLiteral("13"));
    // The second way values reach the table has to respect the same guard.
    table.ApplyValues({{kGain, QStringLiteral("71")}});
    QCOMPARE(slider->value(), 30);

    // The mark goes away by itself after a time, so the test polls for up to three seconds. No
    // further action by the user is needed to free the row.
    QTRY_VERIFY_WITH_TIMEOUT(!slider->IsUserActive(), 3000);
    // The same batch is used again, which works because UpdateValues leaves its entries in place.
    // They are freed only by ClearSampleBatch at the end.
    table.UpdateValues(batch);
    QCOMPARE(slider->value(), 70);
    QCOMPARE(table.GetItemText(0, WRITER_COL_VALUE), QStringLiteral("70"));
    ClearSampleBatch(batch);
}

void tst_Writer::editorsPerColumn()
{
    TableVarWriter table;
    table.resize(900, 200);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QVERIFY(table.AddRow(kGain, QStringLiteral("增益"), 0, 1, 0.01, QString()));
    QVERIFY(table.AddRow(kSpeed, QString(), 0, 1, 0.01, QString()));
    // Tries to open the editor in row 1 and says whether a line edit appeared. Row 0 is left alone
    // so that the colour check can tell the edited row from its neighbour.
    const auto editorOf = [&table](int column) {
        const QModelIndex index = table.Model()->index(1, column);
        table.setCurrentIndex(index);
        table.edit(index);
        auto *edit = table.viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
        const bool opened = edit != nullptr;
        if (edit) {
            QTest::keyClick(edit, Qt::Key_Escape);
            // Escape closes the editor, but the view deletes it only later through the event loop.
            // Deleting it at once keeps the next call from finding this old editor and reporting a
            // column as editable when it is not.
            delete edit;
        }
        return opened;
    };
    for (int column : {WRITER_COL_DESC, WRITER_COL_LOWER, WRITER_COL_UPPER, WRITER_COL_STEP,
                       WRITER_COL_VALUE})
        QVERIFY2(editorOf(column), qPrintable(QString::number(column)));
    // The slider and the name open no editor. The name is the row's key, so editing it in place
    // would detach the row from its variable.
    for (int column : {WRITER_COL_SLIDER, WRITER_COL_NAME})
        QVERIFY2(!editorOf(column), qPrintable(QString::number(column)));
    QVERIFY(m_prompter->asked.isEmpty());

    // The colour cell asks for a colour and colours the row; a cancelled dialog changes nothing.
    m_prompter->AnswerColor(QColor(0x12, 0x34, 0x56));
    // Editing the colour cell runs the dialog in place of a line edit, so the helper returns false
    // although the edit did take effect.
    QVERIFY(!editorOf(WRITER_COL_COLOR));
    QCOMPARE(m_prompter->asked.last().title, QStringLiteral("请选择颜色"));
    QCOMPARE(table.GetItemText(1, WRITER_COL_COLOR), QStringLiteral("#123456"));
    QCOMPARE(table.Model()->item(1, WRITER_COL_NAME)->foreground().color(), QColor(0x12, 0x34, 0x56));
    m_prompter->AnswerCancel();
    QVERIFY(!editorOf(WRITER_COL_COLOR));
    QCOMPARE(table.GetItemText(1, WRITER_COL_COLOR), QStringLiteral("#123456"));
    QCOMPARE(table.GetItemText(0, WRITER_COL_COLOR), QString());
}

// The row under test starts with the limits 0..100 and a step of 1. Each data row types one text
// into one cell, which is judged together with the two limits left unchanged.
void tst_Writer::limitEditor_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: taken

    QTest::newRow("lower taken") << int(WRITER_COL_LOWER) << "-50" << QString();
    // The blanks are trimmed before the number is read, and the cell then shows 200 without them.
    QTest::newRow("upper taken") << int(WRITER_COL_UPPER) << " 200 " << QString();
    QTest::newRow("step taken") << int(WRITER_COL_STEP) << "0.5" << QString();
    QTest::newRow("huge but finite range") << int(WRITER_COL_UPPER) << "1e300" << QString();
    // Equal limits are refused here, while AddRow widens them: a mistake in typing is reported and
    // not silently replaced.
    QTest::newRow("lower equal to upper") << int(WRITER_COL_LOWER) << "100" << "最小值须小于最大值";
    QTest::newRow("lower above upper") << int(WRITER_COL_LOWER) << "101" << "最小值须小于最大值";
    QTest::newRow("upper below lower") << int(WRITER_COL_UPPER) << "-1" << "最小值须小于最大值";
    // The editor takes no step under 0.000001, so 0 is refused here too, though AddRow reads it as
    // "work one out".
    QTest::newRow("zero step") << int(WRITER_COL_STEP) << "0" << "步长须不小于0.000001";
    QTest::newRow("negative step") << int(WRITER_COL_STEP) << "-1" << "步长须不小于0.000001";
    QTest::newRow("step below 1e-6") << int(WRITER_COL_STEP) << "1e-7" << "步长须不小于0.000001";
    QTest::newRow("not a number") << int(WRITER_COL_UPPER) << "abc" << "最小值、最大值和步长须为数字";
    QTest::newRow("empty") << int(WRITER_COL_STEP) << "" << "最小值、最大值和步长须为数字";
    QTest::newRow("infinite") << int(WRITER_COL_UPPER) << "inf" << "最小值、最大值和步长须为数字";
    // Needs the upper limit of 1.7e308 set in the test body. The difference would then be 3.4e308,
    // beyond a double, though both limits are finite and in the right order.
    QTest::newRow("range wider than a double") << int(WRITER_COL_LOWER) << "-1.7e308"
                                               << "数值范围过大";
}

void tst_Writer::limitEditor()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    TableVarWriter table;
    table.resize(900, 200);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QVERIFY(table.AddRow(kGain, QString(), 0, 100, 1, QString()));
    // SetItemText writes the cell directly, without the editor's checks, which makes room for the
    // case where only the width of the range is at fault.
    if (text == QLatin1String("-1.7e308"))
        table.SetItemText(0, WRITER_COL_UPPER, QStringLiteral("1.7e308"));
    // A value other than the lower limit, so that a slider reset to its start by the new limits
    // would be noticed.
    table.SetItemText(0, WRITER_COL_VALUE, QStringLiteral("40"));
    const QString before = table.GetItemText(0, column);
    const int positionsBefore = table.RowSlider(0)->maximum();

    QLineEdit *edit = OpenEditor(table, 0, column);
    QVERIFY(edit);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    // The view deletes a closed editor through the event loop, so the test waits until it is gone.
    // Events are then processed once more, so that a second message still queued would be counted
    // below.
    QTRY_VERIFY(!table.viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly));
    QCoreApplication::processEvents();

    MySlider *slider = table.RowSlider(0);
    if (refusal.isEmpty()) {
        QCOMPARE(table.GetItemText(0, column), text.trimmed());
        double lower = 0;
        double upper = 0;
        double step = 0;
        QVERIFY(table.GetRowLimits(0, lower, upper, step));
        QCOMPARE(slider->Lower(), lower);
        QCOMPARE(slider->Upper(), upper);
        QCOMPARE(slider->Step(), step);
        // The slider stands at the value shown.
        QCOMPARE(slider->value(), slider->PositionOf(40));
        QVERIFY(m_prompter->Messages().isEmpty());
    } else {
        QTRY_COMPARE(m_prompter->Messages(), QStringList{refusal});
        // A refusal puts the old text back and leaves the slider as it was, so the cell and the
        // slider cannot disagree.
        QCOMPARE(table.GetItemText(0, column), before);
        QCOMPARE(slider->maximum(), positionsBefore);
    }
    // One answer, though the editor finished twice.
    QCOMPARE(m_prompter->asked.size(), refusal.isEmpty() ? 0 : 1);
}

void tst_Writer::delVarByName()
{
    FrmWriter form;
    QVERIFY(form.AddVar(kSpeed, QStringLiteral("转速"), 0, 100, 1, QString()));
    QVERIFY(form.AddVar(kGain, QString(), 0, 100, 1, QString()));
    QVERIFY(form.AddVar(kCounter, QStringLiteral("计数"), 0, 100, 1, QString()));
    // The description is no name: nothing matches, and it says so.
    QVERIFY(!form.DelVar(QStringLiteral("转速")));
    QCOMPARE(RowNames(*form.Table()), QStringList({kSpeed, kGain, kCounter}));
    // Removing the first row moves the others up, so the next removal has to look its row up by
    // name again and cannot rely on a remembered index.
    QVERIFY(form.DelVar(kSpeed));
    QVERIFY(form.DelVar(kGain));
    QCOMPARE(RowNames(*form.Table()), QStringList{kCounter});
    // A name already removed and an empty name both return false and change nothing.
    QVERIFY(!form.DelVar(kSpeed));
    QVERIFY(!form.DelVar(QString()));
    QCOMPARE(RowNames(*form.Table()), QStringList{kCounter});
}

// The source holds speed, counter and gain, and the first two are dragged. The receiver's rows
// before the drop decide whether anything is added, and with it the result.
void tst_Writer::dragCarriesNamesAndMovesOnlyWhenAdded_data()
{
    QTest::addColumn<QStringList>("receiverRows");
    QTest::addColumn<QStringList>("sourceAfter");
    QTest::addColumn<QStringList>("receiverAfter");
    QTest::addColumn<int>("result");
    // One name added is enough for a move, and the source then gives up both dragged rows,
    // including the counter that the receiver already had. Only gain stays behind.
    QTest::newRow("one added, one already there")
        << QStringList{kCounter} << QStringList{kGain} << QStringList{kCounter, kSpeed}
        << int(Qt::MoveAction);
    // Nothing was added, so the drop is ignored and the source keeps all its rows. Answering with
    // a move here would take rows away from the source for no gain.
    QTest::newRow("all already there")
        << QStringList{kSpeed, kCounter} << QStringList{kSpeed, kCounter, kGain}
        << QStringList{kSpeed, kCounter} << int(Qt::IgnoreAction);
}

void tst_Writer::dragCarriesNamesAndMovesOnlyWhenAdded()
{
    QFETCH(QStringList, receiverRows);
    QFETCH(QStringList, sourceAfter);
    QFETCH(QStringList, receiverAfter);
    QFETCH(int, result);
    DragWriter source;
    TableVarWriter receiver;
    source.receiver = &receiver;
    source.resize(900, 200);
    source.AddVars({kSpeed, kCounter, kGain});
    receiver.AddVars(receiverRows);
    // Discards the events from filling the two tables, so the count further down covers the drag
    // alone.
    m_events->Take();
    source.show();
    QVERIFY(QTest::qWaitForWindowExposed(&source));

    // Row 0 reads "转速" in the description column: the drag carries the name.
    source.clearSelection();
    for (int row : {0, 1})
        source.selectionModel()->select(source.Model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The press falls on a row that is already selected, and the drag then takes both selected
    // rows, not just the one under the cursor.
    const QPoint press = source.visualRect(source.Model()->index(1, WRITER_COL_NAME)).center();
    SendMouse(source.viewport(), QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    // The text is fixed at the press, with the names in row order and joined by "$", the same
    // separator DropText splits at.
    QCOMPARE(source.DragText(), QStringLiteral("motor.speed$counter"));
    // The move of 40 pixels with the right button held is well past the usual distance at which a
    // drag starts. ExecDrag runs inside this call, so the results can be checked on the next line.
    SendMouse(source.viewport(), QEvent::MouseMove, press + QPoint(0, 40), Qt::NoButton,
              Qt::RightButton);

    QCOMPARE(source.results, QList<Qt::DropAction>{Qt::DropAction(result)});
    QCOMPARE(RowNames(source), sourceAfter);
    QCOMPARE(RowNames(receiver), receiverAfter);
    // A move sends two events in all, since both tables changed. An ignored drop sends none.
    QCOMPARE(m_events->Take().size(), result == Qt::MoveAction ? 2 : 0);
    for (int row = 0; row < receiver.Model()->rowCount(); ++row)
        QVERIFY(receiver.RowSlider(row));
}

void tst_Writer::dropInsideReordersAndRebuildsSliders()
{
    TableVarWriter table;
    QVERIFY(table.AddRow(kSpeed, QStringLiteral("转速"), -10, 10, 0.5, QString()));
    QVERIFY(table.AddRow(kCounter, QString(), 0, 100, 1, QString()));
    QVERIFY(table.AddRow(kGain, QString(), 0, 1, 0.01, QString()));
    QSignalSpy sorted(&table, &TableVarWriter::rowSorted);
    // Dropping at row 1 places the names in the order of the text, not the order they had in the
    // table. The answer is CopyAction although a move was offered, so the source of the drag, here
    // the same table, does not go on to remove the rows.
    QCOMPARE(table.DropText(QStringLiteral("gain$motor.speed"), &table, 1, Qt::MoveAction),
             Qt::CopyAction);
    QCOMPARE(RowNames(table), QStringList({kGain, kSpeed, kCounter}));
    QCOMPARE(sorted.size(), 1);
    // Every row has a slider of its own name and limits again.
    for (int row = 0; row < 3; ++row) {
        MySlider *slider = table.RowSlider(row);
        QVERIFY(slider);
        QCOMPARE(slider->property("name").toString(), table.GetItemText(row, WRITER_COL_NAME));
    }
    // (10 + 10) / 0.5 = 40 positions, so the limits moved along with the row. The tooltip has one
    // decimal because of the step of 0.5, and the slider stands at its lower limit.
    QCOMPARE(table.RowSlider(1)->maximum(), 40);
    QCOMPARE(table.RowSlider(1)->toolTip(), QStringLiteral("转速: -10.0"));
    // Row -1 appends, so speed moves from the middle to the end.
    table.DropText(kSpeed, &table, -1, Qt::MoveAction);
    QCOMPARE(RowNames(table), QStringList({kGain, kCounter, kSpeed}));
    // The drag's end removes nothing that stayed inside.
    table.OnDragFinished(Qt::CopyAction);
    QCOMPARE(table.Model()->rowCount(), 3);
    // Reordering leaves the set of variables as it was, so the engine has no reason to read anew
    // and no event is sent.
    QVERIFY(m_events->Take().isEmpty());
}

void tst_Writer::contextMenuAndPointChooser()
{
    TableVarWriter table;
    table.AddVars({kSpeed, kGain});
    m_events->Take();
    // On a cell the menu offers to delete the selection; elsewhere it offers to delete all rows.
    // Adding is offered in both.
    QMenu onCell;
    table.FillContextMenu(&onCell, true);
    QCOMPARE(MenuTexts(onCell), QStringList({QStringLiteral("添加测点"), QStringLiteral("-"),
                                             QStringLiteral("删除")}));
    QMenu elsewhere;
    table.FillContextMenu(&elsewhere, false);
    QCOMPARE(MenuTexts(elsewhere), QStringList({QStringLiteral("添加测点"), QStringLiteral("-"),
                                                QStringLiteral("删除全部")}));

    // "添加测点": the chosen point is added; an emptied choice ("null") adds nothing.
    const auto choose = [this](const QString &name) {
        // The handler runs later, inside slotAdd, when choose has already returned. It therefore
        // captures the name by value. A dialog of another kind is answered as rejected, so the
        // wrong chooser shows up as a row that was not added.
        m_prompter->AnswerDialog([name](QDialog *dialog) {
            auto *chooser = qobject_cast<PointSelDlg *>(dialog);
            if (!chooser)
                return int(QDialog::Rejected);
            chooser->SelectName(name);
            chooser->on_btnOK_clicked();
            return chooser->result();
        });
    };
    // Each scripted answer belongs to the slotAdd after it. Only the first adds a row, so the
    // three calls together send a single event.
    choose(kCounter);
    table.slotAdd();
    choose(QString());
    table.slotAdd();
    m_prompter->AnswerCancel();
    table.slotAdd();
    QCOMPARE(RowNames(table), QStringList({kSpeed, kGain, kCounter}));
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});

    table.selectRow(1);
    table.slotDel();
    QCOMPARE(RowNames(table), QStringList({kSpeed, kCounter}));
    // Answering No must leave both rows. The two events counted below come from slotDel and the
    // confirmed slotDelAll.
    m_prompter->AnswerButton(QMessageBox::No);
    table.slotDelAll();
    QCOMPARE(table.Model()->rowCount(), 2);
    m_prompter->AnswerButton(QMessageBox::Yes);
    table.slotDelAll();
    QCOMPARE(table.Model()->rowCount(), 0);
    QCOMPARE(m_prompter->asked.last().text, QStringLiteral("是否删除全部变量?"));
    QCOMPARE(m_events->Take(), QList<int>({EVENT_VIEW_CHANGE, EVENT_VIEW_CHANGE}));
    QCOMPARE(m_prompter->unscripted, 0);
}

void tst_Writer::collectAsksTheEngineToRead()
{
    FrmWriter form;
    form.AddVar(kSpeed, QString(), 0, 100, 1, QString());
    form.AddVar(kGain, QString(), 0, 100, 1, QString());
    form.AddVar(QStringLiteral("not.there"), QString(), 0, 100, 1, QString());
    // The list of definitions belongs to the test and is freed at the end. The pointers in the
    // output list refer to the same objects and must not be deleted as well.
    QList<VarDef *> all;
    m_engine->window.UpdateVarTabs(all);
    VarDef *speed = VarHandle::PickVar(all, kSpeed);
    VarDef *gain = VarHandle::PickVar(all, kGain);
    speed->SetOnDemand(true);
    // A view gave the speed its settings already; the gain has none.
    speed->SetShowType(QStringLiteral("Hex"), QStringLiteral("50"));
    QVERIFY(!gain->IsShowTypeSet());
    // The gain is already in the output, as if another view had asked for it. It must not be
    // listed twice, yet it still gets the settings it lacked.
    QList<VarDef *> out{gain};
    form.CollectReadVars(all, out);
    // Speed is appended after what was there, and not.there is skipped because the engine has no
    // such variable.
    QCOMPARE(out, QList<VarDef *>({gain, speed}));
    QVERIFY(!speed->IsOnDemand());
    // Settings already present are kept, Hex and 50, while a variable without any gets the
    // writer's defaults, Real and 500.
    QCOMPARE(speed->ShowTypeText(), QStringLiteral("Hex"));
    QCOMPARE(speed->interval, 50);
    QCOMPARE(gain->ShowTypeText(), QStringLiteral("Real"));
    QCOMPARE(gain->interval, 500);
    qDeleteAll(all);
}

void tst_Writer::savedRowsWaitForTheWindowToShow()
{
    // A project's rows reaching a window not shown are kept as the table would take them until
    // the window shows: they are read, saved and given their newest values as rows would be.
    const QList<ParamRowInfo> saved{
        {kSpeed, QStringLiteral("转速"), -100, 100, 1, QStringLiteral("#ff0000")},
        // No range, no step, no description.
        {kGain, QString(), 1, 1, 0, QString()},
        {kSpeed, QStringLiteral("again"), 0, 1, 0.1, QString()},
        {QString(), QString(), 0, 1, 0.1, QString()},
        {kCounter, QString(), 0, kInf, 1, QString()},
        {QStringLiteral("not.there"), QString(), 0.1, 0.7, 1.0 / 3, QString()}};
    // A table given the same rows at once serves as the yardstick, so the expected result follows
    // the table's own rules for repairing and refusing limits and is not written out twice.
    TableVarWriter reference;
    QCOMPARE(reference.AddRows(saved), 3);
    QList<ParamRowInfo *> expected;
    reference.GetRows(expected);
    // Compares the doubles exactly. Values such as 0.1, 0.7 and 1.0 / 3 have no exact binary form,
    // so a kept row that was rounded differently from a table row would show up here.
    const auto sameRows = [&expected](const FrmWriter &form) {
        QList<ParamRowInfo *> rows;
        form.GetRows(rows);
        bool same = rows.size() == expected.size();
        for (int i = 0; same && i < rows.size(); ++i) {
            const ParamRowInfo &a = *rows.at(i);
            const ParamRowInfo &b = *expected.at(i);
            same = a.name == b.name && a.desc == b.desc && a.lower == b.lower && a.upper == b.upper
                   && a.step == b.step && a.color == b.color;
        }
        qDeleteAll(rows);
        return same;
    };

    FrmWriter form;
    QCOMPARE(form.AddVars(saved), 3);
    // A window not shown has no table yet.
    QVERIFY(!form.findChild<TableVarWriter *>());
    QVERIFY(sameRows(form));

    QList<VarDef *> all;
    m_engine->window.UpdateVarTabs(all);
    // The variables to read have to be collected from the kept rows, since there is no table to
    // ask. The row not.there finds no definition and is passed over.
    QList<VarDef *> out;
    form.CollectReadVars(all, out);
    QCOMPARE(out, QList<VarDef *>({VarHandle::PickVar(all, kSpeed), VarHandle::PickVar(all, kGain)}));
    QCOMPARE(out.at(1)->interval, 500);

    // Two batches arrive before the window shows, and each is cleared right after use, so the form
    // must keep its own copy. The newest value counts per name: speed ends at -7.5, while gain
    // keeps 0.5 from the first batch.
    SampleBatch batch;
    InsertSamples(batch, Entry(kSpeed, {-3, -42.25}));
    InsertSamples(batch, Entry(kGain, {0.5}));
    form.UpdateValues(batch);
    ClearSampleBatch(batch);
    InsertSamples(batch, Entry(kSpeed, {-7.5}));
    form.UpdateValues(batch);
    ClearSampleBatch(batch);
    QVERIFY(!form.findChild<TableVarWriter *>());

    form.resize(900, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *table = form.findChild<TableVarWriter *>();
    QVERIFY(table);
    QVERIFY(table->isVisible());
    QCOMPARE(RowNames(*table), QStringList({kSpeed, kGain, QStringLiteral("not.there")}));
    // The rows as the table given them at once shows them, but for the values.
    for (int row = 0; row < 3; ++row) {
        QStringList texts = RowTexts(*table, row);
        QStringList given = RowTexts(reference, row);
        // The value column is left out because the reference table was never given any values.
        texts.removeAt(WRITER_COL_VALUE);
        given.removeAt(WRITER_COL_VALUE);
        QCOMPARE(texts, given);
    }
    QCOMPARE(table->GetItemText(0, WRITER_COL_VALUE), QStringLiteral("-7.5"));
    QCOMPARE(table->RowSlider(0)->value(), table->RowSlider(0)->PositionOf(-7.5));
    QCOMPARE(table->GetItemText(1, WRITER_COL_VALUE), QStringLiteral("0.5"));
    // No value ever came for this row, so it shows the same 0 as a freshly added one.
    QCOMPARE(table->GetItemText(2, WRITER_COL_VALUE), QStringLiteral("0"));
    QVERIFY(sameRows(form));
    // The lambda above reads this list through a reference, so it may be freed only after the last
    // call of sameRows.
    qDeleteAll(expected);
    qDeleteAll(all);
}

void tst_Writer::savedRowsBeyondTheViewWaitForIt_data()
{
    QTest::addColumn<Reach>("reach");
    QTest::newRow("scrolled to the end") << Reach::ScrollToEnd;
    QTest::newRow("window grown") << Reach::Grow;
    QTest::newRow("key") << Reach::Key;
    QTest::newRow("mouse press") << Reach::Press;
    QTest::newRow("table asked for") << Reach::Table;
}

void tst_Writer::savedRowsBeyondTheViewWaitForIt()
{
    // A project's rows for a small window: shown, its table makes the rows its view can show;
    // the rest wait until the view could show one of them or the user reaches into it, and
    // meanwhile they are saved, read and given their newest values as rows would be.
    QFETCH(Reach, reach);
    // Enough rows to push speed and gain, the two variables the engine knows, well below the view.
    // They are therefore the ones still waiting when the window shows.
    constexpr int kAhead = 60;
    QList<ParamRowInfo> saved;
    for (int row = 0; row < kAhead; ++row)
        saved.append({QStringLiteral("k%1").arg(row), QString(), 0, 10, 1, QString()});
    saved.append({kSpeed, QStringLiteral("转速"), -100, 100, 1, QStringLiteral("#ff0000")});
    saved.append({kGain, QString(), 0, 1, 0.01, QString()});
    TableVarWriter reference;
    QCOMPARE(reference.AddRows(saved), kAhead + 2);
    // Turns each row into one line of text, so that a failed comparison shows which row differs.
    // It also frees the rows it is given, so a list must not be used again after the call.
    const auto savedTexts = [](const QList<ParamRowInfo *> &rows) {
        QStringList texts;
        for (const ParamRowInfo *row : rows)
            texts << QStringList({row->name, row->desc, QString::number(row->lower), QString::number(row->upper),
                                  QString::number(row->step), row->color})
                         .join(QLatin1Char('|'));
        qDeleteAll(rows);
        return texts;
    };
    QList<ParamRowInfo *> expected;
    reference.GetRows(expected);
    const QStringList expectedTexts = savedTexts(expected);

    FrmWriter form;
    QCOMPARE(form.AddVars(saved), kAhead + 2);
    SampleBatch batch;
    InsertSamples(batch, Entry(kSpeed, {-3}));
    InsertSamples(batch, Entry(QStringLiteral("k0"), {4}));
    form.UpdateValues(batch);
    ClearSampleBatch(batch);
    form.resize(900, 160);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *table = form.findChild<TableVarWriter *>();
    QVERIFY(table && table->isVisible());
    const int made = table->Model()->rowCount();
    // The exact number depends on the row height of the platform's style, so only a range is
    // checked: at least one row, and fewer than 30 of the 62.
    QVERIFY2(made > 0 && made < kAhead / 2, qPrintable(QString::number(made)));
    QCOMPARE(table->GetItemText(0, WRITER_COL_VALUE), QStringLiteral("4"));

    // Meanwhile every row is saved and read, and takes the newest values.
    const auto formTexts = [&form, &savedTexts] {
        QList<ParamRowInfo *> rows;
        form.GetRows(rows);
        return savedTexts(rows);
    };
    // GetRows has to join the rows in the table with those still waiting, in their saved order, or
    // saving the project at this moment would lose the rest.
    QCOMPARE(formTexts(), expectedTexts);
    QList<VarDef *> all;
    m_engine->window.UpdateVarTabs(all);
    QList<VarDef *> out;
    form.CollectReadVars(all, out);
    QCOMPARE(out, QList<VarDef *>({VarHandle::PickVar(all, kSpeed), VarHandle::PickVar(all, kGain)}));
    // One batch reaches both kinds of row: k0 is in the table, speed and gain are still waiting.
    InsertSamples(batch, Entry(kSpeed, {-7.5}));
    InsertSamples(batch, Entry(kGain, {0.5}));
    InsertSamples(batch, Entry(QStringLiteral("k0"), {6}));
    form.UpdateValues(batch);
    ClearSampleBatch(batch);
    // Taking in new values must not make the waiting rows, or the first batch after showing would
    // undo the delay.
    QCOMPARE(table->Model()->rowCount(), made);

    // Each way in must make all the remaining rows at once. The count is checked right after the
    // switch without waiting, so they have to be there when the call returns.
    switch (reach) {
    case Reach::ScrollToEnd:
        table->scrollToBottom();
        break;
    case Reach::Grow:
        form.resize(900, 3000);
        break;
    case Reach::Key:
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Down);
        break;
    case Reach::Press:
        // The press lands near the top of the view and not on a waiting row: any press will do,
        // since a selection or drag may go on into the rows below.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        break;
    case Reach::Table:
        // Code that asks for the table expects it complete, so this call fills in the waiting
        // rows. It returns the same table and not a new one.
        QCOMPARE(form.Table(), table);
        break;
    }
    QCOMPARE(table->Model()->rowCount(), kAhead + 2);
    QCOMPARE(RowNames(*table), RowNames(reference));
    // Each value is the newest one: 6 replaced the 4 that k0 was shown with, and -7.5 replaced the
    // -3 speed got before the window was shown.
    QCOMPARE(table->GetItemText(0, WRITER_COL_VALUE), QStringLiteral("6"));
    QCOMPARE(table->GetItemText(kAhead, WRITER_COL_VALUE), QStringLiteral("-7.5"));
    QCOMPARE(table->GetItemText(kAhead + 1, WRITER_COL_VALUE), QStringLiteral("0.5"));
    QCOMPARE(table->RowSlider(kAhead)->value(), table->RowSlider(kAhead)->PositionOf(-7.5));
    for (int row = kAhead; row < kAhead + 2; ++row) {
        QStringList texts = RowTexts(*table, row);
        QStringList given = RowTexts(reference, row);
        texts.removeAt(WRITER_COL_VALUE);
        given.removeAt(WRITER_COL_VALUE);
        QCOMPARE(texts, given);
    }
    QCOMPARE(formTexts(), expectedTexts);
    qDeleteAll(all);
}

void tst_Writer::batchesSkipTheRowInUse()
{
    FrmWriter form;
    TableVarWriter *table = form.Table();
    form.resize(900, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.AddVar(kSpeed, QString(), -100, 100, 1, QString());
    form.AddVar(kGain, QString(), 0, 1, 0.01, QString());

    // The value editor is open on the gain: its row stays as it is.
    QLineEdit *edit = OpenEditor(*table, 1, WRITER_COL_VALUE);
    QVERIFY(edit);
    QCOMPARE(table->EditingRow(), 1);
    SampleBatch batch;
    // Speed and gain have rows, while the counter has none and its entry must be ignored without
    // adding one.
    InsertSamples(batch, Entry(kSpeed, {-3, -42.25}));
    InsertSamples(batch, Entry(kGain, {0.5}));
    InsertSamples(batch, Entry(kCounter, {7}));
    form.UpdateValues(batch);
    QCOMPARE(table->GetItemText(0, WRITER_COL_VALUE), QStringLiteral("-42.25"));
    // (-42.25 + 100) / 1 = 57.75, so the slider stands at the nearest whole position while the
    // cell keeps the exact value.
    QCOMPARE(table->RowSlider(0)->value(), table->RowSlider(0)->PositionOf(-42.25));
    QCOMPARE(table->GetItemText(1, WRITER_COL_VALUE), QStringLiteral("0"));
    QCOMPARE(table->RowSlider(1)->value(), 0);

    // Closing the editor frees the row; an entry without values changes nothing.
    edit->setText(QStringLiteral("0.3"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QTRY_VERIFY(!table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly));
    QCOMPARE(table->EditingRow(), -1);
    form.UpdateValues(batch);
    QCOMPARE(table->GetItemText(1, WRITER_COL_VALUE), QStringLiteral("0.5"));
    // 0.5 / 0.01 = 50.
    QCOMPARE(table->RowSlider(1)->value(), 50);
    ClearSampleBatch(batch);
    InsertSamples(batch, Entry(kGain, {}));
    form.UpdateValues(batch);
    QCOMPARE(table->GetItemText(1, WRITER_COL_VALUE), QStringLiteral("0.5"));
    ClearSampleBatch(batch);
}

void tst_Writer::slidersAreMadeForTheRowsInView()
{
    // A hidden table makes no slider until one is asked for; the slider starts at the value
    // shown meanwhile, or at its lower limit when none was.
    TableVarWriter hidden;
    QVERIFY(hidden.AddRow(kSpeed, QString(), -100, 100, 1, QString()));
    QVERIFY(hidden.AddRow(kGain, QString(), 0, 1, 0.01, QString()));
    // Looks at the index widget directly, because RowSlider would make the slider and spoil the
    // check.
    QVERIFY(!hidden.indexWidget(hidden.Model()->index(0, WRITER_COL_SLIDER)));
    SampleBatch batch;
    InsertSamples(batch, Entry(kSpeed, {-3, -42.25}));
    hidden.UpdateValues(batch);
    QCOMPARE(hidden.GetItemText(0, WRITER_COL_VALUE), QStringLiteral("-42.25"));
    // The slider is made by this call, after the value arrived, and has to start from the text in
    // the cell.
    QCOMPARE(hidden.RowSlider(0)->value(), hidden.RowSlider(0)->PositionOf(-42.25));
    QCOMPARE(hidden.RowSlider(0)->maximum(), 200);
    QCOMPARE(hidden.RowSlider(1)->value(), 0);
    QCOMPARE(hidden.RowSlider(1)->maximum(), 100);

    // Shown: the rows in view have their sliders, a row below gets its own when scrolled to.
    FrmWriter form;
    TableVarWriter *table = form.Table();
    constexpr int kRows = 200;
    for (int row = 0; row < kRows; ++row)
        QVERIFY(form.AddVar(QStringLiteral("v%1").arg(row), QString(), 0, 10, 1, QString()));
    form.resize(900, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QModelIndex first = table->Model()->index(0, WRITER_COL_SLIDER);
    const QModelIndex last = table->Model()->index(kRows - 1, WRITER_COL_SLIDER);
    QTRY_VERIFY(table->indexWidget(first));
    // The last of 200 rows is far below a window 300 pixels high, so it must have no slider yet.
    QVERIFY(!table->indexWidget(last));
    ClearSampleBatch(batch);
    // The value is for a row without a slider. It has to be kept in the cell, so that the slider
    // made on scrolling starts at 7 and not at the lower limit.
    InsertSamples(batch, Entry(QStringLiteral("v%1").arg(kRows - 1), {7}));
    form.UpdateValues(batch);
    ClearSampleBatch(batch);
    table->scrollToBottom();
    QTRY_VERIFY(table->indexWidget(last));
    auto *slider = qobject_cast<MySlider *>(table->indexWidget(last));
    QVERIFY(slider);
    QCOMPARE(slider->value(), slider->PositionOf(7));
    QCOMPARE(slider->property("name").toString(), QStringLiteral("v%1").arg(kRows - 1));
    QTRY_VERIFY(slider->isVisible());

    // A row added while shown and in view has its slider at once.
    FrmWriter small;
    small.resize(900, 300);
    small.show();
    QVERIFY(QTest::qWaitForWindowExposed(&small));
    QVERIFY(small.AddVar(kSpeed, QString(), -100, 100, 1, QString()));
    // Checked without waiting, unlike the rows above: the slider has to exist when AddVar returns.
    QVERIFY(small.Table()->indexWidget(small.Table()->Model()->index(0, WRITER_COL_SLIDER)));

    // A project's rows kept for a window not shown: the table made at its first show has the
    // sliders of the rows in view only.
    QList<ParamRowInfo> saved;
    for (int row = 0; row < kRows; ++row)
        saved.append({QStringLiteral("k%1").arg(row), QString(), 0, 10, 1, QString()});
    FrmWriter kept;
    QCOMPARE(kept.AddVars(saved), kRows);
    kept.resize(900, 300);
    kept.show();
    QVERIFY(QTest::qWaitForWindowExposed(&kept));
    auto *made = kept.findChild<TableVarWriter *>();
    QVERIFY(made && made->isVisible());
    QVERIFY(made->indexWidget(made->Model()->index(0, WRITER_COL_SLIDER)));
    QVERIFY(!made->indexWidget(made->Model()->index(kRows - 1, WRITER_COL_SLIDER)));
    // The first and last row alone would not show how many sliders were made. Fewer than 50 for
    // 200 rows proves that most rows are still without one.
    QVERIFY(made->findChildren<MySlider *>().size() < kRows / 4);
}

void tst_Writer::syncButtonNeedsAConnection()
{
    FrmWriter form;
    form.AddVar(kSpeed, QString(), 0, 100, 1, QString());
    QTRY_COMPARE(form.RefreshButton()->text(), QStringLiteral("数值同步"));
    QCOMPARE(form.RefreshButton()->toolTip(), QStringLiteral("刷新当前值"));
    m_engine->window.connected = false;
    // Without a connection the click ends in a message and the values stay as they were, which the
    // last check confirms.
    form.RefreshButton()->click();
    QCOMPARE(m_prompter->Messages(), QStringList{QStringLiteral("请先启动连接，再同步数据!")});
    QCOMPARE(m_prompter->asked.first().title, QStringLiteral("提示"));
    QCOMPARE(form.Table()->GetItemText(0, WRITER_COL_VALUE), QStringLiteral("0"));
}

void tst_Writer::nonFiniteValuesAreNotShownAsWritten()
{
    TableVarWriter table;
    QVERIFY(table.AddRow(kGain, QString(), 0, 1, 0.01, QString()));
    MySlider *slider = table.RowSlider(0);
    // Emits the slider's signal directly, because the slider itself refuses such values and could
    // not be brought to send them. The table needs its own check before it writes the cell.
    emit slider->manuSetValue(kNaN);
    emit slider->manuSetValue(kInf);
    QCOMPARE(table.GetItemText(0, WRITER_COL_VALUE), QStringLiteral("0"));
    emit slider->manuSetValue(0.25);
    QCOMPARE(table.GetItemText(0, WRITER_COL_VALUE), QStringLiteral("0.25"));
    // A slider that is not the table's writes nothing.
    MySlider stray;
    // Connects a foreign slider to the same slot, so the table has to find out which of its rows
    // the sender belongs to and do nothing when there is none.
    connect(&stray, &MySlider::manuSetValue, &table, &TableVarWriter::sliderManuSetValue);
    emit stray.manuSetValue(0.75);
    QCOMPARE(table.GetItemText(0, WRITER_COL_VALUE), QStringLiteral("0.25"));
}

void tst_Writer::textsFollowTheLanguage()
{
    FrmWriter form;
    form.setWindowTitle(QStringLiteral("参数1"));
    TableVarWriter table;
    VarwinTranslator::Load(1);
    // A change of language may reach the widgets through the event loop, so the first check on
    // each widget polls until the text has changed.
    QTRY_COMPARE(form.Table()->GetHeaderText(WRITER_COL_DESC), QStringLiteral("Description"));
    QCOMPARE(form.Table()->GetHeaderText(WRITER_COL_NAME), QStringLiteral("Name"));
    QTRY_COMPARE(form.RefreshButton()->text(), QStringLiteral("Sync values"));
    // The title was given by the user and is no translated text, so it must survive the change.
    QCOMPARE(form.windowTitle(), QStringLiteral("参数1"));
    QString error;
    double l, u, s;
    QVERIFY(!ParseSliderLimits(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), l, u, s, error));
    QCOMPARE(error, QStringLiteral("The lower limit must be below the upper limit"));
    // The translator acts on the whole application, so the test switches back to the first
    // language. That also checks that the change works in both directions.
    VarwinTranslator::Load(0);
    QTRY_COMPARE(form.Table()->GetHeaderText(WRITER_COL_DESC), QStringLiteral("变量描述"));
    QCOMPARE(form.RefreshButton()->text(), QStringLiteral("数值同步"));
}

// The tests use widgets, so the macro sets up a QApplication before running them. The .moc include
// has to come after the class, because a Q_OBJECT class declared in a source file gets its
// meta-object code that way.
QTEST_MAIN(tst_Writer)
#include "tst_writer.moc"
