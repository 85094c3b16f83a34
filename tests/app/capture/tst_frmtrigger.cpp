// The trigger capture window offscreen with the shared fakes and batches built by hand: its
// form and settings, the state machine (0 -> 1 -> 2 -> 0, exact sample counts, progress, stop
// in the middle), the poll list it gives the engine (idle and capturing, shared variables,
// a regrouping in the middle of a capture), the plot's menu and a language change.
#include "capturetranslator.h"
#include "curvetestsupport.h"
#include "fakeprompter.h"
#include "frmtrigger.h"
#include "globalparams.h"
#include "plotmarkers.h"
#include "triggersetdlg.h"
#include "triggertestsupport.h"
#include "varhandle.h"

#include <dyntablewidget.h>
#include <traymessagedlg.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

const QString kSine = QStringLiteral("g_sine");
const QString kCounter = QStringLiteral("g_counter");
const QString kSpeed = QStringLiteral("g_motor.speed");
const QPoint kMenuPos(40, 40);

QList<double> Ramp(double from, int count)
{
    QList<double> values;
    for (int i = 0; i < count; ++i)
        values << from + i;
    return values;
}

// The variable tabs of VarTabsWindow; the engine's poll list comes from the trigger window,
// after the variables an earlier window polls.
class TriggerHostWindow : public VarTabsWindow
{
public:
    void CollectPollVars(QList<VarDef *> &all, QList<VarDef *> &watched) override
    {
        for (const QString &name : qAsConst(earlierPolled)) {
            if (VarDef *var = VarHandle::PickVar(all, name)) {
                var->SetOnDemand(false);
                var->SetShowType(QStringLiteral("Unsigned"), QStringLiteral("500"));
                watched << var;
            }
        }
        if (form)
            form->CollectPollVars(all, watched);
    }
    FrmTrigger *form = nullptr;
    QStringList earlierPolled;
};

} // namespace

class tst_FrmTrigger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formAndSettings();
    void startNeedsAConnection();
    void captureRunsThroughItsStates();
    void progressAndCountEdges();
    void noConditionsFiresAtOnce();
    void roundsMakeTheRows();
    void longWaitKeepsTheNewestSamples();
    void stopMidCapture();
    void pollListFollowsTheState();
    void sharedVariablesKeepTheirPolling();
    void menuEntries();
    void settingsFromTheMenu();
    void languageChangeKeepsTheCapture();

private:
    TrigPlotKit *Plot() const { return m_form->GetPlot(); }
    QPushButton *Button() const { return m_form->findChild<QPushButton *>(QStringLiteral("btnStart")); }
    void Feed(const QString &name, const QList<double> &values, const QString &other = QString());
    QList<double> MarkerLines() const;
    QStringList MarkerLabels() const;
    void Menu(const QString &entry);

    TriggerHostWindow *m_window = nullptr;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<FrmTrigger> m_form;
    quint64 m_round = 0; // the last read round fed
};

void tst_FrmTrigger::initTestCase()
{
    m_window = new TriggerHostWindow;
    m_window->Install();
}

void tst_FrmTrigger::cleanupTestCase()
{
    m_window->connected = false;
    VarHandle::instance()->StopTimers();
    m_window->form = nullptr;
    m_window->withVars = false;
    VarHandle::instance()->ReloadVars();
    delete m_window;
}

void tst_FrmTrigger::init()
{
    g_globalParams = GlobalParams();
    m_window->connected = true;
    m_window->earlierPolled.clear();
    m_prompter = std::make_unique<FakePrompter>();
    m_form = std::make_unique<FrmTrigger>();
    m_form->resize(800, 400);
    m_form->show();
    m_window->form = m_form.get();
    VarHandle::instance()->ReloadVars();
}

void tst_FrmTrigger::cleanup()
{
    m_window->form = nullptr;
    m_form.reset();
    CaptureTranslator::Load(0);
    QCOMPARE(m_prompter->unscripted, 0);
    QCOMPARE(m_prompter->Pending(), 0);
    m_prompter.reset();
}

// A batch of the values for name and, when other is given, as many values of other read with
// them, one read round per value, after the rounds fed before.
void tst_FrmTrigger::Feed(const QString &name, const QList<double> &values, const QString &other)
{
    TestBatch batch;
    batch.Add(name, values);
    if (!other.isEmpty())
        batch.Add(other, Ramp(1000, values.size()));
    m_round = StampRounds(batch.batch, qMax(m_round, VarHandle::instance()->StartedRounds()));
    m_form->OnTriggerSample(batch.batch);
}

