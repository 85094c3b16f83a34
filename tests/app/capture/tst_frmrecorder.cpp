// The recorder window offscreen with a test main window and the scripted prompter: the
// condition label and curves of new settings, start and stop with their tips, the poll list,
// the state machine's reading of the state, and the settings dialog from the plot's menu.
// Pulling and drawing a recording against the firmware: tst_recorderroad.
#include "buffersetdlg.h"
#include "capturetranslator.h"
#include "frmrecorder.h"
#include "recordersetdlg.h"
#include "recordertestsupport.h"
#include "vardef.h"

#include <traymessagedlg.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

const QString kSine = QStringLiteral("g_sine");
const QString kCounter = QStringLiteral("g_counter");

// Anything beyond conditions and channels, such as the time base, keeps the value a default
// RecorderParam is built with.
RecorderParam Settings(const QList<TriggerCondition> &conds, const QList<RecorderChannel> &channels)
{
    RecorderParam param;
    param.conds = conds;
    param.channels = channels;
    return param;
}

} // namespace

// Qt Test calls initTestCase() and cleanupTestCase() once, but init() and cleanup() around each
// test function and each data row, so every row starts on a new form with no start requests
// recorded.
class tst_FrmRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void newWindow();
    void settingsShowConditionsAndCurves();
    void startRefusesSettingsWithoutCondition();
    void startAndStop();
    void stateValuesAreTruncated_data();
    void stateValuesAreTruncated();
    void pollList();
    void settingsFromThePlotMenu();
    void englishTexts();

private:
    // The lookup runs on each call because init() replaces the form; a stored button pointer would
    // dangle in the next test.
    QPushButton *Button() const { return m_form->findChild<QPushButton *>(QStringLiteral("btnStart")); }
    // Started with a main window that accepts the settings.
    void Start();

    PromptedFixture m_fx;
    std::unique_ptr<FrmRecorder> m_form;
    // Each parameter set the startRecorder hook received, in call order and whether or not the
    // hook accepted it. Its size therefore counts start requests, not successful starts.
    QList<RecorderParam> m_started;
};

void tst_FrmRecorder::initTestCase()
{
    m_fx.InitCase();
}

void tst_FrmRecorder::cleanupTestCase()
{
    m_fx.CleanupCase();
}

void tst_FrmRecorder::init()
{
    m_fx.Init();
    m_form = std::make_unique<FrmRecorder>();
    m_form->setWindowTitle(QStringLiteral("Recorder1"));
    m_started.clear();
    // A start request from the form ends here instead of at a target. Returning true accepts it;
    // startAndStop() replaces the hook to refuse one.
    m_fx.engine->window.startRecorder = [this](const RecorderParam &param) {
        m_started << param;
        return true;
    };
    // A test that opens the settings dialog with a buffer report installs its own query, as
    // settingsFromThePlotMenu() does.
    m_fx.engine->window.getRecorderBuffers = nullptr;
}

void tst_FrmRecorder::cleanup()
{
    // The form goes first, while the fixture's engine window and prompter it works with are still
    // set up.
    m_form.reset();
    m_fx.Cleanup();
}

void tst_FrmRecorder::Start()
{
    // Channel 2 has a nonzero address and a size, and there is one condition, which is what a
    // start needs to get past the form's own check.
    m_form->SetRecorderConditions(Settings({Cond(kSine, CROSS_UP, 5)}, {Channel(2, kCounter, 0x20000000, 4)}));
    Button()->click();
    // A failing QVERIFY returns from this helper only. The calling test runs on, so its own checks
    // may then fail as well.
    QVERIFY(m_form->IsRunning());
}

void tst_FrmRecorder::newWindow()
{
    QCOMPARE(m_form->GetType(), int(FORM_RECORDER));
    QCOMPARE(m_form->size(), QSize(961, 521));
    // A window that never got settings shows the bare word; once empty settings are applied, two
    // spaces follow it, as settingsShowConditionsAndCurves() checks.
    QCOMPARE(m_form->ConditionText(), QStringLiteral("触发条件: null"));
    QCOMPARE(m_form->StatusText(), QStringLiteral("status"));
    QCOMPARE(Button()->text(), QStringLiteral("启动"));
    QCOMPARE(m_form->GetPlot()->yAxis->range(), QCPRange(-600, 600));
    RecorderParam param;
    m_form->GetRecorderParam(param);
    QVERIFY(param.conds.isEmpty() && param.channels.isEmpty());
    QCOMPARE(param.timeBase, 0);
    QCOMPARE(param.postNum, 20);
    QVERIFY(!m_form->IsRunning());
}

