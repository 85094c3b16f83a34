/*
 * Runs a loaded ticket as a state machine on the GUI thread and shows its progress in the step
 * list and status line. m_work says what is due next: a round, a step, a state of the current
 * step, or nothing while a timer is awaited or no run goes on. Pump carries that out until nothing
 * is due or its time slice is used up; StartRun, the two timers and a queued continuation lead
 * into it. Condition and action hooks are called from Tick and may stop or restart the run, so
 * m_runId is compared after them.
 */
#include "rundlg.h"

#include "cflowmodel.h"
#include "cflowrunner.h"
#include "treefunc.h"

#include <QComboBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>

namespace {
// Longest stretch of work in one pass before the event loop gets its turn.
const qint64 kSliceMs = 20;
// The step list's column of what each step did in the current round.
const int kColumnNote = 2;
}

RunDlg::RunDlg(int secondMs, QWidget* parent)
    : QDialog(parent)
    , m_secondMs(secondMs)
    , m_iconCurrent(QStringLiteral(":/images/current1.png"))
    , m_iconSuccess(QStringLiteral(":/images/success.png"))
    , m_iconFail(QStringLiteral(":/images/fail.png"))
{
    BuildUi();
    m_roundTimer.setSingleShot(true);
    connect(&m_roundTimer, &QTimer::timeout, this, &RunDlg::roundDelayTimeout);
    // Connects slots such as on_btnStart_clicked to the child whose object name is "btnStart". It
    // has to follow BuildUi, and renaming a button or its slot alone breaks the link without a
    // compile error.
    QMetaObject::connectSlotsByName(this);
}

void RunDlg::BuildUi()
{
    setObjectName(QStringLiteral("RunDlg"));
    setWindowTitle(tr("序列化执行"));
    resize(891, 1004);

    auto* layout = new QVBoxLayout(this);

    ui.groupBox_2 = new QGroupBox(tr("流程信息"), this);
    ui.groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto* info = new QGridLayout(ui.groupBox_2);
    ui.editName = new QLineEdit(ui.groupBox_2);
    ui.editName->setObjectName(QStringLiteral("editName"));
    ui.editName->setReadOnly(true);
    ui.btnReload = new QPushButton(QIcon(QStringLiteral(":/common_images/refresh.png")), tr("重新加载"), ui.groupBox_2);
    ui.btnReload->setObjectName(QStringLiteral("btnReload"));
    ui.editDesc = new QLineEdit(ui.groupBox_2);
    ui.editDesc->setObjectName(QStringLiteral("editDesc"));
    ui.editDesc->setReadOnly(true);
    info->addWidget(new QLabel(tr("流程名称"), ui.groupBox_2), 0, 0);
    info->addWidget(ui.editName, 0, 1);
    info->addWidget(ui.btnReload, 0, 2);
    info->addWidget(new QLabel(tr("流程描述"), ui.groupBox_2), 1, 0);
    info->addWidget(ui.editDesc, 1, 1, 1, 2);
    layout->addWidget(ui.groupBox_2);

    ui.groupBox = new QGroupBox(tr("执行控制"), this);
    ui.groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* control = new QGridLayout(ui.groupBox);
    // The boxes are editable and StartRun reads their text, so the listed numbers are suggestions
    // and 50 rounds can be typed in.
    auto makeCombo = [this](const char* name, int first, int last) {
        auto* combo = new QComboBox(ui.groupBox);
        combo->setObjectName(QLatin1String(name));
        combo->setEditable(true);
        combo->setMinimumWidth(80);
        for (int i = first; i <= last; ++i)
            combo->addItem(QString::number(i));
        return combo;
    };
    ui.comboCount = makeCombo("comboCount", 1, 14);
    ui.comboDelay = makeCombo("comboDelay", 0, 14);
    ui.btnStart = new QPushButton(QIcon(QStringLiteral(":/common_images/start.png")), tr("启动"), ui.groupBox);
    ui.btnStart->setObjectName(QStringLiteral("btnStart"));
    ui.btnStop = new QPushButton(QIcon(QStringLiteral(":/common_images/stop.png")), tr("停止"), ui.groupBox);
    ui.btnStop->setObjectName(QStringLiteral("btnStop"));
    control->addWidget(new QLabel(tr("执行轮次"), ui.groupBox), 0, 0);
    control->addWidget(ui.comboCount, 0, 1);
    control->addWidget(ui.btnStart, 0, 2);
    control->addWidget(new QLabel(tr("每轮间延时(s)"), ui.groupBox), 1, 0);
    control->addWidget(ui.comboDelay, 1, 1);
    control->addWidget(ui.btnStop, 1, 2);
    layout->addWidget(ui.groupBox);

    ui.treeStep = new QTreeWidget(this);
    ui.treeStep->setObjectName(QStringLiteral("treeStep"));
    ui.treeStep->setHeaderLabels({tr("步骤号"), tr("步骤描述"), tr("执行结果")});
    InitTreeStyle(ui.treeStep, true);
    // One line per step. The view follows the current step once per pass (see Pump), not at
    // every step, which would cost a scroll per zero-delay step.
    ui.treeStep->setUniformRowHeights(true);
    ui.treeStep->setAutoScroll(false);
    layout->addWidget(ui.treeStep);

    ui.labelStatus = new QLabel(this);
    ui.labelStatus->setObjectName(QStringLiteral("labelStatus"));
    ui.labelStatus->setText(ReadyText());
    layout->addWidget(ui.labelStatus);

    SetControlsRunning(false);
}

