// The motor-control panel against the simulated target program over the TCP-client link. The
// firmware's drive ramps its speed towards the set-point, so the speed slider steers the
// motor forwards and backwards and the speed gauge follows. The start/stop switch writes 1 and
// 0 and shows the state only once the variable says so; the current and power gauges write
// the values the user points or steps them to; the sync button reads every linked variable;
// nothing is written without a connection.
#include "frmmotor.h"
#include "metergroup.h"
#include "myimageswitch.h"
#include "mypanel.h"
#include "paramtargetfixture.h"
#include "paramrowinfo.h"
#include "pointseldlg.h"
#include "tablevarmotor.h"
#include "vardef.h"
#include "varwintranslator.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

namespace {

const QString kSetpoint = QStringLiteral("g_setpoint");
const QString kSpeed = QStringLiteral("g_motor.speed");
const QString kMode = QStringLiteral("g_motor.mode");
const QString kGain = QStringLiteral("g_gain");
const QString kPower = QStringLiteral("scratch_power");

} // namespace

class tst_MotorPanelTarget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startAndStop();
    void speedSetPointTurnsTheMotorBothWays();
    void labelShowsTheSetPointAsRead();
    void gaugesWriteWhatTheUserSets();
    void syncReadsEveryLinkedVariable();
    void nothingIsWrittenWithoutAConnection();
    void writesLandAfterALanguageSwitch();

private:
    QByteArray Ram(const QString &name, int size);
    quint32 Address(const QString &name) const;
    void MakeVars(QList<VarDef *> &vars) const;
    bool WriteRam(const QString &name, const QByteArray &bytes)
    {
        return m_link->WriteRam(Address(name), bytes);
    }

    ParamTargetLink *m_link = nullptr;
    FakeEngineWindow *m_window = nullptr;
    FakePrompter *m_prompter = nullptr;
    FrmMotor *m_form = nullptr;
};

void tst_MotorPanelTarget::initTestCase()
{
    VarHandle::instance();
}

quint32 tst_MotorPanelTarget::Address(const QString &name) const
{
    return name == kPower ? m_link->target->Address(QStringLiteral("g_scratch")) + 8
                          : m_link->target->Address(name);
}

