// A trigger capture in the real main window against the simulated target program: a value
// window and a curve window read two of the capture's variables as well, the third only the
// capture reads. Every row of the exported data holds what one read of the target gave, as
// the firmware's formulas tie the variables together, and the trigger line stands on the
// first sample where the condition held.
#include "exportedrows.h"
#include "formtype.h"
#include "frmtrigger.h"
#include "frmvarplot.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "plotmarkers.h"
#include "simfirmware.h"
#include "simsymbols.h"
#include "simtargetrunner.h"
#include "traymessagedlg.h"
#include "triggerparam.h"
#include "trigplotkit.h"
#include "vardef.h"
#include "varhandle.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

const QString kCounter = QStringLiteral("g_counter");
const QString kSine = QStringLiteral("g_sine");
const QString kPosition = QStringLiteral("g_motor.position");
constexpr double kThreshold = 50.0;
// The drive runs at the firmware's default set point once it has ramped up (1 a millisecond):
// the position moves by that much a millisecond, as the counter moves by 1.
constexpr qint64 kSpeed = 1000;
constexpr int kWaitMs = 20000;

} // namespace

class tst_TriggerCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyRowIsOneReadOfTheTarget();

private:
    MainWindow *window() const { return m_fixture->window(); }

    std::unique_ptr<CSimTargetRunner> m_target;
    std::unique_ptr<MainWindowFixture> m_fixture;
    QTemporaryDir m_dir;
};

void tst_TriggerCapture::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    TrayMessageDlg::SetDuration(60000);
    m_target = std::make_unique<CSimTargetRunner>();
    QString error;
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
}

void tst_TriggerCapture::init()
{
    g_globalParams = GlobalParams();
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(m_target->Port());
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(LoadSimModelFile(window(), QStringLiteral(SIMDEMO_ELF), m_dir.path()));
}

void tst_TriggerCapture::cleanup()
{
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
    LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, nullptr);
    VarHandle::instance()->ReloadVars();
}

void tst_TriggerCapture::everyRowIsOneReadOfTheTarget()
{
    window()->CreateDock(FORM_VALUE, QStringLiteral("数值1"), Qt::RightDockWidgetArea, -1);
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, QStringLiteral("数值1")));
    window()->CreateDock(FORM_CURVE, QStringLiteral("曲线1"), Qt::RightDockWidgetArea, -1);
    auto *curves = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, QStringLiteral("曲线1")));
    window()->CreateDock(FORM_TRIGGER, QStringLiteral("触发1"), Qt::RightDockWidgetArea, -1);
    auto *trigger = qobject_cast<FrmTrigger *>(window()->FindForm(FORM_TRIGGER, QStringLiteral("触发1")));
    QVERIFY(view && curves && trigger);
    view->AddVars({kCounter});
    curves->AddGraph(kSine, kSine, 0, QString(), 0);

    TriggerParam param;
    TriggerCondition cond;
    cond.name = kSine;
    cond.oper = CROSS_UP;
    cond.thres = kThreshold;
    param.conds << cond;
    for (const QString &name : {kCounter, kPosition}) {
        TriggerSampleVar var;
        var.name = name;
        param.vars << var;
    }
    param.interval = 5;
    param.num = 200;
    trigger->SetTriggerConditions(param);

    QVERIFY(window()->DoConnect());
    QTRY_VERIFY_WITH_TIMEOUT(VarHandle::instance()->FindViewVar(kPosition), kWaitMs);
    // The drive has ramped up to its set point.
    QTRY_VERIFY_WITH_TIMEOUT(VarHandle::instance()->FindViewVar(kCounter)->lastVal.ToDouble() > 1500, kWaitMs);

    // The user starts while samples of the other windows wait for the analysis (the window was
    // busy a moment): they were read before the start.
    QThread::msleep(100);
    trigger->findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
    QCOMPARE(trigger->GetState(), int(FrmTrigger::STATE_WAITING));
    QTRY_COMPARE_WITH_TIMEOUT(trigger->GetState(), int(FrmTrigger::STATE_IDLE), kWaitMs);

    const QString path = m_dir.filePath(QStringLiteral("capture.csv"));
    m_fixture->prompter().AnswerMenu(QStringLiteral("导出数据"));
    m_fixture->prompter().AnswerFile(path);
    trigger->GetPlot()->contextMenuRequest(QPoint(40, 40));
    QStringList header;
    QList<QStringList> rows;
    QVERIFY(ReadExportedRows(path, header, rows));
    QCOMPARE(header, (QStringList{QStringLiteral("X"), kSine, kCounter, kPosition}));

    // The trigger line, then exactly the asked number of rows after it, each with every value.
    const QList<double> lines = MarkerLineKeys(trigger->GetPlot());
    QCOMPARE(lines.size(), 1);
    const int at = int(lines.first());
    QCOMPARE(rows.size(), at + 1 + param.num);
    QList<double> sine;
    QList<double> counter;
    QList<double> position;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList &row = rows.at(i);
        QCOMPARE(row.size(), 4);
        QCOMPARE(row.at(0).toInt(), i);
        for (const QString &value : row)
            QVERIFY2(!value.isEmpty(), qPrintable(QStringLiteral("row %1: %2").arg(i).arg(row.join(QLatin1Char(',')))));
        sine << row.at(1).toDouble();
        counter << row.at(2).toDouble();
        position << row.at(3).toDouble();
    }

    // Each row is one read: the sine the firmware computed at that counter, the position as far
    // along as the counter.
    const qint64 offset = qint64(position.first()) - kSpeed * qint64(counter.first());
    for (int i = 0; i < rows.size(); ++i) {
        const QString where = QStringLiteral("row %1: counter %2").arg(i).arg(counter.at(i));
        QVERIFY2(sine.at(i) == double(CSimFirmware::SineAt(quint32(counter.at(i)))), qPrintable(where));
        QVERIFY2(qint64(position.at(i)) - kSpeed * qint64(counter.at(i)) == offset, qPrintable(where));
        if (i > 0)
            QVERIFY2(counter.at(i) >= counter.at(i - 1), qPrintable(where));
    }

    // The first sample only seeds the condition; the line stands where it first crossed.
    int crossing = 1;
    while (crossing < sine.size()
           && !((sine.at(crossing - 1) < kThreshold && sine.at(crossing) >= kThreshold)
                || (sine.at(crossing - 1) == kThreshold && sine.at(crossing) > kThreshold)))
        ++crossing;
    QCOMPARE(at, crossing);
    QCOMPARE(trigger->GetTriggerCount(), at + 1);
}

QTEST_MAIN(tst_TriggerCapture)
#include "tst_triggercapture.moc"