QString RunDlg::ReadyText() const
{
    return tr("<html><head/><body><p><span style=\" font-size:14pt;\">就绪</span></p></body></html>");
}

// The runner is still unknown until SetTicket has been called; until then the text goes to the
// label alone.
void RunDlg::SetStatus(const QString& text)
{
    ui.labelStatus->setText(text);
    if (m_runner)
        m_runner->ShowTip(text);
}

void RunDlg::SetControlsRunning(bool running)
{
    ui.btnReload->setEnabled(!running);
    ui.comboCount->setEnabled(!running);
    ui.comboDelay->setEnabled(!running);
    ui.btnStart->setEnabled(!running);
    ui.btnStop->setEnabled(running);
}

// makeCurrent also decides where Pump scrolls to, since it follows the current item.
void RunDlg::SetRowIcon(int row, const QIcon& icon, bool makeCurrent)
{
    QTreeWidgetItem* item = ui.treeStep->topLevelItem(row);
    if (!item)
        return;
    item->setIcon(0, icon);
    if (makeCurrent)
        ui.treeStep->setCurrentItem(item);
}

void RunDlg::SetTicket(CFlowRunner* runner, const QString& path)
{
    m_runner = runner;
    m_ticketPath = path;
    LoadTicket();
}

bool RunDlg::LoadTicket()
{
    // Tick reads its steps straight from m_ticket, so the ticket must not be replaced during a
    // run.
    if (m_running) {
        qWarning() << "sequence is already running!";
        return false;
    }
    // A failed read has already emptied m_ticket. m_loaded is what keeps StartRun from running
    // that as a ticket without steps.
    m_loaded = CFlowModel::ReadTicketFile(&m_ticket, m_ticketPath);
    if (!m_loaded) {
        SetStatus(tr("读取流程定义文件失败!"));
        return false;
    }
    // What an earlier load or run said is over: the dialog is ready again, as when it was
    // made (which no tip reports).
    ui.labelStatus->setText(ReadyText());
    ui.editName->setText(m_ticket.name);
    ui.editDesc->setText(m_ticket.desc);
    ui.treeStep->clear();
    // Rows made with the tree as parent know their position, so marking a step later is
    // cheap; rows added as a batch would each be searched for on their first change.
    for (int i = 0; i < m_ticket.steps.size(); ++i)
        new QTreeWidgetItem(ui.treeStep, QStringList{QString::number(i + 1), m_ticket.steps.at(i).desc});
    return true;
}

