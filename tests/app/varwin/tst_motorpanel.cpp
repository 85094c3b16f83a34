// The motor-control panel without a target: its parameter rows and controls, links and limits
// set by the project load and typed into the table, the digits a step gives a gauge, where the
// mouse points a gauge, the arrow keys, the start/stop switch, the values shown per batch and
// the controls the user is operating. Writes are tested against the simulated target in
// tst_motorpanel_target.
#include "fakeprompter.h"
#include "frmmotor.h"
#include "metergroup.h"
#include "myimageswitch.h"
#include "mypanel.h"
#include "myslider.h"
#include "paramrowinfo.h"
#include "pointseldlg.h"
#include "tablevarmotor.h"
#include "varwintranslator.h"
#include "watchfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QtMath>

#include <limits>

namespace {

// Variable names the tests link to controls. The same strings name the samples in a batch, and a
// control follows a batch only where the two agree.
const QString kSpeed = QStringLiteral("motor.speed");
const QString kCounter = QStringLiteral("counter");
const QString kGain = QStringLiteral("gain");
const QString kMode = QStringLiteral("mode");
// Neither of these is a value a control can show. They go in as steps, limits and samples to check
// that they are turned away.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds the samples of one variable for one batch. The object is on the heap and Entry does not
// keep it: both users hand it to InsertSamples and call ClearSampleBatch once the panel has been
// updated.
VarSamples *Entry(const QString &name, const QList<double> &values)
{
    auto *entry = new VarSamples;
    entry->name = name;
    entry->values = DoubleValues(values);
    return entry;
}

// Records the key releases that reach a widget.
class KeySeen : public QObject
{
public:
    // Key codes in the order they arrived, so a test can check both the count and the last key.
    QList<int> keys;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The event type is tested first because the cast to QKeyEvent holds only for key events,
        // while a filter is handed events of many types.
        if (event->type() == QEvent::KeyRelease)
            keys << static_cast<QKeyEvent *>(event)->key();
        // Returning false lets the event go on to the watched object, so recording does not change
        // what the test measures.
        return false;
    }
};

} // namespace

// Qt Test runs each private slot as a test, except init, cleanup and the slots ending in _data.
// Those supply the rows for the test of the same name, which then runs once per row with init and
// cleanup around it.
class tst_MotorPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fiveParameterRows();
    void setParamVarLinksAndLimits();
    void limitsKeepTheGaugeValueInRange();
    void stepPrecision_data();
    void stepPrecision();
    void gaugeValuesAreRounded_data();
    void gaugeValuesAreRounded();
    void valueAtPoint_data();
    void valueAtPoint();
    void draggingAndKeysSetTheGauge();
    void switchClickLeavesItsState();
    void tooltipsNameTheLink();
    void batchesMoveTheControlsNotInUse();
    void limitEditorOfTheTable_data();
    void limitEditorOfTheTable();
    void pointChooserLinksARow();
    void syncButtonNeedsAConnection();
    void textsFollowTheLanguage();
    void linksSurviveTheLanguage();

private:
    // All four objects are made anew by init and deleted by cleanup, so links, limits and recorded
    // messages do not pass from one test to the next.
    WatchEngine *m_engine = nullptr;
    FakePrompter *m_prompter = nullptr;
    ViewEvents *m_events = nullptr;
    FrmMotor *m_form = nullptr;
};

// Runs before each test and each data row. The engine, prompter and event recorder come before the
// panel, so they are in place while it is being built.
void tst_MotorPanel::init()
{
    m_engine = new WatchEngine;
    m_prompter = new FakePrompter;
    m_events = new ViewEvents;
    m_form = new FrmMotor;
    m_form->resize(900, 400);
    // Drops the events recorded while the panel was built. pointChooserLinksARow compares the
    // whole list with a single EVENT_VIEW_CHANGE and would fail on leftovers.
    m_events->Take();
}

// Deletes in the reverse order of init, so the panel goes while the other three still exist. Qt
// Test calls this after a failed test as well.
void tst_MotorPanel::cleanup()
{
    delete m_form;
    delete m_events;
    delete m_prompter;
    delete m_engine;
}

