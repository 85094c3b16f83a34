/*
 * Runs a capture as a small state machine and keeps the button, the labels and the plot in step
 * with it. Start moves it from idle to waiting; OnTriggerSample turns a batch into rows, appends
 * them to the plot, goes over to recording when the conditions are met and stops once enough rows
 * follow. m_state steers both the texts and the polling, so it is set before ShowState, ShowStatus
 * or a regroup reads it. Curves may be made late, and GetPlot is the call that makes them.
 */
#include "frmtrigger.h"

#include "imainwindowhost.h"
#include "polllist.h"
#include "prompter.h"
#include "qcustomevent.h"
#include "sharedicon.h"
#include "triggersetdlg.h"
#include "vardef.h"
#include "varhandle.h"
#include "varsamples.h"

#include <traymessagedlg.h>

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

FrmTrigger::FrmTrigger(QWidget *parent)
    : MyWidget(parent)
{
    m_formType = FORM_TRIGGER;
    setObjectName(QStringLiteral("FrmTrigger"));
    resize(851, 517);

    trigPlot = new TrigPlotKit(this);
    trigPlot->setObjectName(QStringLiteral("trigPlot"));
    ui.setupUi(this, trigPlot);

    setWindowTitle(QStringLiteral("Form"));
    RetranslateUi();
    // Binds on_btnStart_clicked by the button's object name, so it has to follow setupUi, and
    // renaming either side breaks the link without a compile error.
    QMetaObject::connectSlotsByName(this);

    connect(trigPlot, &TrigPlotKit::settingsRequested, this, &FrmTrigger::EditSettings);
}

FrmTrigger::~FrmTrigger()
{
    // The plot is a child widget and would be deleted only in the base destructor, after this
    // class's members are gone; its graphs go while they still exist.
    trigPlot->removeAllGraphs();
}

TrigPlotKit *FrmTrigger::GetPlot() const
{
    if (m_curvesDue) {
        // Cleared before the rebuild, so a call that came back here during it would not start a
        // second one.
        m_curvesDue = false;
        trigPlot->RebuildGraphs(m_param);
    }
    return trigPlot;
}

void FrmTrigger::showEvent(QShowEvent *event)
{
    MyWidget::showEvent(event);
    GetPlot();
}

// The texts follow the window's state, so a language change in the middle of a capture shows
// the capture as it is.
void FrmTrigger::RetranslateUi()
{
    ShowState();
    ShowStatus(m_statusKind, m_progress);
    ShowConditions();
}

void FrmTrigger::ShowState()
{
    const bool running = m_state != STATE_IDLE;
    ui.btnStart->setText(running ? tr("停止") : tr("启动"));
    ui.btnStart->setIcon(SharedIcon(running ? QStringLiteral(":/images/stop.png") : QStringLiteral(":/images/start.png")));
}

QString FrmTrigger::StatusText() const
{
    return ui.labelStatus->text();
}

QString FrmTrigger::ConditionText() const
{
    return ui.labelCond->text();
}

void FrmTrigger::ShowStatus(StatusKind kind, double progress)
{
    // Kept so that RetranslateUi can show the same status again in another language.
    m_statusKind = kind;
    m_progress = progress;
    switch (kind) {
    case STATUS_DESIGNER:
        ui.labelStatus->setText(tr("status"));
        break;
    case STATUS_IDLE_SETTINGS:
        ui.labelStatus->setText(tr("空闲"));
        break;
    case STATUS_PROGRESS:
        // Six significant digits at most: 10 of 30 rounds shows 33.3333%.
        ui.labelStatus->setText(tr("采样记录中...%1%").arg(QString::number(double(float(progress)), 'g', 6)));
        break;
    case STATUS_STATE:
        if (m_state == STATE_WAITING)
            ui.labelStatus->setText(tr("等待触发"));
        else if (m_state == STATE_RECORDING)
            ui.labelStatus->setText(tr("触发后采样"));
        else
            ui.labelStatus->setText(tr("等待启动"));
        break;
    }
}

void FrmTrigger::ShowConditions()
{
    if (!m_settingsShown) {
        ui.labelCond->setText(tr("触发条件: null"));
        return;
    }
    if (m_param.conds.isEmpty()) {
        ui.labelCond->setText(tr("触发条件: null "));
        return;
    }
    QStringList parts;
    for (const TriggerCondition &cond : qAsConst(m_param.conds))
        parts << cond.LabelText();
    ui.labelCond->setText(tr("触发条件: ") + parts.join(QStringLiteral(", ")));
}

void FrmTrigger::on_btnStart_clicked()
{
    if (m_state == STATE_IDLE)
        Start();
    else
        Stop();
}

void FrmTrigger::Start()
{
    IMainWindowHost *window = g_mainWindow;
    if (!window || !window->IsConnected()) {
        Prompter().Information(window ? window->Widget() : this, tr("提示"),
                               tr("请先启动连接，再启动Trigger功能!"));
        return;
    }
    m_state = STATE_WAITING;
    m_triggerCount = 0;
    ShowState();
    ShowStatus(STATUS_STATE);
    GetPlot()->StartCapture();
    for (TriggerCondition &cond : m_param.conds)
        cond.ResetRuntime();
    // The variables only this window polls are read from the next round on; the others were
    // read before too, and those samples are no part of the capture.
    SetVarsOnDemand(false);
    m_rows.Start(VarHandle::instance()->StartedRounds());
    if (!AllVarsPolled())
        RequestRegroup();
}