void RunDlg::SetRunParams(int roundCount, int roundDelay)
{
    ui.comboCount->setCurrentText(QString::number(roundCount));
    ui.comboDelay->setCurrentText(QString::number(roundDelay));
}

void RunDlg::on_btnReload_clicked()
{
    LoadTicket();
}

void RunDlg::on_btnStart_clicked()
{
    if (!m_loaded) {
        SetStatus(tr("读取流程定义文件失败!"));
        return;
    }
    // PreStart is asked just here; RunTicket calls StartRun directly and skips it.
    if (m_runner && !m_runner->PreStart())
        return;
    StartRun();
}

void RunDlg::on_btnStop_clicked()
{
    StopRun();
}

void RunDlg::StartRun()
{
    if (m_running) {
        qWarning() << "sequence is already running!";
        return;
    }
    // A ticket that could not be read is not run as an empty one.
    if (!m_loaded) {
        SetStatus(tr("读取流程定义文件失败!"));
        return;
    }
    // Text that is not a number becomes 0. A round count of 0 or less is never reached by
    // m_roundsDone, so the rounds repeat until the run is stopped or a step fails; a delay below 1
    // means no pause.
    m_roundCount = ui.comboCount->currentText().toInt();
    m_roundDelay = ui.comboDelay->currentText().toInt();
    m_roundsDone = 0;
    m_running = true;
    m_outcome = FlowRunOutcome();
    // A new id for each run lets code that is still busy with the previous one notice the change,
    // even though m_running is true again.
    ++m_runId;
    SetControlsRunning(true);
    SetStatus(tr("开始执行%1").arg(m_ticket.name));
    m_work = WorkRound;
    Pump();
}

// Common end of completed, failed and stopped runs. It leaves the status text and the outcome
// alone, which are the caller's business, and calling it while idle does no harm.
void RunDlg::FinishRun()
{
    m_running = false;
    m_work = WorkNone;
    SetControlsRunning(false);
    StopStepTimer();
    m_roundTimer.stop();
}

bool RunDlg::StopRun()
{
    // Remembered before FinishRun clears it. A stop while idle must not overwrite the outcome of
    // the last run.
    const bool wasRunning = m_running;
    FinishRun();
    // Comes before RecordOutcome, which copies the closing text from the label.
    SetStatus(tr("流程终止"));
    if (wasRunning)
        RecordOutcome(FlowRunOutcome::Stopped);
    return m_runner ? m_runner->PostStop() : true;
}

void RunDlg::StopStepTimer()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void RunDlg::Pump()
{
    // A hook that runs a local event loop can bring a timer event or a queued
    // continuation here; the pass below it carries on by itself.
    if (m_pumping)
        return;
    m_pumping = true;
    const quint64 run = m_runId;
    QElapsedTimer slice;
    slice.start();
    while (m_running && run == m_runId && m_work != WorkNone) {
        // The states of a step follow each other without a look at the clock. The slice limit is
        // tested between steps and rounds, so a step is interrupted only by its own delay, and one
        // long hook can exceed the 20 ms.
        if (m_work == WorkTick) {
            Tick(run);
            continue;
        }
        if (slice.elapsed() >= kSliceMs) {
            ScheduleContinue();
            break;
        }
        if (m_work == WorkRound)
            BeginRound();
        else
            BeginStep();
    }
    m_pumping = false;
    if (QTreeWidgetItem* current = ui.treeStep->currentItem())
        ui.treeStep->scrollToItem(current);
    // A run started from inside a hook was left waiting for this pass to end.
    if (m_running && run != m_runId && m_work != WorkNone)
        ScheduleContinue();
}