void tst_MotorPanel::fiveParameterRows()
{
    QCOMPARE(m_form->GetType(), int(FORM_MOTOR));
    QCOMPARE(m_form->Table()->OwnerForm(), m_form);
    QCOMPARE(m_form->Params(), QStringList({QStringLiteral("速度设定"), QStringLiteral("速度反馈"),
                                            QStringLiteral("电流设定"), QStringLiteral("功率设定"),
                                            QStringLiteral("电机启停")}));
    QList<ParamRowInfo *> rows;
    m_form->GetVars(rows);
    QCOMPARE(rows.size(), 5);
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(rows.at(row)->desc, m_form->Params().at(row));
        QCOMPARE(rows.at(row)->name, QString());
        QCOMPARE(rows.at(row)->lower, 0.0);
        // The switch knows only off and on, so its row starts with 0 .. 1 instead of 0 .. 100.
        QCOMPARE(rows.at(row)->upper, row == MOTOR_ROW_SWITCH ? 1.0 : 100.0);
        QCOMPARE(rows.at(row)->step, 1.0);
        QCOMPARE(rows.at(row)->color, QString());
    }
    // GetVars fills the list with objects that the caller has to delete.
    qDeleteAll(rows);
    // The rows' first limits reach the controls, their links do not: the slider steps
    // through 0 .. 100.
    QCOMPARE(m_form->SpeedSlider()->maximum(), 100);
    QCOMPARE(m_form->SpeedSlider()->toolTip(), QStringLiteral("速度设定: 0"));
    QCOMPARE(m_form->ValueLabel()->text(), QStringLiteral("0"));
    QCOMPARE(m_form->Tabs()->tabText(0), QStringLiteral("电机控制"));
    QCOMPARE(m_form->Tabs()->tabText(1), QStringLiteral("参数设置"));
    QCOMPARE(m_form->Tabs()->tabPosition(), QTabWidget::South);
    QCOMPARE(m_form->SyncButton()->toolTip(), QStringLiteral("刷新并同步当前值"));
    QCOMPARE(m_form->MotorSwitch()->getButtonStyle(), ImageSwitch::ButtonStyle(2));
    QCOMPARE(m_form->CurrentGauge()->gauge->getText(), QStringLiteral("电流"));
    QCOMPARE(m_form->CurrentGauge()->gauge->getUnit(), QStringLiteral("A"));
    QCOMPARE(m_form->CurrentGauge()->gauge->getRingWidth(), 2);
    QCOMPARE(m_form->CurrentGauge()->gauge->getScaleMinor(), 10);
    QCOMPARE(m_form->CurrentGauge()->gauge->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(m_form->Table()->selectionBehavior(), QAbstractItemView::SelectItems);
}

void tst_MotorPanel::setParamVarLinksAndLimits()
{
    // The second argument picks the row by its displayed text; the name in front becomes the link,
    // followed by lower limit, upper limit and step.
    m_form->SetParamVar(kSpeed, QStringLiteral("速度设定"), -1000, 1000, 10);
    m_form->SetParamVar(kCounter, QStringLiteral("速度反馈"), 0, 3000, 1);
    m_form->SetParamVar(kGain, QStringLiteral("电流设定"), 0, 5, 0.25);
    m_form->SetParamVar(kMode, QStringLiteral("电机启停"), 0, 1, 1);
    // No such parameter: nothing.
    m_form->SetParamVar(kGain, QStringLiteral("功率"), 0, 1, 1);

    QCOMPARE(m_form->SpeedSlider()->objectName(), kSpeed);
    // The slider counts steps, not units: (1000 - (-1000)) / 10 = 200. GetRealValue gives the
    // value in the variable's own units.
    QCOMPARE(m_form->SpeedSlider()->maximum(), 200);
    // 0 lies inside -1000 .. 1000, so the new limits leave the value where it was.
    QCOMPARE(m_form->SpeedSlider()->GetRealValue(), 0.0);
    QCOMPARE(m_form->ValueLabel()->text(), QStringLiteral("0"));
    QCOMPARE(m_form->SpeedGauge()->GetName(), kCounter);
    QCOMPARE(m_form->SpeedGauge()->gauge->getMaxValue(), 3000.0);
    QCOMPARE(m_form->CurrentGauge()->GetName(), kGain);
    // A step of 0.25 needs two digits, and the gauge takes its precision from the step.
    QCOMPARE(m_form->CurrentGauge()->gauge->getPrecision(), 2);
    QCOMPARE(m_form->CurrentGauge()->gauge->Step(), 0.25);
    // "功率" is only the beginning of "功率设定". A partial text must not match, so the power gauge
    // stays without a link.
    QCOMPARE(m_form->PowerGauge()->GetName(), QString());
    QCOMPARE(m_form->MotorSwitch()->GetName(), kMode);

    QList<ParamRowInfo *> rows;
    m_form->GetVars(rows);
    QCOMPARE(rows.at(MOTOR_ROW_CURRENT)->name, kGain);
    QCOMPARE(rows.at(MOTOR_ROW_CURRENT)->step, 0.25);
    QCOMPARE(rows.at(MOTOR_ROW_SPEED_SET)->lower, -1000.0);
    QCOMPARE(rows.at(MOTOR_ROW_POWER)->name, QString());
    qDeleteAll(rows);

    // The project load takes limits as they are; what no control can show leaves it alone.
    m_form->SetParamVar(kSpeed, QStringLiteral("速度设定"), 0, kInf, 0);
    // Still the 200 steps from the first call: an infinite limit with a zero step gives no usable
    // number of steps.
    QCOMPARE(m_form->SpeedSlider()->maximum(), 200);
    // Equal limits are accepted here, although the table refuses them when they are typed, as
    // limitEditorOfTheTable shows. The seven digits of the step are cut to six.
    m_form->SetParamVar(kGain, QStringLiteral("电流设定"), 5, 5, 0.1234567);
    QCOMPARE(m_form->CurrentGauge()->gauge->getMaxValue(), 5.0);
    QCOMPARE(m_form->CurrentGauge()->gauge->getPrecision(), 6);

    // Read before the change, so that the check of the initial 150 for the first column still
    // holds after that column is set to 90.
    const QString widths = m_form->GetColumnWidths();
    // A list with fewer widths than the table has columns is accepted; its first entry goes to the
    // first column.
    m_form->SetColumnWidths(QStringLiteral("90"));
    QCOMPARE(m_form->Table()->columnWidth(MOTOR_COL_PARAM), 90);
    QVERIFY(widths.startsWith(QStringLiteral("150,")));
}