void tst_MotorPanelTarget::init()
{
    m_link = new ParamTargetLink;
    QString error;
    QVERIFY2(m_link->Start(error), qPrintable(error));
    m_window = m_link->window;
    m_prompter = m_link->prompter;
    QVERIFY(Address(kSpeed) != 0 && Address(kMode) != 0 && Address(kPower) > 8);
    m_form = new FrmMotor;
    m_form->resize(900, 400);
    m_link->Watch(m_form, [this](QList<VarDef *> &vars) { MakeVars(vars); });
    m_form->SetParamVar(kSetpoint, QStringLiteral("速度设定"), -3000, 3000, 100);
    m_form->SetParamVar(kSpeed, QStringLiteral("速度反馈"), -3000, 3000, 1);
    m_form->SetParamVar(kGain, QStringLiteral("电流设定"), 0, 4, 0.25);
    m_form->SetParamVar(kPower, QStringLiteral("功率设定"), 0, 100, 0.5);
    m_form->SetParamVar(kMode, QStringLiteral("电机启停"), 0, 1, 1);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void tst_MotorPanelTarget::MakeVars(QList<VarDef *> &vars) const
{
    vars << MakeVar(kSetpoint, Address(kSetpoint), 4, QStringLiteral("int32_t"), QStringLiteral("Signed"), 10)
         << MakeVar(kSpeed, Address(kSpeed), 2, QStringLiteral("int16_t"), QStringLiteral("Signed"), 10)
         << MakeVar(kMode, Address(kMode), 1, QStringLiteral("uint8_t"), QStringLiteral("Unsigned"), 10)
         << MakeVar(kGain, Address(kGain), 4, QStringLiteral("float"), QStringLiteral("Real"), 10)
         << MakeVar(kPower, Address(kPower), 4, QStringLiteral("float"), QStringLiteral("Real"), 10);
}

void tst_MotorPanelTarget::cleanup()
{
    m_link->Stop();
    delete m_form;
    delete m_link;
}

QByteArray tst_MotorPanelTarget::Ram(const QString &name, int size)
{
    return m_link->Ram(Address(name), size);
}

void tst_MotorPanelTarget::startAndStop()
{
    QVERIFY(m_window->DoConnect());
    MyImageSwitch *button = m_form->MotorSwitch();
    button->resize(90, 50);
    QVERIFY(m_link->WaitBatches(2));
    QVERIFY(!button->getChecked());

    // Off: a click writes 1; the switch shows on once the variable says so.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(Ram(kMode, 1), QByteArray(1, '\x01'));
    QVERIFY(!button->getChecked());
    QTRY_VERIFY_WITH_TIMEOUT(button->getChecked(), 5000);
    // On: a click writes 0.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(Ram(kMode, 1), QByteArray(1, '\0'));
    QTRY_VERIFY_WITH_TIMEOUT(!button->getChecked(), 5000);
    // The other buttons write nothing.
    QTest::mouseClick(button, Qt::RightButton);
    QCOMPARE(Ram(kMode, 1), QByteArray(1, '\0'));
    // The firmware sets the mode itself: the switch follows.
    QVERIFY(WriteRam(kMode, QByteArray(1, '\x05')));
    QTRY_VERIFY_WITH_TIMEOUT(button->getChecked(), 5000);
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_MotorPanelTarget::speedSetPointTurnsTheMotorBothWays()
{
    QVERIFY(m_window->DoConnect());
    MySlider *slider = m_form->SpeedSlider();
    // The firmware starts at a set-point of 1000 and ramps its speed there.
    QTRY_COMPARE_WITH_TIMEOUT(slider->GetRealValue(), 1000.0, 5000);
    QCOMPARE(m_form->ValueLabel()->text(), QStringLiteral("1000"));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->SpeedGauge()->GetValue() > 0, 5000);

    // Backwards: position 20 of 60 over -3000 .. 3000.
    Drag(slider, 20);
    QCOMPARE(Ram(kSetpoint, 4), Le32(-1000));
    QCOMPARE(m_form->ValueLabel()->text(), QStringLiteral("-1000"));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->SpeedGauge()->GetValue() < -100, 10000);
    const QByteArray speed = Ram(kSpeed, 2);
    QVERIFY(qFromLittleEndian<qint16>(speed.constData()) < 0);

    // Forwards again with the keys, one step a press.
    Drag(slider, 30);
    QCOMPARE(Ram(kSetpoint, 4), Le32(0));
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Up);
    QCOMPARE(Ram(kSetpoint, 4), Le32(200));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->SpeedGauge()->GetValue() > 100, 10000);
    // The speed gauge only shows: moving it writes nothing (the firmware would need seconds to
    // ramp back from -2500).
    emit m_form->SpeedGauge()->gauge->manuSetValue(-2500);
    QVERIFY(qFromLittleEndian<qint16>(Ram(kSpeed, 2).constData()) > 0);
    // Once the hold is over, the slider shows the set-point the target holds.
    QTRY_VERIFY_WITH_TIMEOUT(!slider->IsUserActive(), 3000);
    QVERIFY(WriteRam(kSetpoint, Le32(-2000)));
    QTRY_COMPARE_WITH_TIMEOUT(slider->GetRealValue(), -2000.0, 5000);
}