// Queues one continuation at a time, so repeated requests do not pile up. Going through the event
// queue lets clicks and repaints in between, which keeps the stop button working in a ticket
// without delays.
void RunDlg::ScheduleContinue()
{
    if (m_continuePending)
        return;
    m_continuePending = true;
    QMetaObject::invokeMethod(this, &RunDlg::continueRun, Qt::QueuedConnection);
}

void RunDlg::continueRun()
{
    m_continuePending = false;
    Pump();
}

void RunDlg::BeginRound()
{
    // Wipes the marks and notes of the round before, so the list shows the current round.
    for (int i = 0; i < ui.treeStep->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui.treeStep->topLevelItem(i);
        item->setIcon(0, QIcon());
        item->setText(kColumnNote, QString());
    }
    m_stepIndex = 0;
    m_work = WorkStep;
}

void RunDlg::BeginStep()
{
    // Also true at once for a ticket without steps, whose rounds then end as soon as they begin.
    if (m_stepIndex >= m_ticket.steps.size()) {
        EndRound();
        return;
    }
    SetStatus(tr("\n正在执行第%1/%2轮 第%3步...").arg(m_roundsDone + 1).arg(m_roundCount).arg(m_stepIndex + 1));
    m_tick = -1;
    m_stepState = 1;
    SetRowIcon(m_stepIndex, m_iconCurrent, true);
    m_work = WorkTick;
}

void RunDlg::Tick(quint64 run)
{
    // This reference must not be used after a hook returns: the hook may have stopped the run and
    // loaded another ticket, which replaces the list it points into.
    const SeqStep& step = m_ticket.steps.at(m_stepIndex);
    switch (m_stepState) {
    case 1: {
        // Hooks take their texts by non-const reference. Passing copies keeps the ticket unchanged
        // for the next round.
        QString condition = step.actCondition;
        // Drops a reason left over from an earlier hook, so a failure is not explained with an old
        // one.
        if (m_runner)
            m_runner->TakeFailReason();
        const bool ok = !m_runner || m_runner->CheckActCondition(condition);
        AfterHook(run, ok, 2, tr("操作流程执行失败，第%1步执行条件不满足."));
        break;
    }
    case 2: {
        QString actType = step.actType;
        QString actObj = step.actObj;
        if (m_runner) {
            m_runner->TakeFailReason();
            m_runner->TakeStepNote();
        }
        const bool ok = !m_runner || m_runner->DoAction(actType, actObj);
        AfterHook(run, ok, 3, tr("操作流程执行失败，第%1步执行失败."));
        // The note belongs to the row at m_stepIndex, which is right only while the same run goes
        // on.
        if (ok && m_running && run == m_runId && m_runner)
            ShowStepNote(m_runner->TakeStepNote());
        break;
    }
    case 3:
        m_stepState = 4;
        break;
    case 4:
        // m_tick starts at -1, so the first pass makes it 0. With timeDelay 2 the passes at 0 and
        // 1 wait and the one at 2 moves on, after two timer beats. With timeDelay 0 the first pass
        // moves on and no timer is needed.
        ++m_tick;
        if (m_tick < step.timeDelay) {
            m_work = WorkNone;
            // The timer is not stopped after a step but at the end of the round or run. A later
            // step joins the running beat, so its first wait can be shorter than a full second.
            if (m_timerId == 0)
                m_timerId = startTimer(m_secondMs, Qt::CoarseTimer);
            break;
        }
        m_stepState = 5;
        break;
    case 5:
        SetRowIcon(m_stepIndex, m_iconSuccess);
        ++m_stepIndex;
        m_work = WorkStep;
        break;
    default:
        m_work = WorkNone;
        break;
    }
}