void tst_FrmRecorder::settingsShowConditionsAndCurves()
{
    // The limits show six significant digits: 1.0 / 3.0 becomes 0.333333, and 1e7 switches to the
    // exponent form 1e+07. Channel 0 has address and size 0, and "gone" is a name outside the two
    // test variables, so both kinds of odd channel are covered.
    m_form->SetRecorderConditions(
        Settings({Cond(kSine, CROSS_UP, 1.0 / 3.0), Cond(kCounter, CROSS_DOWN, 1e7)},
                 {Channel(0, kCounter, 0, 0), Channel(3, kSine, 0x20000000, 4), Channel(4, QStringLiteral("gone"), 1, 1)}));
    QCOMPARE(m_form->ConditionText(),
             QStringLiteral("触发条件: (g_sine 正向越限 0.333333),(g_counter 反向越限 1e+07)"));
    QCOMPARE(m_form->StatusText(), QStringLiteral("空闲"));
    // One curve per channel, configured or not; none for the condition.
    const QList<CPlotGraph *> graphs = m_form->GetPlot()->Graphs();
    // Curves follow the order of the channel list, not the channel numbers or names: two
    // conditions and three channels give exactly three curves.
    QCOMPARE(graphs.size(), 3);
    QCOMPARE(graphs.at(0)->VarName(), kCounter);
    QCOMPARE(graphs.at(1)->VarName(), kSine);
    QCOMPARE(graphs.at(2)->VarName(), QStringLiteral("gone"));

    // Applying empty settings must also take away the curves of the previous ones, not just reset
    // the label.
    m_form->SetRecorderConditions(Settings({}, {}));
    QCOMPARE(m_form->ConditionText(), QStringLiteral("触发条件: null  "));
    QVERIFY(m_form->GetPlot()->Graphs().isEmpty());
}

void tst_FrmRecorder::startRefusesSettingsWithoutCondition()
{
    // A channel alone is not enough to start, since nothing could trigger the recording.
    m_form->SetRecorderConditions(Settings({}, {Channel(2, kCounter, 0x20000000, 4)}));
    Button()->click();
    QCOMPARE(m_fx.prompter->Messages().size(), 1);
    // The refusal comes before the main window is asked: the user gets one message and the hook no
    // call.
    QVERIFY(m_started.isEmpty());
    QVERIFY(!m_form->IsRunning());
    QCOMPARE(Button()->text(), QStringLiteral("启动"));
}

void tst_FrmRecorder::startAndStop()
{
    // This hook records the request and then refuses it, so a failed start still counts as one
    // entry in m_started.
    m_fx.engine->window.startRecorder = [this](const RecorderParam &param) {
        m_started << param;
        return false;
    };
    m_form->SetRecorderConditions(Settings({Cond(kSine, CROSS_UP, 5)}, {Channel(2, kCounter, 0x20000000, 4)}));
    Button()->click();
    QVERIFY(!m_form->IsRunning());
    QCOMPARE(m_started.size(), 1);
    QVERIFY(TrayMessageDlg::Current());
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("启动Recorder 失败"));
    // After a refused start the window is back at idle rather than waiting for a trigger.
    QCOMPARE(m_form->StatusText(), QStringLiteral("空闲"));

    m_fx.engine->window.startRecorder = [this](const RecorderParam &param) {
        m_started << param;
        return true;
    };
    // The settings survive the failed start, so a second click is enough to try again.
    Button()->click();
    QVERIFY(m_form->IsRunning());
    QCOMPARE(m_started.last().conds.first().name, kSine);
    QCOMPARE(m_started.last().channels.first().channel, 2);
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("启动Recorder 成功"));
    QCOMPARE(TrayMessageDlg::Current()->Kind(), int(TrayMessageDlg::TipSuccess));
    QCOMPARE(m_form->StatusText(), QStringLiteral("等待触发"));
    QCOMPARE(Button()->text(), QStringLiteral("停止"));

    // The same button stops a running recording. The stop makes no start request, which is why
    // m_started still holds two entries below.
    Button()->click();
    QVERIFY(!m_form->IsRunning());
    QCOMPARE(m_form->StatusText(), QStringLiteral("空闲"));
    QCOMPARE(Button()->text(), QStringLiteral("启动"));
    QCOMPARE(m_started.size(), 2);

    Start();
    // ResetRunning() ends the running state without a click and must restore the button text too,
    // or the next click would read as a stop to the user.
    m_form->ResetRunning();
    QVERIFY(!m_form->IsRunning());
    QCOMPARE(Button()->text(), QStringLiteral("启动"));
}