void FrmTrigger::Stop()
{
    // Stop leaves the curves and m_triggerCount as they are; the next Start resets them.
    m_state = STATE_IDLE;
    ShowState();
    ShowStatus(STATUS_STATE);
    SetVarsOnDemand(true);
}

void FrmTrigger::FinishTriggerCapture()
{
    ui.labelStatus->setText(tr("采样完成"));
    TrayMessageDlg::showTip(QStringLiteral("Trigger"), tr("[%1]采样完成").arg(windowTitle()),
                            TrayMessageDlg::TipInformation, true);
    Stop();
}

void FrmTrigger::OnTriggerSample(const SampleBatch &batch)
{
    if (m_state == STATE_IDLE)
        return;
    const QList<TriggerRow> rows = m_rows.Take(batch, m_param.VarNames());
    TrigPlotKit *plot = GetPlot();
    // Read before anything is appended: it is the plot index of the batch's first row, and the
    // trigger's index is counted from it.
    const int first = plot->SampleCount();
    const int num = std::max(0, m_param.num);
    if (m_state == STATE_WAITING) {
        int fired = 0;
        while (fired < rows.size() && !EvaluateTriggerConditions(m_param.conds, rows.at(fired).values))
            ++fired;
        // Also true for an empty batch: nothing is added and the window goes on waiting.
        if (fired == rows.size()) {
            plot->AppendRows(rows);
            return;
        }
        // The rounds after the trigger's in this batch are the first ones recorded after it.
        plot->AppendRows(rows.mid(0, int(std::min<qint64>(rows.size(), qint64(fired) + 1 + num))));
        m_state = STATE_RECORDING;
        ShowState();
        ShowStatus(STATUS_STATE);
        const int at = first + fired;
        trigPlot->ShowVerticalLine(at);
        trigPlot->ShowTextLabel(at, tr("触发点"));
        // Counts the samples up to and including the trigger's. With 100 samples before the batch
        // and fired at 3, the mark is at 103 and this is 104; with num 50 the recording ends at
        // 154 samples.
        m_triggerCount = at + 1;
    } else if (m_state == STATE_RECORDING) {
        // With a trigger count of 104, num 50 and 150 samples on the plot, 4 more rows fit,
        // however many the batch brings. It is 0 when the trigger's own batch held all of them,
        // and the capture then ends in this call. The 64-bit sum keeps a large num from
        // overflowing.
        const qint64 room = std::max<qint64>(0, qint64(m_triggerCount) + num - first);
        const int count = plot->AppendRows(rows.mid(0, int(std::min<qint64>(rows.size(), room))));
        // The progress text changes only when n lands on a multiple of ten: 20 of 50 shows 40%,
        // while 23 leaves the label alone.
        const int n = count - m_triggerCount;
        // n is below 0 only after the curves were emptied in the middle of the recording.
        if (num > 0 && n >= 0 && n % 10 == 0)
            ShowStatus(STATUS_PROGRESS, n * 100.0 / num);
        if (n >= num)
            FinishTriggerCapture();
    }
}

void FrmTrigger::CollectPollVars(QList<VarDef *> &vars, QList<VarDef *> &pollList)
{
    // Built anew at each collection, since another window may have taken over or given up a
    // variable's polling.
    QSet<QString> own;
    CPollListAdder polled(pollList);
    for (const QString &name : m_param.VarNames()) {
        VarDef *var = VarHandle::PickVar(vars, name);
        if (!var)
            continue;
        // A variable that an earlier window polls keeps its polling.
        if (polled.Add(var)) {
            var->SetOnDemand(m_state == STATE_IDLE);
            own.insert(name);
        }
        // A display type already set is kept and only the interval changes.
        if (var->IsShowTypeSet())
            var->SetInterval(m_param.interval);
        else
            var->SetShowType(QStringLiteral("Signed"), QString::number(m_param.interval));
    }
    m_ownPolled = own;
}

void FrmTrigger::SetVarsOnDemand(bool flag)
{
    VarHandle *engine = VarHandle::instance();
    for (const QString &name : m_param.VarNames()) {
        // Another window's variable is left alone, or stopping here would end its cyclic reads.
        if (!m_ownPolled.contains(name))
            continue;
        if (VarDef *var = engine->FindViewVar(name))
            var->SetOnDemand(flag);
    }
}

bool FrmTrigger::AllVarsPolled() const
{
    VarHandle *engine = VarHandle::instance();
    // A name that neither lookup finds does not count as missing, so it causes no regroup.
    for (const QString &name : m_param.VarNames())
        if (!engine->FindViewVar(name) && engine->FindVar(name))
            return false;
    return true;
}

void FrmTrigger::RequestRegroup() const
{
    PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
}

void FrmTrigger::SetTriggerConditions(const TriggerParam &param)
{
    // Compared before m_param is overwritten; a change of num alone asks for no regroup.
    const bool regroup = param.VarNames() != m_param.VarNames() || param.interval != m_param.interval;
    m_param = param;
    m_curvesDue = !isVisible() && trigPlot->graphCount() == 0;
    if (!m_curvesDue)
        trigPlot->RebuildGraphs(m_param);
    m_settingsShown = true;
    ShowConditions();
    ShowStatus(STATUS_IDLE_SETTINGS);
    if (regroup)
        RequestRegroup();
}

void FrmTrigger::EditSettings()
{
    IMainWindowHost *window = g_mainWindow;
    TriggerParam copy = m_param;
    TriggersetDlg dialog(window ? window->Widget() : this);
    dialog.fillTriggerSettings(copy);
    if (Prompter().Exec(&dialog) != QDialog::Accepted)
        return;
    dialog.collectTriggerSettings(copy);
    SetTriggerConditions(copy);
}