void tst_MotorPanelTarget::labelShowsTheSetPointAsRead()
{
    // A panel as made, its set-point row linked through the parameter table's chooser: the
    // row keeps the limits it was made with, 0 .. 100 in steps of 1.
    FrmMotor panel;
    panel.resize(900, 400);
    m_link->Watch(&panel, [this](QList<VarDef *> &vars) { MakeVars(vars); });
    const auto unwatch = qScopeGuard([this] { m_link->Stop(); });
    panel.Tabs()->setCurrentIndex(1);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    m_prompter->AnswerDialog([](QDialog *dialog) {
        auto *chooser = qobject_cast<PointSelDlg *>(dialog);
        if (!chooser)
            return int(QDialog::Rejected);
        chooser->SelectName(kSetpoint);
        chooser->on_btnOK_clicked();
        return chooser->result();
    });
    const QModelIndex link = panel.Table()->Model()->index(MOTOR_ROW_SPEED_SET, MOTOR_COL_NAME);
    panel.Table()->setCurrentIndex(link);
    panel.Table()->edit(link);
    QCOMPARE(panel.SpeedSlider()->objectName(), kSetpoint);
    // The engine handles the link's change of the watched set before the connect, as the
    // event loop would.
    QCoreApplication::sendPostedEvents(VarHandle::instance());
    panel.Tabs()->setCurrentIndex(0);
    MySlider *slider = panel.SpeedSlider();

    // The label shows what the target holds.
    QVERIFY(m_window->DoConnect());
    QVERIFY(WriteRam(kSetpoint, Le32(55)));
    QTRY_COMPARE_WITH_TIMEOUT(panel.ValueLabel()->text(), QStringLiteral("55"), 5000);
    QCOMPARE(slider->GetRealValue(), 55.0);
    // The user moves the slider to 26: 26 is written, shown, and still shown once read back.
    Drag(slider, 26);
    QCOMPARE(Ram(kSetpoint, 4), Le32(26));
    QCOMPARE(panel.ValueLabel()->text(), QStringLiteral("26"));
    QTRY_VERIFY_WITH_TIMEOUT(!slider->IsUserActive(), 3000);
    QVERIFY(m_link->WaitBatches(2));
    QCOMPARE(panel.ValueLabel()->text(), QStringLiteral("26"));

    // Limits whose steps miss the value: the slider stands at the nearest step, the label
    // keeps the value, and a key steps from the value itself.
    panel.SetParamVar(kSetpoint, QStringLiteral("速度设定"), 0, 100, 10);
    QCOMPARE(panel.ValueLabel()->text(), QStringLiteral("26"));
    QVERIFY(m_link->WaitBatches(2));
    QCOMPARE(panel.ValueLabel()->text(), QStringLiteral("26"));
    QCOMPARE(slider->GetRealValue(), 30.0);
    QTest::keyClick(slider, Qt::Key_Up);
    QCOMPARE(Ram(kSetpoint, 4), Le32(36));
    QCOMPARE(panel.ValueLabel()->text(), QStringLiteral("36"));
    QCOMPARE(m_prompter->asked.size(), 1);
}

