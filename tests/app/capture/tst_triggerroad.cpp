// The trigger capture window on the engine's road to the simulated target program over the
// TCP-client link: a capture armed on the firmware's sine triggers where the sine crosses the
// threshold, records exactly the asked number of samples after it and stops polling; a stop in
// the middle keeps what was recorded; a regrouping of the engine's reads in the middle of a
// capture does not stall it.
#include "frmtrigger.h"
#include "qcustomevent.h"
#include "roadtestsupport.h"
#include "triggertestsupport.h"
#include "vardef.h"

#include <traymessagedlg.h>

#include <QTest>

#include <memory>

namespace {

constexpr double kThreshold = 50.0;
constexpr int kInterval = 10;
constexpr int kNum = 40;
// A capture waits at most one sine period for its crossing, plus the recording.
constexpr int kCaptureMs = 15000;

const QString kCounter = QStringLiteral("g_counter");
const QString kSine = QStringLiteral("g_sine");

QList<double> Values(const CPlotGraph *graph)
{
    QList<double> values;
    for (int i = 0; i < graph->PointCount(); ++i)
        values << graph->ValueAt(i);
    return values;
}

} // namespace

class tst_TriggerRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void armedOnTheSineTriggersAtTheCrossing();
    void stopMidCapture();
    void regroupingDuringACapture();

private:
    // Connects and gives the window its settings: rising through kThreshold on the sine, the
    // counter recorded beside it.
    void ConnectAndSet(int num);

    std::unique_ptr<SimTargetRoad> m_road;
    FakeEngineWindow *m_window = nullptr;
    std::unique_ptr<FrmTrigger> m_form;
    QList<int> m_states; // every state the window took, in order
};

void tst_TriggerRoad::initTestCase()
{
    VarHandle::instance();
}

void tst_TriggerRoad::init()
{
    m_road = std::make_unique<SimTargetRoad>();
    m_window = m_road->window;
    m_form = std::make_unique<FrmTrigger>();
    m_form->resize(800, 400);
    m_form->SetActive(true);
    m_states.clear();
    // The main window's collect and batch steps, for the one trigger window.
    FrmTrigger *form = m_form.get();
    m_window->collect = [form](QList<VarDef *> &all, QList<VarDef *> &watched) { form->CollectPollVars(all, watched); };
    m_window->onBatch = [this, form](const SampleBatch &batch) {
        form->OnTriggerSample(batch);
        if (m_states.isEmpty() || m_states.last() != form->GetState())
            m_states << form->GetState();
    };

    QString error;
    QVERIFY2(m_road->Start(error), qPrintable(error));
}

void tst_TriggerRoad::cleanup()
{
    m_road.reset();
    m_window = nullptr;
    m_form.reset();
}

void tst_TriggerRoad::ConnectAndSet(int num)
{
    QVERIFY(m_window->DoConnect());
    TriggerParam param = Settings({Cond(kSine, CROSS_UP, kThreshold)}, {kCounter}, num);
    param.interval = kInterval;
    m_form->SetTriggerConditions(param);
    // The engine regroups on the window's request; idle, the window's variables are not read.
    QTRY_VERIFY_WITH_TIMEOUT(VarHandle::instance()->FindViewVar(kSine), 10000);
    VarDef *sine = VarHandle::instance()->FindViewVar(kSine);
    QCOMPARE(sine->interval, kInterval);
    QVERIFY(sine->IsOnDemand());
    QVERIFY(VarHandle::instance()->FindViewVar(kCounter)->IsOnDemand());
}