void RunDlg::AfterHook(quint64 run, bool ok, int nextState, const QString& failText)
{
    // The hook may have stopped the run, or stopped it and started another one.
    if (!m_running || run != m_runId)
        return;
    if (ok) {
        m_stepState = nextState;
        return;
    }
    // Marked before FinishRun, with the status set before RecordOutcome, so that the outcome holds
    // the failure text and the reason. Taking the reason also clears it in the runner.
    SetRowIcon(m_stepIndex, m_iconFail);
    const QString reason = m_runner ? m_runner->TakeFailReason() : QString();
    SetStatus(reason.isEmpty() ? failText.arg(m_stepIndex + 1)
                               : failText.arg(m_stepIndex + 1) + QLatin1Char('\n') + reason);
    FinishRun();
    RecordOutcome(FlowRunOutcome::Failed);
}

void RunDlg::ShowStepNote(const QString& note)
{
    if (note.isEmpty())
        return;
    if (QTreeWidgetItem* item = ui.treeStep->topLevelItem(m_stepIndex))
        item->setText(kColumnNote, note);
    SetStatus(tr("第%1步: %2").arg(m_stepIndex + 1).arg(note));
}

void RunDlg::RecordOutcome(FlowRunOutcome::Result result)
{
    m_outcome.result = result;
    m_outcome.ticketName = m_ticket.name;
    m_outcome.step = m_stepIndex;
    m_outcome.stepCount = m_ticket.steps.size();
    // m_roundsDone counts finished rounds, which is also the 0-based index of the current one.
    // After completing 3 of 3 it is 3 and is limited to 2, the last round; a failure in the second
    // round gives 1.
    m_outcome.round = qMin(m_roundsDone, qMax(m_roundCount - 1, 0));
    m_outcome.roundCount = m_roundCount;
    m_outcome.statusText = ui.labelStatus->text();
}

void RunDlg::EndRound()
{
    StopStepTimer();
    // An endless run could count up to the limit of int; the counter stays there instead of
    // overflowing.
    if (m_roundsDone < INT_MAX)
        ++m_roundsDone;
    if (m_roundsDone == m_roundCount) {
        SetStatus(tr("操作全部完成"));
        FinishRun();
        RecordOutcome(FlowRunOutcome::Completed);
        return;
    }
    SetStatus(tr("已完成%1/%2轮操作，正在等待下一轮启动...").arg(m_roundsDone).arg(m_roundCount));
    if (m_roundDelay < 1) {
        // No pause: the loop in Pump picks up the next round itself.
        m_work = WorkRound;
    } else {
        m_work = WorkNone;
        // Multiplied in 64 bits and capped, because the timer takes an int: 3000000 s at 1000 ms
        // would be 3000000000, above INT_MAX (2147483647).
        m_roundTimer.start(int(qMin<qint64>(qint64(m_roundDelay) * m_secondMs, INT_MAX)));
    }
}

void RunDlg::roundDelayTimeout()
{
    if (!m_running || m_work != WorkNone)
        return;
    m_work = WorkRound;
    Pump();
}

void RunDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QDialog::timerEvent(event);
        return;
    }
    // A beat counts only while a step is waiting in state 4. Beats that arrive during a hook or
    // between steps are ignored, so they do not shorten a delay already being counted.
    if (m_running && m_work == WorkNone && m_stepState == 4) {
        m_work = WorkTick;
        Pump();
    }
}

bool RunDlg::GetRunStatus(QString& ticketName, int& step, int& stepCount, int& round, int& roundCount,
                          QString& stepDesc) const
{
    // The caller's variables stay untouched when no run is going on.
    if (!m_running)
        return false;
    ticketName = m_ticket.name;
    step = m_stepIndex;
    stepCount = m_ticket.steps.size();
    round = m_roundsDone;
    roundCount = m_roundCount;
    // Between rounds m_stepIndex equals the step count, where no step exists to describe.
    stepDesc = (m_stepIndex >= 0 && m_stepIndex < m_ticket.steps.size()) ? m_ticket.steps.at(m_stepIndex).desc
                                                                         : QString();
    return true;
}