void tst_MotorPanel::limitsKeepTheGaugeValueInRange()
{
    MeterGroup *current = m_form->CurrentGauge();
    current->SetValue(50);
    m_form->SetParamVar(kGain, QStringLiteral("电流设定"), 0, 10, 1);
    // 50 lies outside 0 .. 10 and falls back to the lower limit, not to the nearer limit 10.
    QCOMPARE(current->GetValue(), 0.0);
    current->SetValue(7);
    m_form->SetParamVar(kGain, QStringLiteral("电流设定"), 5, 20, 1);
    // 7 lies inside 5 .. 20, so it survives the change of limits.
    QCOMPARE(current->GetValue(), 7.0);

    MySlider *slider = m_form->SpeedSlider();
    m_form->SetParamVar(kSpeed, QStringLiteral("速度设定"), 0, 100, 1);
    SampleBatch batch;
    // The slider gets its 60 through a batch, as it would from a running target; this works
    // because the line above linked it to the same name.
    InsertSamples(batch, Entry(kSpeed, {60}));
    m_form->UpdateValues(batch);
    ClearSampleBatch(batch);
    m_form->SetParamVar(kSpeed, QStringLiteral("速度设定"), -50, 50, 0.5);
    // The slider follows the same rule as the gauges: 60 is above 50, and the value becomes the
    // lower limit -50. The label beside it has to change along with it.
    QCOMPARE(slider->GetRealValue(), -50.0);
    QCOMPARE(m_form->ValueLabel()->text(), QStringLiteral("-50"));
}

void tst_MotorPanel::stepPrecision_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("precision");
    QTest::newRow("whole") << 1.0 << 0;
    QTest::newRow("tenth") << 0.1 << 1;
    QTest::newRow("quarter") << 0.25 << 2;
    // The sign does not count: -0.5 needs one digit just as 0.5 does.
    QTest::newRow("negative") << -0.5 << 1;
    // Only the digits after the point count, so 123.456 gives 3.
    QTest::newRow("with whole part") << 123.456 << 3;
    QTest::newRow("thousandth") << 0.001 << 3;
    QTest::newRow("capped at six") << 0.1234567 << 6;
    QTest::newRow("below 1e-7 counts as whole") << 1e-9 << 0;
    // One third has no last digit, so the count has to stop at the limit of six.
    QTest::newRow("endless expansion") << 1.0 / 3 << 6;
    // From here on the steps have no decimals to count. Each has to come back with 0 digits, also
    // NaN and infinity, for which arithmetic on the fraction gives no usable result.
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("NaN") << kNaN << 0;
    QTest::newRow("infinite") << kInf << 0;
    QTest::newRow("huge") << 1e300 << 0;
}

void tst_MotorPanel::stepPrecision()
{
    QFETCH(double, step);
    QFETCH(int, precision);
    QCOMPARE(MeterGroup::StepPrecision(step), precision);
    MeterGroup group(nullptr);
    // Checks that SetRange passes the digits on to the gauge twice, for the value shown and for
    // the numbers on the scale.
    group.SetRange(0, 10, step);
    QCOMPARE(group.gauge->getPrecision(), precision);
    QCOMPARE(group.gauge->getScalePrecision(), precision);
}

void tst_MotorPanel::gaugeValuesAreRounded_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<double>("rounded");
    QTest::newRow("two digits") << 0.3333 << 2 << 0.33;
    // 0.125 is exact in binary, so this is a true tie: 0.125 * 100 = 12.5, rounded to 13, gives
    // 0.13. The next row mirrors it to -0.13, which rounding half upwards would miss.
    QTest::newRow("half away from zero") << 0.125 << 2 << 0.13;
    QTest::newRow("negative half") << -0.125 << 2 << -0.13;
    QTest::newRow("whole") << 2.5 << 0 << 3.0;
    QTest::newRow("six digits") << 1.23456789 << 6 << 1.234568;
    // The precision is cut to six first, so 12 gives the same result as the row above.
    QTest::newRow("beyond six digits is six") << 1.23456789 << 12 << 1.234568;
    // 1.7e308 * 1e6 does not fit a double. The value has to come back unchanged instead of as
    // infinity.
    QTest::newRow("too large to scale") << 1.7e308 << 6 << 1.7e308;
}

void tst_MotorPanel::gaugeValuesAreRounded()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(double, rounded);
    QCOMPARE(MeterGroup::RoundToPrecision(value, precision), rounded);
}