void tst_MotorPanelTarget::gaugesWriteWhatTheUserSets()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(m_form->CurrentGauge()->GetValue(), 1.0, 5000);
    MyPanel *current = m_form->CurrentGauge()->gauge;
    MyPanel *power = m_form->PowerGauge()->gauge;

    // Arrow keys step the current by 0.25 and write it.
    QTest::keyRelease(current, Qt::Key_Up);
    QCOMPARE(Ram(kGain, 4), LeFloat(1.25f));
    QTest::keyRelease(current, Qt::Key_Down);
    QTest::keyRelease(current, Qt::Key_Left);
    QCOMPARE(Ram(kGain, 4), LeFloat(0.75f));

    // The mouse points the power gauge: straight up is the middle of 0 .. 100, to the right
    // three quarters of the sweep.
    power->resize(200, 200);
    QTest::mousePress(power, Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    QMouseEvent up(QEvent::MouseMove, QPointF(100, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(power, &up);
    QCOMPARE(Ram(kPower, 4), LeFloat(50.0f));
    QMouseEvent right(QEvent::MouseMove, QPointF(180, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(power, &right);
    QTest::mouseRelease(power, Qt::LeftButton, Qt::NoModifier, QPoint(180, 100));
    // (135 + 90) / 270 of the range, written with the gauge's one decimal.
    QCOMPARE(Ram(kPower, 4), LeFloat(83.3f));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->PowerGauge()->GetValue(), 83.3, 5000);
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_MotorPanelTarget::syncReadsEveryLinkedVariable()
{
    m_window->onBatch = nullptr;
    QVERIFY(m_window->DoConnect());
    QVERIFY(WriteRam(kSetpoint, Le32(-1500)));
    QVERIFY(WriteRam(kPower, LeFloat(12.5f)));
    QVERIFY(WriteRam(kMode, QByteArray(1, '\x01')));
    // The sync also moves a control the user is operating.
    QTest::keyRelease(m_form->CurrentGauge()->gauge, Qt::Key_Up);
    QVERIFY(WriteRam(kGain, LeFloat(3.5f)));
    m_form->SyncButton()->click();
    QCOMPARE(m_form->SpeedSlider()->GetRealValue(), -1500.0);
    QCOMPARE(m_form->PowerGauge()->GetValue(), 12.5);
    QCOMPARE(m_form->CurrentGauge()->GetValue(), 3.5);
    QVERIFY(m_form->MotorSwitch()->getChecked());
    // The drive ramps towards the set-point of 1000 it started with.
    QVERIFY(m_form->SpeedGauge()->GetValue() > 0);
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_MotorPanelTarget::nothingIsWrittenWithoutAConnection()
{
    QVERIFY(m_window->DoConnect());
    QVERIFY(m_link->WaitBatches(2));
    QVERIFY(m_window->DoDisConnect());
    Drag(m_form->SpeedSlider(), 0);
    QTest::keyRelease(m_form->CurrentGauge()->gauge, Qt::Key_Up);
    QTest::mouseClick(m_form->MotorSwitch(), Qt::LeftButton);
    m_form->SyncButton()->click();
    QCOMPARE(m_prompter->Messages(), QStringList{QStringLiteral("请先启动连接，再同步数据!")});

    QVERIFY(m_window->DoConnect());
    QCOMPARE(Ram(kSetpoint, 4), Le32(1000));
    QCOMPARE(Ram(kGain, 4), LeFloat(1.0f));
    QCOMPARE(Ram(kMode, 1), QByteArray(1, '\0'));
}

void tst_MotorPanelTarget::writesLandAfterALanguageSwitch()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(m_form->CurrentGauge()->GetValue(), 1.0, 5000);
    VarwinTranslator::Load(1);
    QTRY_COMPARE(m_form->Tabs()->tabText(0), QStringLiteral("Motor control"));
    QTest::keyRelease(m_form->CurrentGauge()->gauge, Qt::Key_Up);
    QCOMPARE(Ram(kGain, 4), LeFloat(1.25f));

    // The project as saved by this panel (in Chinese), opened by a panel made in English.
    FrmMotor english;
    QList<ParamRowInfo *> rows;
    m_form->GetVars(rows);
    for (const ParamRowInfo *row : rows)
        english.SetParamVar(row->name, row->desc, row->lower, row->upper, row->step);
    qDeleteAll(rows);
    QCOMPARE(english.PowerGauge()->GetName(), kPower);
    english.resize(900, 400);
    english.show();
    QVERIFY(QTest::qWaitForWindowExposed(&english));
    QTest::keyRelease(english.PowerGauge()->gauge, Qt::Key_Up);
    QCOMPARE(Ram(kPower, 4), LeFloat(0.5f));
    QTest::mouseClick(english.MotorSwitch(), Qt::LeftButton);
    QCOMPARE(Ram(kMode, 1), QByteArray(1, '\x01'));
    VarwinTranslator::Load(0);
    QTRY_COMPARE(m_form->Tabs()->tabText(0), QStringLiteral("电机控制"));
    QVERIFY(m_prompter->asked.isEmpty());
}

QTEST_MAIN(tst_MotorPanelTarget)
#include "tst_motorpanel_target.moc"