void tst_FrmRecorder::stateValuesAreTruncated_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QList<QList<double>>>("batches"); // the state's values, batch by batch
    QTest::addColumn<bool>("stillRunning");
    QTest::addColumn<QString>("status");
    // Each inner list is one call of OnRecorderValues(). Here 1 and 3 arrive together and the
    // status goes straight to what 3 stands for.
    QTest::newRow("3.0") << true << QList<QList<double>>{{1, 3.0}} << true << "拉取缓冲数据";
    // 3.7 must read as 3; rounding would make it 4 and take the recording for another state.
    QTest::newRow("3.7") << true << QList<QList<double>>{{3.7}} << true << "拉取缓冲数据";
    // With 3 followed by 2 in one batch the window shows the state of 2, so an intermediate state
    // leaves no trace in the status.
    QTest::newRow("last value counts") << true << QList<QList<double>>{{3, 2}} << true << "等待触发";
    // The first batch brings 3, the second ends in 4.2, read as 4. Having seen 3 since the start,
    // the window takes 4 as the end and stops running.
    QTest::newRow("4.2 after buffers ready") << true << QList<QList<double>>{{3}, {3, 4.2}} << false << "等待启动";
    // The recording before this start ended complete; that state, read before the start, can
    // be handed over after it.
    QTest::newRow("complete before buffers ready") << true << QList<QList<double>>{{4}, {0, 1}} << true << "等待触发";
    // An empty value list has no last element to read; the status stays as the start left it.
    QTest::newRow("no value") << true << QList<QList<double>>{{}} << true << "等待触发";
    // Without a start, state 4 neither changes the idle status nor raises the completion tip.
    QTest::newRow("not running") << false << QList<QList<double>>{{4}} << false << "空闲";
}

void tst_FrmRecorder::stateValuesAreTruncated()
{
    QFETCH(bool, running);
    QFETCH(QList<QList<double>>, batches);
    QFETCH(bool, stillRunning);
    QFETCH(QString, status);
    if (running)
        Start();
    else
        m_form->SetRecorderConditions(Settings({Cond(kSine, CROSS_UP, 5)}, {}));
    // A fresh TestBatch per round keeps values of an earlier batch from being delivered twice.
    for (const QList<double> &states : batches) {
        TestBatch batch;
        batch.Add(FrmRecorder::STATE_VAR, states);
        m_form->OnRecorderValues(batch.batch);
    }
    QCOMPARE(m_form->IsRunning(), stillRunning);
    QCOMPARE(m_form->StatusText(), status);
    // Only rows that started and then finished have a completion tip. Its text carries the window
    // title that init() set.
    if (running && !stillRunning) {
        QCOMPARE(TrayMessageDlg::Current()->Title(), QStringLiteral("Recorder"));
        QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("[Recorder1]采样完成"));
        QCOMPARE(Button()->text(), QStringLiteral("启动"));
    }
}

void tst_FrmRecorder::pollList()
{
    // The state variable sits at index 0 and rtt_channel n at index n + 1, so all.at(3) is
    // rtt_channel2 and all.at(5) is rtt_channel4.
    QList<VarDef *> all;
    auto *state = new VarDef(FrmRecorder::STATE_VAR, QString(), 0x20000100, 4, true);
    state->SetOriginType(QStringLiteral("uint32_t"));
    // Set to true beforehand so that the later check proves CollectPollVars() clears it for the
    // state, while the channels end up on demand.
    state->SetOnDemand(true);
    all << state;
    for (int i = 0; i < 5; ++i) {
        auto *channel = new VarDef(QStringLiteral("rtt_channel%1").arg(i), QString(), quint32(i), 4, true);
        channel->SetOriginType(QStringLiteral("int"));
        all << channel;
    }
    m_form->SetRecorderConditions(Settings({Cond(kSine, CROSS_UP, 5)},
                                           {Channel(2, kCounter, 0x20000000, 4), Channel(3, kSine, 0, 4),
                                            Channel(4, kSine, 0x20000000, 4)}));

    // Without the state variable nothing is polled, the channels neither.
    QList<VarDef *> poll;
    // Dropping index 0 removes just the state variable and leaves all five channels available.
    QList<VarDef *> withoutState = all.mid(1);
    m_form->CollectPollVars(withoutState, poll);
    QVERIFY(poll.isEmpty());

    // One wanted channel is put in beforehand to show that the call appends to the caller's list
    // and adds no duplicate. The state comes next, then rtt_channel2.
    poll << all.at(5);
    m_form->CollectPollVars(all, poll);
    // rtt_channel4 was there already; channel 3 (no address) is not polled.
    QCOMPARE(poll, (QList<VarDef *>{all.at(5), state, all.at(3)}));
    QVERIFY(!state->IsOnDemand());
    QCOMPARE(state->ShowTypeText(), QStringLiteral("Signed"));
    QCOMPARE(state->interval, 50);
    for (VarDef *channel : {all.at(3), all.at(5)}) {
        QVERIFY(channel->IsOnDemand());
        QCOMPARE(channel->ShowTypeText(), QStringLiteral("Array-Signed32"));
        QCOMPARE(channel->interval, 50);
    }
    // Once a view set the display type only the interval changes.
    m_form->CollectPollVars(all, poll);
    QCOMPARE(poll.size(), 3);
    QCOMPARE(all.at(3)->interval, 100);
    // The poll list holds the same pointers, so the variables are deleted through this list alone.
    qDeleteAll(all);
}

