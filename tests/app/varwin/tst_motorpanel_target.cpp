// The motor-control panel against the simulated target program over the TCP-client link. The
// firmware's drive ramps its speed towards the set-point, so the speed slider steers the
// motor forwards and backwards and the speed gauge follows. The start/stop switch writes 1 and
// 0 and shows the state only once the variable says so; the current and power gauges write
// the values the user points or steps them to; the sync button reads every linked variable;
// nothing is written without a connection.
#include "fakeenginewindow.h"
#include "fakeprompter.h"
#include "frmmotor.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "metergroup.h"
#include "myimageswitch.h"
#include "mypanel.h"
#include "myslider.h"
#include "paramtargetfixture.h"
#include "simtargetrunner.h"
#include "vardef.h"
#include "varhandle.h"

#include <QLabel>
#include <QPushButton>
#include <QtEndian>
#include <QtTest>

#include <memory>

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
    void gaugesWriteWhatTheUserSets();
    void syncReadsEveryLinkedVariable();
    void nothingIsWrittenWithoutAConnection();

private:
    QByteArray Ram(const QString &name, int size);
    quint32 Address(const QString &name) const;
    void WaitBatches(int count)
    {
        const int target = m_window->batches + count;
        QTRY_VERIFY_WITH_TIMEOUT(m_window->batches >= target, 5000);
    }

    std::unique_ptr<CSimTargetRunner> m_target;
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
    return name == kPower ? m_target->Address(QStringLiteral("g_scratch")) + 8 : m_target->Address(name);
}

void tst_MotorPanelTarget::init()
{
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.uiInterval = 20;
    m_target = std::make_unique<CSimTargetRunner>();
    QString error;
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
    g_globalParams.remotePort = QString::number(m_target->Port());
    QVERIFY(Address(kSpeed) != 0 && Address(kMode) != 0 && Address(kPower) > 8);

    m_prompter = new FakePrompter;
    m_window = new FakeEngineWindow;
    m_window->dropOnFailEvent = true;
    m_window->Install();
    m_form = new FrmMotor;
    m_form->resize(900, 400);
    m_window->makeVars = [this](QList<VarDef *> &vars) {
        vars << MakeVar(kSetpoint, Address(kSetpoint), 4, QStringLiteral("int32_t"), QStringLiteral("Signed"), 10)
             << MakeVar(kSpeed, Address(kSpeed), 2, QStringLiteral("int16_t"), QStringLiteral("Signed"), 10)
             << MakeVar(kMode, Address(kMode), 1, QStringLiteral("uint8_t"), QStringLiteral("Unsigned"), 10)
             << MakeVar(kGain, Address(kGain), 4, QStringLiteral("float"), QStringLiteral("Real"), 10)
             << MakeVar(kPower, Address(kPower), 4, QStringLiteral("float"), QStringLiteral("Real"), 10);
    };
    m_window->collect = [this](QList<VarDef *> &all, QList<VarDef *> &watched) {
        m_form->CollectReadVars(all, watched);
    };
    m_window->onBatch = [this](const SampleBatch &batch) { m_form->UpdateValues(batch); };
    VarHandle::instance()->ReloadVars();
    m_form->SetParamVar(kSetpoint, QStringLiteral("速度设定"), -3000, 3000, 100);
    m_form->SetParamVar(kSpeed, QStringLiteral("速度反馈"), -3000, 3000, 1);
    m_form->SetParamVar(kGain, QStringLiteral("电流设定"), 0, 4, 0.25);
    m_form->SetParamVar(kPower, QStringLiteral("功率设定"), 0, 100, 0.5);
    m_form->SetParamVar(kMode, QStringLiteral("电机启停"), 0, 1, 1);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void tst_MotorPanelTarget::cleanup()
{
    m_window->onBatch = nullptr;
    m_window->DoDisConnect();
    m_window->collect = nullptr;
    m_window->makeVars = [](QList<VarDef *> &) {};
    VarHandle::instance()->ReloadVars();
    delete m_form;
    delete m_window;
    delete m_prompter;
    m_target.reset();
}

QByteArray tst_MotorPanelTarget::Ram(const QString &name, int size)
{
    QByteArray bytes;
    if (!LinkManager::instance()->ReadMem(Address(name), size, bytes))
        return QByteArray();
    return bytes;
}

void tst_MotorPanelTarget::startAndStop()
{
    QVERIFY(m_window->DoConnect());
    MyImageSwitch *button = m_form->MotorSwitch();
    button->resize(90, 50);
    WaitBatches(2);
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
    QVERIFY(LinkManager::instance()->WriteMem(Address(kMode), 1, QByteArray(1, '\x05')));
    QTRY_VERIFY_WITH_TIMEOUT(button->getChecked(), 5000);
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_MotorPanelTarget::speedSetPointTurnsTheMotorBothWays()
{
    QVERIFY(m_window->DoConnect());
    MySlider *slider = m_form->SpeedSlider();
    // The firmware starts at a set-point of 1000 and ramps its speed there.
    QTRY_COMPARE_WITH_TIMEOUT(slider->GetRealValue(), 1000.0, 5000);
    QCOMPARE(m_form->ValueLabel()->text(), QStringLiteral("1000.0"));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->SpeedGauge()->GetValue() > 0, 5000);

    // Backwards: position 20 of 60 over -3000 .. 3000.
    Drag(slider, 20);
    QCOMPARE(Ram(kSetpoint, 4), Le32(-1000));
    QCOMPARE(m_form->ValueLabel()->text(), QStringLiteral("-1000.0"));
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
    QVERIFY(LinkManager::instance()->WriteMem(Address(kSetpoint), 4, Le32(-2000)));
    QTRY_COMPARE_WITH_TIMEOUT(slider->GetRealValue(), -2000.0, 5000);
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
    QVERIFY(LinkManager::instance()->WriteMem(Address(kSetpoint), 4, Le32(-1500)));
    QVERIFY(LinkManager::instance()->WriteMem(Address(kPower), 4, LeFloat(12.5f)));
    QVERIFY(LinkManager::instance()->WriteMem(Address(kMode), 1, QByteArray(1, '\x01')));
    // The sync also moves a control the user is operating.
    QTest::keyRelease(m_form->CurrentGauge()->gauge, Qt::Key_Up);
    QVERIFY(LinkManager::instance()->WriteMem(Address(kGain), 4, LeFloat(3.5f)));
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
    WaitBatches(2);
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

QTEST_MAIN(tst_MotorPanelTarget)
#include "tst_motorpanel_target.moc"