QList<double> tst_FrmTrigger::MarkerLines() const
{
    return MarkerLineKeys(Plot());
}

QStringList tst_FrmTrigger::MarkerLabels() const
{
    QStringList labels;
    for (int i = 0; i < Plot()->itemCount(); ++i)
        if (auto *text = qobject_cast<QCPItemText *>(Plot()->item(i)))
            labels << QStringLiteral("%1@%2").arg(text->text()).arg(text->position->coords().x());
    return labels;
}

void tst_FrmTrigger::Menu(const QString &entry)
{
    m_prompter->AnswerMenu(entry);
    Plot()->contextMenuRequest(kMenuPos);
}

void tst_FrmTrigger::formAndSettings()
{
    QCOMPARE(m_form->GetType(), int(FORM_TRIGGER));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Form"));
    QVERIFY(m_form->findChild<QSplitter *>(QStringLiteral("splitter")));
    QCOMPARE(Plot()->objectName(), QStringLiteral("trigPlot"));
    QCOMPARE(Plot()->GetParentFrm(), m_form.get());
    DynTableWidget *table = Plot()->GetDataWidget();
    QCOMPARE(table, m_form->findChild<DynTableWidget *>(QStringLiteral("tableData")));
    QCOMPARE(m_form->ConditionText(), QStringLiteral("触发条件: null"));
    QCOMPARE(m_form->StatusText(), QStringLiteral("status"));
    QCOMPARE(Button()->text(), QStringLiteral("启动"));
    QCOMPARE(m_form->TriggerSettings().interval, 100);
    QCOMPARE(m_form->TriggerSettings().num, 500);

    // One curve per condition variable, then per recorded variable, each name once.
    m_form->SetTriggerConditions(Settings({Cond(kSine, CROSS_UP, 0.5), Cond(QStringLiteral("gone"), CROSS_DOWN, -1.25)},
                                          {kCounter, kSine}, 10));
    QCOMPARE(Plot()->graphCount(), 3);
    QCOMPARE(Plot()->GraphAt(0)->VarName(), kSine);
    QCOMPARE(Plot()->GraphAt(0)->name(), QStringLiteral("正弦"));
    QCOMPARE(Plot()->GraphAt(1)->VarName(), QStringLiteral("gone"));
    QCOMPARE(Plot()->GraphAt(1)->name(), QStringLiteral("gone"));
    QCOMPARE(Plot()->GraphAt(2)->VarName(), kCounter);
    QCOMPARE(m_form->ConditionText(),
             QStringLiteral("触发条件: (g_sine 正向越限 0.5), (gone 反向越限 -1.25)"));
    QCOMPARE(m_form->StatusText(), QStringLiteral("空闲"));
    TriggerParam out;
    m_form->GetTriggerParam(out);
    QCOMPARE(out.num, 10);
    QCOMPARE(out.vars.size(), 2);

    m_form->SetTriggerConditions(Settings({}, {kCounter}, 10));
    QCOMPARE(m_form->ConditionText(), QStringLiteral("触发条件: null "));
    QCOMPARE(Plot()->graphCount(), 1);
}

void tst_FrmTrigger::startNeedsAConnection()
{
    m_window->connected = false;
    m_form->SetTriggerConditions(Settings({Cond(kSine, CROSS_UP, 0.5)}, {}, 10));
    Button()->click();
    QCOMPARE(m_prompter->Messages(), QStringList{QStringLiteral("请先启动连接，再启动Trigger功能!")});
    QCOMPARE(m_prompter->asked.last().title, QStringLiteral("提示"));
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_IDLE));
    QCOMPARE(Button()->text(), QStringLiteral("启动"));
    QCOMPARE(m_form->StatusText(), QStringLiteral("空闲"));
}