void tst_FrmRecorder::settingsFromThePlotMenu()
{
    m_form->SetRecorderConditions(Settings({Cond(kSine, CROSS_UP, 5)}, {Channel(1, kCounter, 0x20000000, 4)}));
    // Counts how often the window asks for the buffer report; opening the dialog once must ask
    // once.
    int queries = 0;
    m_fx.engine->window.getRecorderBuffers = [&queries](RecorderBufferInfo &info) {
        ++queries;
        info = Buffers(2, {400, 400});
        return true;
    };
    // Answers are queued before the menu is requested, because menu and dialog run inside
    // contextMenuRequest() and it returns only after both are done.
    m_fx.prompter->AnswerMenu(QStringLiteral("Recorder设置"));
    m_fx.prompter->AnswerDialog([](QDialog *dialog) {
        auto *settings = qobject_cast<RecordersetDlg *>(dialog);
        if (!settings)
            return int(QDialog::Rejected);
        // The name is entered only if the report reached the tree: row 2 disabled and row 1 sized.
        // Otherwise row 0 stays as it was and the channel checks after the dialog fail.
        auto *tree = settings->findChild<QTreeWidget *>(QStringLiteral("treeRec"));
        // The report enabled the first two rows and sized them.
        if (tree->topLevelItem(2)->isDisabled() && tree->topLevelItem(1)->text(5) == QLatin1String("80"))
            tree->topLevelItem(0)->setText(RecordersetDlg::REC_NAME, QStringLiteral("g_sine"));
        settings->findChild<QLineEdit *>(QStringLiteral("editPostNum"))->setText(QStringLiteral("30"));
        // The slot is called directly, and result() then passes on whether the dialog accepted the
        // input.
        settings->on_btnOK_clicked();
        return settings->result();
    });
    m_form->GetPlot()->contextMenuRequest(QPoint(10, 10));
    QCOMPARE(queries, 1);
    RecorderParam param;
    m_form->GetRecorderParam(param);
    QCOMPARE(param.postNum, 30);
    QCOMPARE(param.channels.size(), 2);
    // The name typed into row 0 comes before g_counter from the first settings, and the plot gets
    // a curve for each of the two.
    QCOMPARE(param.channels.at(0).name, kSine);
    QCOMPARE(param.channels.at(1).name, kCounter);
    QCOMPARE(m_form->GetPlot()->Graphs().size(), 2);

    // Cancelled: the settings stay.
    m_fx.prompter->AnswerMenu(QStringLiteral("Recorder设置"));
    m_fx.prompter->AnswerCancel();
    m_form->GetPlot()->contextMenuRequest(QPoint(10, 10));
    m_form->GetRecorderParam(param);
    QCOMPARE(param.postNum, 30);
}

void tst_FrmRecorder::englishTexts()
{
    m_form->SetRecorderConditions(Settings({}, {}));
    CaptureTranslator::Load(1);
    // Retranslation reaches widgets through events, so the first check waits for it; the checks
    // after it can compare at once.
    QTRY_COMPARE(Button()->text(), QStringLiteral("Start"));
    QCOMPARE(m_form->StatusText(), QStringLiteral("Idle"));
    QCOMPARE(m_form->ConditionText(), QStringLiteral("Trigger: null  "));
    // Both dialogs are built after the switch and so have English texts from the start, with no
    // waiting.
    RecordersetDlg settings;
    QCOMPARE(settings.windowTitle(), QStringLiteral("Recorder settings"));
    BuffersetDlg buffers;
    QCOMPARE(buffers.windowTitle(), QStringLiteral("RTT buffer channels"));
    QVERIFY(buffers.findChild<QLabel *>(QStringLiteral("labelTip"))->text().startsWith(QStringLiteral("Some useful hints:\n1. [channel0]")));
    // The buffer dialog is still alive here, which tests that an existing dialog follows the
    // switch back as well.
    CaptureTranslator::Load(0);
    QTRY_COMPARE(Button()->text(), QStringLiteral("启动"));
    QTRY_COMPARE(buffers.windowTitle(), QStringLiteral("RTT缓存通道设置"));
}

QTEST_MAIN(tst_FrmRecorder)
#include "tst_frmrecorder.moc"