// Angles run clockwise on screen from straight down: left is 90, up 180, right 270. The start and
// end angles are the gaps on either side of the bottom, so the sweep is 360 - start - end. For 45
// and 45 that is 270, and straight up gives (180 - 45) / 270 = 0.5 of the range.
void tst_MotorPanel::valueAtPoint_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<int>("startAngle");
    QTest::addColumn<int>("endAngle");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("value");
    // The dial is centred at (100, 100).
    QTest::newRow("straight up: middle") << QPointF(100, 10) << 0.0 << 100.0 << 45 << 45 << true << 50.0;
    // Right is 270 degrees: (270 - 45) / 270 of the range 270 is 225.
    QTest::newRow("right: three quarters of the sweep")
        << QPointF(190, 100) << 0.0 << 270.0 << 45 << 45 << true << 225.0;
    QTest::newRow("left") << QPointF(10, 100) << 0.0 << 270.0 << 45 << 45 << true << 45.0;
    QTest::newRow("start of the scale") << QPointF(0, 200) << 0.0 << 100.0 << 45 << 45 << true << 0.0;
    QTest::newRow("end of the scale") << QPointF(200, 200) << 0.0 << 100.0 << 45 << 45 << true << 100.0;
    // Ten pixels left of straight down is about 6 degrees, before the scale starts at 45. The
    // result is held at the nearer end, here the minimum; the next row is its mirror at the
    // maximum.
    QTest::newRow("in the gap, left of the bottom")
        << QPointF(90, 200) << 0.0 << 100.0 << 45 << 45 << true << 0.0;
    QTest::newRow("in the gap, right of the bottom")
        << QPointF(110, 200) << 0.0 << 100.0 << 45 << 45 << true << 100.0;
    // The sweep is 360 - 60 - 60 = 240, so up is (180 - 60) / 240 = 0.5 of the way: -20 + 0.5 * 30
    // = -5.
    QTest::newRow("negative range") << QPointF(100, 10) << -20.0 << 10.0 << 60 << 60 << true << -5.0;
    // With no gap on the start side the sweep is 300, and up is 180 / 300 of it, which gives 180
    // on a range of 300.
    QTest::newRow("uneven angles: straight up is not the middle")
        << QPointF(100, 10) << 0.0 << 300.0 << 0 << 60 << true << 180.0;
    // 360 - 180 - 180 leaves a sweep of 0, by which the angle cannot be divided.
    QTest::newRow("no sweep") << QPointF(100, 10) << 0.0 << 100.0 << 180 << 180 << false << 0.0;
    QTest::newRow("negative sweep") << QPointF(100, 10) << 0.0 << 100.0 << 270 << 180 << false << 0.0;
    QTest::newRow("empty range") << QPointF(100, 10) << 5.0 << 5.0 << 45 << 45 << false << 0.0;
    QTest::newRow("reversed range") << QPointF(100, 10) << 5.0 << 1.0 << 45 << 45 << false << 0.0;
    // Each limit fits a double, but their difference of 2e308 overflows to infinity.
    QTest::newRow("range too wide") << QPointF(100, 10) << -1e308 << 1e308 << 45 << 45 << false << 0.0;
}

void tst_MotorPanel::valueAtPoint()
{
    QFETCH(QPointF, pos);
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(int, startAngle);
    QFETCH(int, endAngle);
    QFETCH(bool, taken);
    QFETCH(double, value);
    // No row expects -123, so finding it afterwards proves that a refused call left the output
    // argument untouched.
    double result = -123;
    QCOMPARE(MyPanel::ValueAtPoint(pos, QPointF(100, 100), minValue, maxValue, startAngle,
                                   endAngle, result),
             taken);
    QCOMPARE(result, taken ? value : -123.0);
    if (!taken)
        return;
    // Where the kit draws the needle for that value, the mouse gives the value back.
    const double angle = GaugePanel::ValueAngle(value, minValue, maxValue, startAngle, endAngle);
    // Turns the needle angle into a point 50 pixels from the centre. Screen y grows downwards, so
    // angle 0 gives (100, 150), straight below, and 90 gives (50, 100), to the left.
    const QPointF onNeedle(100 - 50 * qSin(qDegreesToRadians(angle)),
                           100 + 50 * qCos(qDegreesToRadians(angle)));
    double back = 0;
    QVERIFY(MyPanel::ValueAtPoint(onNeedle, QPointF(100, 100), minValue, maxValue, startAngle,
                                  endAngle, back));
    QCOMPARE(back, value);
}