void tst_FrmTrigger::captureRunsThroughItsStates()
{
    m_form->SetTriggerConditions(Settings({Cond(kSine, CROSS_UP, 0.5)}, {kCounter}, 25));
    // Points of an earlier capture go at the start.
    Plot()->GraphAt(0)->AppendSamples({1, 2, 3}, -1, 1);

    Button()->click();
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_WAITING));
    QCOMPARE(Button()->text(), QStringLiteral("停止"));
    QCOMPARE(m_form->StatusText(), QStringLiteral("等待触发"));
    QCOMPARE(Plot()->GraphAt(0)->PointCount(), 0);

    // Above the threshold at the start: no trigger; down, then up across it.
    Feed(kSine, {0.8, 0.9}, kCounter);
    Feed(kSine, {0.4, 0.1}, kCounter);
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_WAITING));
    Feed(kSine, {0.3, 0.6}, kCounter);
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_RECORDING));
    QCOMPARE(m_form->StatusText(), QStringLiteral("触发后采样"));
    QCOMPARE(m_form->GetTriggerCount(), 6);
    QCOMPARE(MarkerLines(), QList<double>{5});
    QCOMPARE(MarkerLabels(), QStringList{QStringLiteral("触发点@5")});
    QCOMPARE(Plot()->GraphAt(0)->ValueAt(5), 0.6);

    // 25 samples after the trigger, in batches of 5 and a last one that brings more.
    for (int i = 0; i < 4; ++i)
        Feed(kSine, Ramp(10 * i, 5), kCounter);
    QCOMPARE(m_form->StatusText(), QStringLiteral("采样记录中...80%"));
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_RECORDING));
    Feed(kSine, Ramp(100, 8), kCounter);
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_IDLE));
    QCOMPARE(m_form->StatusText(), QStringLiteral("等待启动"));
    QCOMPARE(Button()->text(), QStringLiteral("启动"));
    for (CPlotGraph *graph : Plot()->Graphs()) {
        QCOMPARE(graph->PointCount(), 6 + 25);
        QCOMPARE(graph->KeyAt(30), 30.0);
    }
    QCOMPARE(Plot()->GraphAt(0)->ValueAt(30), 104.0);
    QTRY_VERIFY(TrayMessageDlg::Current());
    QCOMPARE(TrayMessageDlg::Current()->Title(), QStringLiteral("Trigger"));
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("[Form]采样完成"));

    // Idle: batches change nothing.
    Feed(kSine, {0.1, 0.9}, kCounter);
    QCOMPARE(Plot()->GraphAt(0)->PointCount(), 31);
}

void tst_FrmTrigger::progressAndCountEdges()
{
    m_form->SetTriggerConditions(Settings({}, {kSine}, 30));
    Button()->click();
    Feed(kSine, {1});
    QCOMPARE(m_form->GetTriggerCount(), 1);
    // A batch without the window's variables leaves the count; n = 0 shows 0 %.
    Feed(kCounter, {1, 2, 3});
    QCOMPARE(m_form->StatusText(), QStringLiteral("采样记录中...0%"));
    Feed(kSine, Ramp(0, 10));
    QCOMPARE(m_form->StatusText(), QStringLiteral("采样记录中...33.3333%"));
    Feed(kSine, Ramp(0, 7));
    QCOMPARE(m_form->StatusText(), QStringLiteral("采样记录中...33.3333%"));
    Feed(kSine, Ramp(0, 13));
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_IDLE));
    QCOMPARE(Plot()->GraphAt(0)->PointCount(), 31);

    // A record count of 0 ends with the first batch after the trigger, adding nothing.
    TriggerParam param = m_form->TriggerSettings();
    param.num = 0;
    m_form->SetTriggerConditions(param);
    Button()->click();
    Feed(kSine, {5});
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_RECORDING));
    Feed(kSine, {6, 7});
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_IDLE));
    QCOMPARE(Plot()->GraphAt(0)->PointCount(), 1);
}

// Without conditions the trigger point is the first round read after the start; the rest of
// its batch is recorded after it.
void tst_FrmTrigger::noConditionsFiresAtOnce()
{
    m_form->SetTriggerConditions(Settings({}, {kSine, kCounter}, 5));
    Button()->click();
    Feed(kSine, {1, 2, 3}, kCounter);
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_RECORDING));
    QCOMPARE(MarkerLines(), QList<double>{0});
    QCOMPARE(m_form->GetTriggerCount(), 1);
    QCOMPARE(Plot()->GraphAt(1)->PointCount(), 3);
}