void tst_TriggerRoad::armedOnTheSineTriggersAtTheCrossing()
{
    ConnectAndSet(kNum);
    m_window->ClearReceived();
    QTest::qWait(100);
    QCOMPARE(m_window->ValueCount(kSine), 0);

    m_form->on_btnStart_clicked();
    m_states << m_form->GetState();
    QTRY_COMPARE_WITH_TIMEOUT(m_states, (QList<int>{1, 2, 0}), kCaptureMs);

    const CPlotGraph *sineGraph = m_form->GetPlot()->FindGraph(kSine);
    const CPlotGraph *counterGraph = m_form->GetPlot()->FindGraph(kCounter);
    const QList<double> sine = Values(sineGraph);
    const QList<double> counter = Values(counterGraph);
    const int triggerCount = m_form->GetTriggerCount();
    // Exactly kNum samples after the batch that fired, on both curves, at indexes 0, 1, ...
    QCOMPARE(sine.size(), triggerCount + kNum);
    QCOMPARE(counter.size(), triggerCount + kNum);
    QCOMPARE(sineGraph->KeyAt(sine.size() - 1), double(sine.size() - 1));
    // Consecutive reads of the firmware: the sine the firmware computed at the counter read
    // beside it, the counter never going back.
    for (int i = 0; i < sine.size(); ++i) {
        QCOMPARE(sine.at(i), SimSine(counter.at(i)));
        if (i > 0)
            QVERIFY2(counter.at(i) >= counter.at(i - 1), qPrintable(QString::number(i)));
    }
    QVERIFY(counter.last() > counter.first());

    // The trigger sample lies on the rising flank just past the crossing: the values from the
    // crossing on are above the threshold, the one before it below, and the crossing is at
    // most one batch before the trigger sample (well within a quarter period).
    const int trigger = triggerCount - 1;
    QVERIFY(trigger > 0);
    QVERIFY2(sine.at(trigger) >= kThreshold, qPrintable(QString::number(sine.at(trigger))));
    int crossing = trigger;
    while (crossing > 0 && sine.at(crossing - 1) >= kThreshold)
        --crossing;
    QVERIFY2(crossing > 0, "no sample below the threshold before the trigger");
    const double quarterPeriod = CSimFirmware::SINE_PERIOD_MS / 4.0;
    QVERIFY2(counter.at(trigger) - counter.at(crossing) < quarterPeriod,
             qPrintable(QStringLiteral("crossing at %1, trigger at %2").arg(counter.at(crossing)).arg(counter.at(trigger))));
    QCOMPARE(m_form->StatusText(), QStringLiteral("等待启动"));
    QTRY_VERIFY(TrayMessageDlg::Current());
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("[Form]采样完成"));

    // Finished: the window's variables are read on demand only; nothing more arrives once what
    // was read before has been handed over (a read under way may still add to it).
    VarDef *sineVar = VarHandle::instance()->FindViewVar(kSine);
    QVERIFY(sineVar->IsOnDemand());
    QVERIFY(m_window->DeliverRead({sineVar}));
    QTest::qWait(10 * g_globalParams.uiInterval);
    QVERIFY(m_window->DeliverRead({sineVar}));
    const int received = m_window->ValueCount(kSine);
    QTest::qWait(200);
    QVERIFY(m_window->DeliverRead({sineVar}));
    QCOMPARE(m_window->ValueCount(kSine), received);
    QCOMPARE(sineGraph->PointCount(), triggerCount + kNum);
}

void tst_TriggerRoad::stopMidCapture()
{
    ConnectAndSet(100000);
    m_form->on_btnStart_clicked();
    m_states << m_form->GetState();
    QTRY_COMPARE_WITH_TIMEOUT(m_form->GetState(), int(FrmTrigger::STATE_RECORDING), kCaptureMs);
    const CPlotGraph *sineGraph = m_form->GetPlot()->FindGraph(kSine);
    QTRY_VERIFY(sineGraph->PointCount() > m_form->GetTriggerCount() + 5);
    m_form->on_btnStart_clicked();
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_IDLE));
    QCOMPARE(m_form->StatusText(), QStringLiteral("等待启动"));
    const int kept = sineGraph->PointCount();
    QTest::qWait(200);
    QCOMPARE(sineGraph->PointCount(), kept);
    QVERIFY(VarHandle::instance()->FindViewVar(kSine)->IsOnDemand());
    QVERIFY(VarHandle::instance()->FindViewVar(kCounter)->IsOnDemand());
}

void tst_TriggerRoad::regroupingDuringACapture()
{
    ConnectAndSet(kNum);
    m_form->on_btnStart_clicked();
    m_states << m_form->GetState();
    const CPlotGraph *sineGraph = m_form->GetPlot()->FindGraph(kSine);
    QTRY_VERIFY_WITH_TIMEOUT(sineGraph->PointCount() > 3, 10000);

    // Another window changed its variables: the engine collects the poll list again.
    PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
    QCoreApplication::sendPostedEvents(VarHandle::instance(), EVENT_VIEW_CHANGE);
    QVERIFY(!VarHandle::instance()->FindViewVar(kSine)->IsOnDemand());
    int points = sineGraph->PointCount();
    QTRY_VERIFY_WITH_TIMEOUT(sineGraph->PointCount() > points + 3, 10000);

    // A whole new variable set: new records, still read while the capture runs.
    VarHandle::instance()->ReloadVars();
    QVERIFY(!VarHandle::instance()->FindViewVar(kSine)->IsOnDemand());
    points = sineGraph->PointCount();
    QTRY_VERIFY_WITH_TIMEOUT(sineGraph->PointCount() > points + 3 || m_form->GetState() == 0, 10000);

    QTRY_COMPARE_WITH_TIMEOUT(m_states, (QList<int>{1, 2, 0}), kCaptureMs);
    QCOMPARE(sineGraph->PointCount(), m_form->GetTriggerCount() + kNum);
}

QTEST_MAIN(tst_TriggerRoad)
#include "tst_triggerroad.moc"