void tst_MotorPanel::draggingAndKeysSetTheGauge()
{
    m_form->SetParamVar(kGain, QStringLiteral("电流设定"), 0, 10, 0.5);
    MeterGroup *group = m_form->CurrentGauge();
    MyPanel *gauge = group->gauge;
    // A square of 200 puts the centre at (100, 100), so the point (100, 10) is straight up and
    // stands for the middle of the range.
    gauge->resize(200, 200);
    QSignalSpy written(group, &MeterGroup::manuSetValue);

    // A move without a button down does nothing.
    QTest::mouseMove(gauge, QPoint(100, 10));
    QVERIFY(written.isEmpty());
    // Pressed straight below the centre, where the scale has its gap. The first value written is
    // the 5.0 of the later move, so the press alone writes nothing.
    QTest::mousePress(gauge, Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    // Built by hand so that the event carries the held left button. A move has no button of its
    // own, hence NoButton first and LeftButton as the state.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(gauge, &move);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.at(0).at(0).toDouble(), 5.0);
    QCOMPARE(group->GetValue(), 5.0);
    QVERIFY(group->IsUserActive());
    QTest::mouseRelease(gauge, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    // The same kind of move with no button held, at a point that stands for another value. The
    // count staying at 1 shows that the release ended the drag.
    QMouseEvent after(QEvent::MouseMove, QPointF(190, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(gauge, &after);
    QCOMPARE(written.size(), 1);
    // The gauge counts as in use for a while after the last input, so the test polls until that
    // time has run out.
    QTRY_VERIFY_WITH_TIMEOUT(!group->IsUserActive(), 2000);

    // Arrow keys step by the row's step within the range; the key goes on to the parent.
    KeySeen seen;
    // The filter sits on the group, not on the gauge, so it sees only the keys that the gauge
    // passes on to its parent.
    group->installEventFilter(&seen);
    QTest::keyRelease(gauge, Qt::Key_Up);
    QTest::keyRelease(gauge, Qt::Key_Right);
    // Up and Right both add one step: 5.0 + 0.5 + 0.5 = 6.0.
    QCOMPARE(group->GetValue(), 6.0);
    // Twelve steps of 0.5 bring 6.0 down to 0; the other eight check that the value stops at the
    // lower limit.
    for (int i = 0; i < 20; ++i)
        QTest::keyRelease(gauge, Qt::Key_Down);
    QCOMPARE(group->GetValue(), 0.0);
    QTest::keyRelease(gauge, Qt::Key_Left);
    QCOMPARE(group->GetValue(), 0.0);
    QTest::keyRelease(gauge, Qt::Key_A);
    // One drag and 23 arrow keys. A key pressed at the limit is still signalled although the value
    // does not change, while Key_A signals nothing.
    QCOMPARE(written.size(), 1 + 2 + 20 + 1);
    // The parent sees the 23 arrow keys and Key_A: a key the gauge has acted on is passed on like
    // one it has no use for.
    QCOMPARE(seen.keys.size(), 2 + 20 + 1 + 1);
    QCOMPARE(seen.keys.last(), int(Qt::Key_A));
}

void tst_MotorPanel::switchClickLeavesItsState()
{
    MyImageSwitch *button = m_form->MotorSwitch();
    button->resize(90, 50);
    QSignalSpy clicked(button, &MyImageSwitch::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    // A click is only a request. The shown state changes when a batch brings the variable's value,
    // so the switch does not claim a start that has not happened.
    QVERIFY(!button->getChecked());
    QVERIFY(button->IsUserActive());
    QTest::mouseClick(button, Qt::RightButton);
    QCOMPARE(clicked.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!button->IsUserActive(), 2000);
}

void tst_MotorPanel::tooltipsNameTheLink()
{
    QCOMPARE(m_form->CurrentGauge()->gauge->toolTip(), QStringLiteral("上下方向键可控制加减"));
    m_form->SetParamVar(kGain, QStringLiteral("电流设定"), 0, 10, 1);
    QCOMPARE(m_form->CurrentGauge()->gauge->toolTip(),
             QStringLiteral("关联变量: [gain]\n向上、向右方向键增加一个步长\n向下、向左方向键减小一个步长"));
    // An empty name removes the link. The text then asks for a link, unlike the one at the start,
    // which a gauge has before its first SetParamVar.
    m_form->SetParamVar(QString(), QStringLiteral("电流设定"), 0, 10, 1);
    QCOMPARE(m_form->CurrentGauge()->gauge->toolTip(),
             QStringLiteral("请在参数设置页关联变量!\n向上、向右方向键增加一个步长\n向下、向左方向键减小一个步长"));
    m_form->SetParamVar(kMode, QStringLiteral("电机启停"), 0, 1, 1);
    QCOMPARE(m_form->MotorSwitch()->toolTip(), QStringLiteral("关联变量: [mode]\n启动/停止电机"));
}

void tst_MotorPanel::batchesMoveTheControlsNotInUse()
{
    m_form->SetParamVar(kSpeed, QStringLiteral("速度设定"), -100, 100, 1);
    m_form->SetParamVar(kCounter, QStringLiteral("速度反馈"), 0, 3000, 1);
    m_form->SetParamVar(kGain, QStringLiteral("电流设定"), 0, 10, 0.1);
    // The same variable as the current gauge, but with step 1 instead of 0.1, so the two gauges
    // round one sample differently.
    m_form->SetParamVar(kGain, QStringLiteral("功率设定"), 0, 100, 1);
    m_form->SetParamVar(kMode, QStringLiteral("电机启停"), 0, 1, 1);

    const auto feed = [this](double speed, double counter, double gain, double mode) {
        SampleBatch batch;
        // Two samples for the speed: the slider has to end on the last one, not on the leading 0.
        InsertSamples(batch, Entry(kSpeed, {0, speed}));
        InsertSamples(batch, Entry(kCounter, {counter}));
        InsertSamples(batch, Entry(kGain, {gain}));
        InsertSamples(batch, Entry(kMode, {mode}));
        m_form->UpdateValues(batch);
        ClearSampleBatch(batch);
    };
    feed(-40, 1500, 2.5, 1);
    QCOMPARE(m_form->SpeedSlider()->GetRealValue(), -40.0);
    QCOMPARE(m_form->ValueLabel()->text(), QStringLiteral("-40"));
    QCOMPARE(m_form->SpeedGauge()->GetValue(), 1500.0);
    QCOMPARE(m_form->CurrentGauge()->GetValue(), 2.5);
    // Two controls linked to one variable both show it.
    QCOMPARE(m_form->PowerGauge()->GetValue(), 3.0);
    QVERIFY(m_form->MotorSwitch()->getChecked());
    // The switch has two states, so a fraction goes to the nearer one: 0.4 is off and 0.6 is on.
    feed(-40, 1500, 2.5, 0.4);
    QVERIFY(!m_form->MotorSwitch()->getChecked());
    feed(-40, 1500, 2.5, 0.6);
    QVERIFY(m_form->MotorSwitch()->getChecked());
    // A value that is no number moves nothing.
    feed(kNaN, kInf, 2.5, kNaN);
    QCOMPARE(m_form->SpeedSlider()->GetRealValue(), -40.0);
    QCOMPARE(m_form->SpeedGauge()->GetValue(), 1500.0);
    QVERIFY(m_form->MotorSwitch()->getChecked());

    // Controls the user is operating stay; the others follow.
    QTest::keyClick(m_form->SpeedSlider(), Qt::Key_Up);
    QTest::keyRelease(m_form->CurrentGauge()->gauge, Qt::Key_Up);
    QTest::mouseClick(m_form->MotorSwitch(), Qt::LeftButton);
    feed(10, 2000, 7, 0);
    QCOMPARE(m_form->SpeedSlider()->GetRealValue(), -39.0);
    QCOMPARE(m_form->CurrentGauge()->GetValue(), 2.6);
    // The power gauge shares its variable with the current gauge but was not touched. Being in use
    // belongs to the control, not to the variable.
    QCOMPARE(m_form->PowerGauge()->GetValue(), 7.0);
    QCOMPARE(m_form->SpeedGauge()->GetValue(), 2000.0);
    QVERIFY(m_form->MotorSwitch()->getChecked());
    // Only the slider is polled, yet the next batch expects all three to follow, so the gauge and
    // the switch have to be free again by then too.
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->SpeedSlider()->IsUserActive(), 3000);
    feed(10, 2000, 7, 0);
    QCOMPARE(m_form->SpeedSlider()->GetRealValue(), 10.0);
    QCOMPARE(m_form->CurrentGauge()->GetValue(), 7.0);
    QVERIFY(!m_form->MotorSwitch()->getChecked());
    // Not connected: nothing was written, nothing was asked.
    QVERIFY(m_prompter->asked.isEmpty());
}

// Columns are 0 for the parameter name, 1 for the lower limit, 2 for the upper limit and 3 for the
// step. An empty refusal means that the text is accepted.
void tst_MotorPanel::limitEditorOfTheTable_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("speed upper") << 0 << 2 << "500" << true << QString();
    QTest::newRow("current step") << 2 << 3 << "0.05" << true << QString();
    // The first upper limit is 100, so typing 100 as the lower limit leaves an empty range.
    QTest::newRow("lower equal to upper") << 0 << 1 << "100" << true << "最小值须小于最大值";
    QTest::newRow("zero step") << 3 << 3 << "0" << true << "步长须不小于0.000001";
    QTest::newRow("not a number") << 1 << 2 << "x" << true << "最小值、最大值和步长须为数字";
    // In the two fixed rows no editor opens and the test ends there, so their text is never typed.
    QTest::newRow("switch limits fixed") << 4 << 2 << QString() << false << QString();
    QTest::newRow("parameter names fixed") << 1 << 0 << QString() << false << QString();
}

void tst_MotorPanel::limitEditorOfTheTable()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, editable);
    QFETCH(QString, refusal);
    TableVarMotor *table = m_form->Table();
    m_form->Tabs()->setCurrentIndex(1);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    QSignalSpy limits(table, &TableVarMotor::lowerupperChanged);
    // Kept to check that a refused entry puts the old text back.
    const QString before = table->GetItemText(row, column);
    const QModelIndex index = table->Model()->index(row, column);
    table->setCurrentIndex(index);
    table->edit(index);
    // An item view places the cell's editor directly in its viewport, so the search goes no
    // deeper. A fixed cell gives null.
    auto *edit = table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(edit != nullptr, editable);
    if (!edit)
        return;
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    // The view does not delete a closed editor at once, so its disappearance has to be polled.
    QTRY_VERIFY(!table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly));
    QCoreApplication::processEvents();
    if (refusal.isEmpty()) {
        QCOMPARE(table->GetItemText(row, column), text);
        QCOMPARE(limits.size(), 1);
        QCOMPARE(limits.at(0).at(0).toInt(), row);
        // The signal carries row, lower limit, upper limit and step in this order, so the column
        // number is also the index of the changed value.
        QCOMPARE(limits.at(0).at(column).toDouble(), text.toDouble());
    } else {
        // Polled, because the message may come only after the editor has closed.
        QTRY_COMPARE(m_prompter->Messages(), QStringList{refusal});
        QCOMPARE(table->GetItemText(row, column), before);
        QVERIFY(limits.isEmpty());
    }
    // With lower limit 0 and step 1, an upper limit of 500 makes 500 slider steps. This shows that
    // a typed limit reaches the control and not just the cell.
    if (row == MOTOR_ROW_SPEED_SET && refusal.isEmpty())
        QCOMPARE(m_form->SpeedSlider()->maximum(), 500);
    if (row == MOTOR_ROW_CURRENT && refusal.isEmpty())
        QCOMPARE(m_form->CurrentGauge()->gauge->getPrecision(), 2);
}