// The analysis takes the variables one after another while the reads go on, so a batch may
// bring a round of one variable and not yet of another: the round waits for the batch that has
// it whole and becomes one row. Rounds begun before the start, samples of no round (a one-off
// read) and rounds that came out already make no row; a round without a variable leaves a gap
// in its curve only.
void tst_FrmTrigger::roundsMakeTheRows()
{
    m_form->SetTriggerConditions(Settings({Cond(kSine, CROSS_UP, 0.5)}, {kCounter}, 10));
    // The engine's rounds stand still: the test numbers them.
    QCoreApplication::sendPostedEvents(VarHandle::instance());
    VarHandle::instance()->StopTimers();
    const quint64 start = VarHandle::instance()->StartedRounds();
    Button()->click();
    const auto feed = [this](const QList<QPair<QString, QList<QPair<quint64, double>>>> &entries, quint64 done) {
        TestBatch batch;
        for (const auto &entry : entries) {
            QList<double> values;
            for (const auto &sample : entry.second)
                values << sample.second;
            batch.Add(entry.first, values);
            for (const auto &sample : entry.second)
                batch.batch.value(entry.first)->rounds << ReadRound{sample.first, 0};
        }
        batch.batch.roundsDone = done;
        m_form->OnTriggerSample(batch.batch);
    };
    // Round start + 1: the sine in this batch, the counter in the next one.
    feed({{kSine, {{start, 0.9}, {0, 0.8}, {start + 1, 0.1}}}, {kCounter, {{start, 5}}}}, start);
    QCOMPARE(Plot()->GraphAt(0)->PointCount(), 0);
    feed({{kCounter, {{start + 1, 10}, {start + 2, 11}}}, {kSine, {{start + 2, 0.2}, {start + 3, 0.7}}}}, start + 2);
    QCOMPARE(Plot()->GraphAt(0)->PointCount(), 2);
    QCOMPARE(Plot()->GraphAt(1)->PointCount(), 2);
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_WAITING));
    // Round start + 3 is whole now (the counter failed to read in it); a late sample of a row
    // that came out already is dropped.
    feed({{kCounter, {{start + 2, 99}, {start + 4, 13}}}, {kSine, {{start + 4, 0.8}}}}, start + 4);
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_RECORDING));
    QCOMPARE(MarkerLines(), QList<double>{2});
    CPlotGraph *sine = Plot()->GraphAt(0);
    CPlotGraph *counter = Plot()->GraphAt(1);
    QCOMPARE(sine->PointCount(), 4);
    QCOMPARE(sine->ValueAt(2), 0.7);
    QCOMPARE(counter->PointCount(), 3);
    QCOMPARE(counter->KeyAt(1), 1.0);
    QCOMPARE(counter->ValueAt(1), 11.0);
    QCOMPARE(counter->KeyAt(2), 3.0);
    QCOMPARE(counter->ValueAt(2), 13.0);
}

void tst_FrmTrigger::longWaitKeepsTheNewestSamples()
{
    // A point limit of 10,000: a curve past 11,000 points keeps its newest 10,000, whose
    // indexes go on counting from the start of the capture.
    g_globalParams.maxPoint = 1;
    m_form->SetTriggerConditions(Settings({Cond(kSine, CROSS_UP, 0.5)}, {}, 3));
    Button()->click();
    const QList<double> low = QVector<double>(1000, 0.0).toList();
    for (int i = 0; i < 11; ++i)
        Feed(kSine, low);
    CPlotGraph *sine = Plot()->GraphAt(0);
    QCOMPARE(sine->PointCount(), 11000);
    Feed(kSine, low);
    QCOMPARE(sine->PointCount(), 10000);
    QCOMPARE(sine->FirstKey(), 2000.0);
    QCOMPARE(sine->LastKey(), 11999.0);
    Feed(kSine, {1.0});
    QCOMPARE(m_form->GetTriggerCount(), 12001);
    QCOMPARE(MarkerLines(), QList<double>{12000});
    Feed(kSine, {1, 2, 3, 4});
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_IDLE));
    QCOMPARE(sine->LastKey(), 12003.0);
}