void tst_MotorPanel::pointChooserLinksARow()
{
    TableVarMotor *table = m_form->Table();
    m_form->Tabs()->setCurrentIndex(1);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    const auto choose = [this](const QString &name) {
        // The answer has to be prepared before linkCell, since editing the cell opens the dialog.
        // The name is captured by value because the answer runs after choose has returned, when
        // the temporary of choose(QString()) is already gone.
        m_prompter->AnswerDialog([name](QDialog *dialog) {
            auto *chooser = qobject_cast<PointSelDlg *>(dialog);
            // A dialog of another kind is rejected, so the link is not set and the checks below
            // fail instead of the test hanging.
            if (!chooser)
                return int(QDialog::Rejected);
            chooser->SelectName(name);
            chooser->on_btnOK_clicked();
            return chooser->result();
        });
    };
    const auto linkCell = [table](int row) {
        const QModelIndex index = table->Model()->index(row, MOTOR_COL_NAME);
        table->setCurrentIndex(index);
        table->edit(index);
    };
    QSignalSpy links(table, &TableVarMotor::aboutPointChanged);
    choose(kSpeed);
    linkCell(MOTOR_ROW_SPEED_SET);
    QCOMPARE(table->GetItemText(MOTOR_ROW_SPEED_SET, MOTOR_COL_NAME), kSpeed);
    QCOMPARE(m_form->SpeedSlider()->objectName(), kSpeed);
    QCOMPARE(links.size(), 1);
    // One choice gives exactly one change event; init has already removed the earlier ones.
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    // The name cell opens the chooser in place of a line editor, so none may be left in the table.
    QVERIFY(!table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly));

    // The linked name is preselected: OK without a new choice keeps it.
    m_prompter->AnswerDialog([](QDialog *dialog) {
        auto *chooser = qobject_cast<PointSelDlg *>(dialog);
        if (!chooser)
            return int(QDialog::Rejected);
        chooser->on_btnOK_clicked();
        return chooser->result();
    });
    linkCell(MOTOR_ROW_SPEED_SET);
    QCOMPARE(table->GetItemText(MOTOR_ROW_SPEED_SET, MOTOR_COL_NAME), kSpeed);
    // Confirming the same name is signalled again, so a receiver must cope with a link that has
    // not changed.
    QCOMPARE(links.size(), 2);
    // Cancelled: the link stays, nothing is signalled. An emptied choice links "null".
    m_prompter->AnswerCancel();
    linkCell(MOTOR_ROW_SPEED_SET);
    QCOMPARE(table->GetItemText(MOTOR_ROW_SPEED_SET, MOTOR_COL_NAME), kSpeed);
    QCOMPARE(links.size(), 2);
    choose(QString());
    linkCell(MOTOR_ROW_SWITCH);
    // The link is then the literal text "null", not an empty string, and the switch takes it over
    // in the same form.
    QCOMPARE(table->GetItemText(MOTOR_ROW_SWITCH, MOTOR_COL_NAME), QStringLiteral("null"));
    QCOMPARE(m_form->MotorSwitch()->GetName(), QStringLiteral("null"));
    QCOMPARE(links.size(), 3);
    QCOMPARE(m_prompter->unscripted, 0);
}