void tst_FrmTrigger::stopMidCapture()
{
    m_form->SetTriggerConditions(Settings({Cond(kSine, CROSS_DOWN, 0)}, {}, 100));
    Button()->click();
    Feed(kSine, {1, 2});
    Feed(kSine, {-1});
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_RECORDING));
    Feed(kSine, {-2, -3});
    Button()->click();
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_IDLE));
    QCOMPARE(m_form->StatusText(), QStringLiteral("等待启动"));
    QCOMPARE(Button()->text(), QStringLiteral("启动"));
    // The curves keep their data until the next start.
    Feed(kSine, {-4});
    QCOMPARE(Plot()->GraphAt(0)->PointCount(), 5);
    Button()->click();
    QCOMPARE(Plot()->GraphAt(0)->PointCount(), 0);
    QVERIFY(MarkerLines().isEmpty());
    // Stopped while waiting, too; the conditions start afresh the next time.
    Feed(kSine, {1});
    Button()->click();
    Button()->click();
    Feed(kSine, {-1});
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_WAITING));
}

void tst_FrmTrigger::pollListFollowsTheState()
{
    VarHandle *engine = VarHandle::instance();
    TriggerParam param = Settings({Cond(kSine, CROSS_UP, 0.5)}, {kCounter, QStringLiteral("gone")}, 10);
    param.interval = 25;
    m_form->SetTriggerConditions(param);
    engine->ReloadVars();
    // Picked, polled at the record period, read on demand while the window is idle.
    QCOMPARE(engine->GetViewVars().size(), 2);
    for (const QString &name : {kSine, kCounter}) {
        VarDef *var = engine->FindViewVar(name);
        QVERIFY(var);
        QCOMPARE(var->interval, 25);
        QCOMPARE(var->ShowTypeText(), QStringLiteral("Signed"));
        QVERIFY(var->IsOnDemand());
    }
    Button()->click();
    QVERIFY(!engine->FindViewVar(kSine)->IsOnDemand());
    QVERIFY(!engine->FindViewVar(kCounter)->IsOnDemand());

    // The engine regroups in the middle of the capture: the records are new, and still read.
    engine->ReloadVars();
    QVERIFY(!engine->FindViewVar(kSine)->IsOnDemand());
    QVERIFY(!engine->FindViewVar(kCounter)->IsOnDemand());
    Feed(kSine, {0.1});
    Feed(kSine, {0.9});
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_RECORDING));
    engine->ReloadVars();
    QVERIFY(!engine->FindViewVar(kSine)->IsOnDemand());

    Button()->click();
    QVERIFY(engine->FindViewVar(kSine)->IsOnDemand());
    QVERIFY(engine->FindViewVar(kCounter)->IsOnDemand());
    engine->ReloadVars();
    QVERIFY(engine->FindViewVar(kSine)->IsOnDemand());
}

void tst_FrmTrigger::sharedVariablesKeepTheirPolling()
{
    VarHandle *engine = VarHandle::instance();
    m_window->earlierPolled = QStringList{kCounter};
    m_form->SetTriggerConditions(Settings({Cond(kSine, CROSS_UP, 0.5)}, {kCounter}, 10));
    engine->ReloadVars();
    QCOMPARE(engine->GetViewVars().size(), 2);
    VarDef *counter = engine->FindViewVar(kCounter);
    // Another window polls it: the trigger window sets only the interval.
    QVERIFY(!counter->IsOnDemand());
    QCOMPARE(counter->ShowTypeText(), QStringLiteral("Unsigned"));
    QCOMPARE(counter->interval, 100);
    QVERIFY(engine->FindViewVar(kSine)->IsOnDemand());
    Button()->click();
    Button()->click();
    QVERIFY(!counter->IsOnDemand());
    QVERIFY(engine->FindViewVar(kSine)->IsOnDemand());
}

void tst_FrmTrigger::menuEntries()
{
    m_form->SetTriggerConditions(Settings({Cond(kSine, CROSS_UP, 0.5)}, {}, 10));
    Menu(QStringLiteral("显示图例"));
    QCOMPARE(m_prompter->asked.last().choices,
             (QStringList{QStringLiteral("曲线全览"), QStringLiteral("刷新"), QStringLiteral("Trigger设置"),
                          QStringLiteral("图形设置"), QStringLiteral("显示图例"), QStringLiteral("多子图显示"),
                          QStringLiteral("子图列数"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("4"), QStringLiteral("导出图形"), QStringLiteral("导出数据"),
                          QStringLiteral("查看数据")}));
    QVERIFY(!Plot()->IsLegendVisible());
    Menu(QStringLiteral("查看数据"));
    QVERIFY(Plot()->IsTableShown());
    Menu(QStringLiteral("3"));
    QCOMPARE(Plot()->GetGraphParam().subCols, 3);
    Menu(QStringLiteral("多子图显示"));
    QVERIFY(Plot()->GetGraphParam().subMode);

    // "刷新" empties the curves and gives them the engine's description.
    Plot()->GraphAt(0)->setProperty("baseDesc", QStringLiteral("old"));
    Plot()->UpdateGraphDisplayName();
    Plot()->GraphAt(0)->AppendSamples({1, 2}, -1, 1);
    Menu(QStringLiteral("刷新"));
    QCOMPARE(Plot()->GraphAt(0)->PointCount(), 0);
    QCOMPARE(Plot()->GraphAt(0)->name(), QStringLiteral("正弦"));

    // A right drag that zoomed leaves no menu behind.
    Plot()->SetSkipNextMenu(true);
    const int asked = m_prompter->asked.size();
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(m_prompter->asked.size(), asked);
    QVERIFY(!Plot()->IsSkipNextMenu());
}

void tst_FrmTrigger::settingsFromTheMenu()
{
    m_form->SetTriggerConditions(Settings({Cond(kSine, CROSS_UP, 0.5)}, {kCounter}, 10));

    // Cancelled: nothing changes.
    m_prompter->AnswerMenu(QStringLiteral("Trigger设置"));
    m_prompter->AnswerDialog([](QDialog *dialog) {
        auto *settings = qobject_cast<TriggersetDlg *>(dialog);
        if (!settings)
            return int(QDialog::Accepted);
        settings->findChild<QLineEdit *>(QStringLiteral("editCount"))->setText(QStringLiteral("77"));
        settings->on_btnCancel_clicked();
        return settings->result();
    });
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(m_form->TriggerSettings().num, 10);

    // Accepted: the dialog showed the window's settings and its content becomes them.
    QString shownThreshold;
    m_prompter->AnswerMenu(QStringLiteral("Trigger设置"));
    m_prompter->AnswerDialog([&shownThreshold](QDialog *dialog) {
        auto *settings = qobject_cast<TriggersetDlg *>(dialog);
        if (!settings)
            return int(QDialog::Rejected);
        auto *conds = settings->findChild<QTreeWidget *>(QStringLiteral("treeCond"));
        shownThreshold = conds->topLevelItem(0)->text(3);
        conds->topLevelItem(0)->setText(2, QStringLiteral("反向越限"));
        conds->topLevelItem(0)->setText(3, QStringLiteral("0.1"));
        settings->findChild<QLineEdit *>(QStringLiteral("editCount"))->setText(QStringLiteral("77"));
        settings->on_btnOK_clicked();
        return settings->result();
    });
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(shownThreshold, QStringLiteral("0.5"));
    const TriggerParam &param = m_form->TriggerSettings();
    QCOMPARE(param.num, 77);
    QCOMPARE(param.conds.size(), 1);
    QCOMPARE(param.conds.at(0).oper, int(CROSS_DOWN));
    QCOMPARE(param.conds.at(0).thres, 0.1);
    QCOMPARE(m_form->ConditionText(), QStringLiteral("触发条件: (g_sine 反向越限 0.1)"));

    // A sample of exactly 0.1 meets the threshold as typed.
    Button()->click();
    Feed(kSine, {0.5});
    Feed(kSine, {0.1});
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_RECORDING));
}

void tst_FrmTrigger::languageChangeKeepsTheCapture()
{
    m_form->SetTriggerConditions(Settings({Cond(kSine, CROSS_UP, 0.5)}, {}, 10));
    m_form->setWindowTitle(QStringLiteral("触发1"));
    Button()->click();
    CaptureTranslator::Load(1);
    QTRY_COMPARE(Button()->text(), QStringLiteral("Stop"));
    QCOMPARE(m_form->StatusText(), QStringLiteral("Waiting for the trigger"));
    QCOMPARE(m_form->ConditionText(), QStringLiteral("Trigger: (g_sine Rising crossing 0.5)"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("触发1"));
    QCOMPARE(m_form->GetState(), int(FrmTrigger::STATE_WAITING));
    CaptureTranslator::Load(0);
    QTRY_COMPARE(Button()->text(), QStringLiteral("停止"));
    QCOMPARE(m_form->StatusText(), QStringLiteral("等待触发"));
}

QTEST_MAIN(tst_FrmTrigger)
#include "tst_frmtrigger.moc"