void tst_MotorPanel::syncButtonNeedsAConnection()
{
    m_form->SetParamVar(kGain, QStringLiteral("电流设定"), 0, 10, 1);
    m_form->SyncButton()->click();
    QCOMPARE(m_prompter->Messages(), QStringList{QStringLiteral("请先启动连接，再同步数据!")});
    // The gauge keeps its value, so the refusal comes before anything is changed.
    QCOMPARE(m_form->CurrentGauge()->GetValue(), 0.0);
}

void tst_MotorPanel::textsFollowTheLanguage()
{
    // A title set from outside is not one of the panel's own texts. The change of language must
    // leave it alone, as checked below.
    m_form->setWindowTitle(QStringLiteral("电机"));
    VarwinTranslator::Load(1);
    // The open panel takes up its new texts through events, so the first check polls. Once it
    // holds, the others can compare directly.
    QTRY_COMPARE(m_form->Tabs()->tabText(0), QStringLiteral("Motor control"));
    QCOMPARE(m_form->Tabs()->tabText(1), QStringLiteral("Parameters"));
    QCOMPARE(m_form->Table()->GetHeaderText(MOTOR_COL_NAME), QStringLiteral("Linked variable"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("电机"));
    // The controls' own texts follow too, and the parameter rows keep their links.
    QCOMPARE(m_form->SyncButton()->text(), QStringLiteral("Sync values"));
    QCOMPARE(m_form->SyncButton()->toolTip(), QStringLiteral("Refresh and sync the current values"));
    QCOMPARE(m_form->SpeedGauge()->gauge->getText(), QStringLiteral("Speed feedback"));
    QCOMPARE(m_form->PowerGauge()->gauge->getText(), QStringLiteral("Power"));
    QCOMPARE(m_form->CurrentGauge()->gauge->toolTip(), QStringLiteral("The arrow keys step the value up and down"));
    QCOMPARE(m_form->Params().first(), QStringLiteral("Speed set-point"));
    QCOMPARE(m_form->Table()->ColumnTexts(MOTOR_COL_PARAM), m_form->Params());
    QVERIFY2(m_form->SpeedSlider()->toolTip().startsWith(QStringLiteral("Speed set-point")),
             qPrintable(m_form->SpeedSlider()->toolTip()));
    // The Chinese row text is given while English is active and must still find the row. A project
    // keeps these texts in the language it was saved in.
    m_form->SetParamVar(kMode, QStringLiteral("电机启停"), 0, 1, 1);
    QCOMPARE(m_form->MotorSwitch()->toolTip(), QStringLiteral("Linked variable: [mode]\nStart or stop the motor"));
    {
        // A panel made in English names its parameters in English.
        FrmMotor english;
        QCOMPARE(english.Params().first(), QStringLiteral("Speed set-point"));
        // A new panel's switch has no tooltip; the first SetParamVar gives it one.
        QCOMPARE(english.MotorSwitch()->toolTip(), QString());
        english.SetParamVar(kMode, QStringLiteral("Motor start/stop"), 0, 1, 1);
        QCOMPARE(english.MotorSwitch()->toolTip(),
                 QStringLiteral("Linked variable: [mode]\nStart or stop the motor"));
    }
    // The language applies to the whole application and init does not reset it, so the test has to
    // switch back for the tests after it.
    VarwinTranslator::Load(0);
    QTRY_COMPARE(m_form->Tabs()->tabText(0), QStringLiteral("电机控制"));
    QCOMPARE(m_form->SyncButton()->text(), QStringLiteral("数值同步"));
    QCOMPARE(m_form->SpeedGauge()->gauge->getText(), QStringLiteral("速度反馈"));
    QCOMPARE(m_form->Table()->ColumnTexts(MOTOR_COL_PARAM).last(), QStringLiteral("电机启停"));
    // This tooltip was made while English was active. It is rebuilt from the link rather than kept
    // as text, so [mode] survives the change.
    QCOMPARE(m_form->MotorSwitch()->toolTip(), QStringLiteral("关联变量: [mode]\n启动/停止电机"));
}

namespace {

// The linked variable of every control, in row order.
QStringList Links(const FrmMotor &form)
{
    // The slider keeps its link as its object name, while the other four return theirs through
    // GetName.
    return {form.SpeedSlider()->objectName(), form.SpeedGauge()->GetName(), form.CurrentGauge()->GetName(),
            form.PowerGauge()->GetName(), form.MotorSwitch()->GetName()};
}

// The rows as the project file keeps them, handed to another panel as the project load does.
void CopyRows(const FrmMotor &from, FrmMotor &to)
{
    QList<ParamRowInfo *> rows;
    from.GetVars(rows);
    for (const ParamRowInfo *row : rows)
        to.SetParamVar(row->name, row->desc, row->lower, row->upper, row->step);
    qDeleteAll(rows);
}

} // namespace

void tst_MotorPanel::linksSurviveTheLanguage()
{
    // Five different names, one per row in row order, so that swapped or lost links show up in the
    // comparison. The loop below needs as many names as there are rows.
    const QStringList links{kSpeed, kCounter, kGain, QStringLiteral("power"), kMode};
    for (int row = 0; row < MOTOR_ROW_COUNT; ++row)
        m_form->SetParamVar(links.at(row), m_form->Params().at(row), 0, 10, 0.5);
    QCOMPARE(Links(*m_form), links);

    // Switched while the panel is open: the rows and the controls keep their links and limits.
    VarwinTranslator::Load(1);
    // Waits until the panel has taken up the new texts; comparing the links earlier would check
    // the state before the change.
    QTRY_COMPARE(m_form->Tabs()->tabText(1), QStringLiteral("Parameters"));
    QCOMPARE(Links(*m_form), links);
    QCOMPARE(m_form->Table()->ColumnTexts(MOTOR_COL_NAME), links);
    QCOMPARE(m_form->CurrentGauge()->gauge->Step(), 0.5);

    // A project saved in Chinese, opened by a panel made in English, and back again.
    FrmMotor english;
    QCOMPARE(english.Params().at(MOTOR_ROW_SWITCH), QStringLiteral("Motor start/stop"));
    CopyRows(*m_form, english);
    QCOMPARE(Links(english), links);
    // The limits travel with the link: the upper limit 10 replaces the 100 that a new panel starts
    // with.
    QCOMPARE(english.PowerGauge()->gauge->getMaxValue(), 10.0);
    VarwinTranslator::Load(0);
    // The next panel takes its texts from the language active when it is made, so the switch has
    // to be complete first.
    QTRY_COMPARE(m_form->Tabs()->tabText(1), QStringLiteral("参数设置"));
    FrmMotor chinese;
    CopyRows(english, chinese);
    QCOMPARE(Links(chinese), links);

    // A text that names no parameter in either language links nothing.
    chinese.SetParamVar(QStringLiteral("other"), QStringLiteral("Motor"), 0, 1, 1);
    chinese.SetParamVar(QStringLiteral("other"), QStringLiteral("速度"), 0, 1, 1);
    QCOMPARE(Links(chinese), links);
}

// Supplies main with the application object that widgets need. The include after it brings in the
// meta-object code, which is required because a class with Q_OBJECT is declared in a source file
// instead of a header.
QTEST_MAIN(tst_MotorPanel)
#include "tst_motorpanel.moc"
