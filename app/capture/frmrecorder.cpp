/*
 * Takes a recording from the start button to the finished plot, in steps driven by calls from
 * outside. CollectPollVars puts the firmware's state variable and the channel variables in the
 * poll list; OnRecorderValues then reads the state from the analysed batches and moves the
 * recording on. The settings in m_param decide which channels take part, m_store gathers their
 * values between pulls, and m_running gates the batch handling. Button and labels are redrawn from
 * m_running, m_status and m_param, so a change of language can repeat them.
 */
#include "frmrecorder.h"

#include "imainwindowhost.h"
#include "linkmanager.h"
#include "prompter.h"
#include "qcustomevent.h"
#include "sharedicon.h"
#include "recorderlink.h"
#include "recordersetdlg.h"
#include "vardef.h"
#include "varhandle.h"
#include "varsamples.h"
#include "vartexts.h"

#include <traymessagedlg.h>

#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <cmath>

const QString FrmRecorder::STATE_VAR = QStringLiteral("_VYT_VIEWER.recState");
const QString FrmRecorder::RESET_VAR = QStringLiteral("_VYT_VIEWER.recReset");

FrmRecorder::FrmRecorder(QWidget *parent)
    : MyWidget(parent)
{
    m_formType = FORM_RECORDER;
    setObjectName(QStringLiteral("FrmRecorder"));
    resize(961, 521);

    recPlot = new RecPlotKit(this);
    recPlot->setObjectName(QStringLiteral("recPlot"));
    // The plot has to exist by now, because setupUi is handed it along with the form.
    ui.setupUi(this, recPlot);

    setWindowTitle(QStringLiteral("Form"));
    RetranslateUi();
    // Connects on_btnStart_clicked through the object name of the button, so it has to follow
    // setupUi, and renaming the slot or the button cuts the connection without a compile error.
    QMetaObject::connectSlotsByName(this);

    connect(recPlot, &RecPlotKit::settingsRequested, this, &FrmRecorder::EditSettings);
}

FrmRecorder::~FrmRecorder()
{
    // recPlot is a child widget, deleted later by the base class destructor, so it is still valid
    // here.
    recPlot->removeAllGraphs();
}

void FrmRecorder::RetranslateUi()
{
    ShowButton();
    ShowStatus(m_status);
    ShowConditions();
}

void FrmRecorder::ShowButton()
{
    ui.btnStart->setText(m_running ? tr("停止") : tr("启动"));
    ui.btnStart->setIcon(SharedIcon(m_running ? QStringLiteral(":/images/stop.png") : QStringLiteral(":/images/start.png")));
}

void FrmRecorder::ShowStatus(Status status)
{
    m_status = status;
    switch (status) {
    case ST_DESIGNER:
        ui.labelStatus->setText(tr("status"));
        break;
    case ST_IDLE:
        ui.labelStatus->setText(tr("空闲"));
        break;
    case ST_WAITING_START:
        ui.labelStatus->setText(tr("等待启动"));
        break;
    case ST_WAITING_TRIGGER:
        ui.labelStatus->setText(tr("等待触发"));
        break;
    case ST_PULLING:
        ui.labelStatus->setText(tr("拉取缓冲数据"));
        break;
    case ST_DONE:
        ui.labelStatus->setText(tr("采样完成"));
        break;
    }
}

void FrmRecorder::ShowConditions()
{
    // Before the first SetRecorderConditions the label reads null; settings that hold no condition
    // read null with two trailing blanks.
    if (!m_settingsShown) {
        ui.labelCond->setText(tr("触发条件: null"));
        return;
    }
    if (m_param.conds.isEmpty()) {
        ui.labelCond->setText(tr("触发条件: null  "));
        return;
    }
    QStringList parts;
    for (const TriggerCondition &cond : qAsConst(m_param.conds))
        parts << cond.LabelText();
    ui.labelCond->setText(tr("触发条件: ") + parts.join(QLatin1Char(',')));
}

QString FrmRecorder::StatusText() const
{
    return ui.labelStatus->text();
}

QString FrmRecorder::ConditionText() const
{
    return ui.labelCond->text();
}

// Writes no reset to the target and leaves the status text as it is. With the flag down,
// OnRecorderValues ignores the batches that still come in.
void FrmRecorder::ResetRunning()
{
    m_running = false;
    ShowButton();
}

void FrmRecorder::on_btnStart_clicked()
{
    IMainWindowHost *window = g_mainWindow;
    if (m_running) {
        m_running = false;
        ShowButton();
        ShowStatus(ST_WAITING_START);
        resetRecorder();
        return;
    }
    if (m_param.conds.isEmpty()) {
        Prompter().Information(window ? window->Widget() : this, tr("提示"),
                               tr("Recorder没有触发条件，请先在Recorder设置中设置触发条件!"));
        return;
    }
    recPlot->StartRecording();
    // Values of a recording stopped while it was being pulled must not open the next one.
    m_store.Reset();
    m_readySeen = false;
    if (window && window->IsConnected()) {
        // Empties the buffers of what an earlier recording left in them. The bytes are thrown
        // away, and the result of the pull does not matter here.
        for (const RecorderChannel &channel : qAsConst(m_param.channels)) {
            QByteArray stale;
            if (channel.IsArmable())
                CRecorderLink::PullChannel(channel.channel, stale);
        }
    }
    // Has to come before StartRecorder, so that no cyclic read gets at the values of the new
    // recording first.
    VarHandle *engine = VarHandle::instance();
    for (const RecorderChannel &channel : qAsConst(m_param.channels)) {
        if (!channel.IsArmable())
            continue;
        if (VarDef *var = engine->FindViewVar(RttChannelName(channel.channel)))
            var->SetOnDemand(true);
    }
    // Without a main window this counts as a failed start: m_running stays false, the button and
    // the status keep their look, and the tip reports the failure.
    const bool ok = window && window->StartRecorder(m_param);
    if (ok) {
        m_running = true;
        ShowStatus(ST_WAITING_TRIGGER);
        ShowButton();
    }
    TrayMessageDlg::showTip(tr("提示"), tr("启动Recorder %1").arg(ok ? tr("成功") : tr("失败")),
                            TrayMessageDlg::TipSuccess, true);
}

void FrmRecorder::CollectPollVars(QList<VarDef *> &vars, QList<VarDef *> &pollList)
{
    // Without the state variable nothing would tell when to pull, so the channel variables are
    // then left out as well.
    VarDef *state = VarHandle::PickVar(vars, STATE_VAR);
    if (!state)
        return;
    state->SetOnDemand(false);
    // A show type that is already set is kept and just gets the new interval; otherwise type and
    // interval are set together.
    if (state->IsShowTypeSet())
        state->SetInterval(50);
    else
        state->SetShowType(QStringLiteral("Signed"), QStringLiteral("50"));
    if (!pollList.contains(state))
        pollList.append(state);

    for (const RecorderChannel &channel : qAsConst(m_param.channels)) {
        if (!channel.IsArmable())
            continue;
        VarDef *var = VarHandle::PickVar(vars, RttChannelName(channel.channel));
        if (!var)
            continue;
        // The channel's buffer is read only by pulling: a cyclic read would take the values.
        var->SetOnDemand(true);
        if (var->IsShowTypeSet())
            var->SetInterval(100);
        else
            var->SetShowType(QStringLiteral("Array-Signed32"), QStringLiteral("50"));
        if (!pollList.contains(var))
            pollList.append(var);
    }
}

void FrmRecorder::OnRecorderValues(const SampleBatch &batch)
{
    if (!m_running)
        return;
    const VarSamples *entry = batch.value(STATE_VAR);
    if (!entry || entry->values.isEmpty())
        return;
    // The last value of the batch decides: 1, 2, 3 is handled as 3 and leads to a single pull. NaN
    // and infinity are turned away below because converting them to int is undefined.
    const double last = entry->values.last().ToDouble();
    if (!std::isfinite(last))
        return;
    const int state = int(std::trunc(last));
    if (state == REC_BUFFERS_READY) {
        m_readySeen = true;
        ShowStatus(ST_PULLING);
        pullRecorderBuffers();
    } else if (state == REC_COMPLETE) {
        // The firmware completes a recording only after it was pulled, on buffers-ready. A
        // complete seen before that is the state the recording before this start ended with,
        // read before the start and handed over after it: this recording goes on.
        if (!m_readySeen)
            return;
        qInfo().noquote() << tr("读取Recorder数据完成，复位Recorder状态");
        // The order matters. resetRecorder clears m_running, so later batches are ignored; the
        // plot reads m_store and must come before its Reset; finishRecorderSampling redraws the
        // button, which resetRecorder leaves to its callers.
        resetRecorder();
        plotRecorderData();
        m_store.Reset();
        finishRecorderSampling();
    }
}

void FrmRecorder::pullRecorderBuffers()
{
    VarHandle *engine = VarHandle::instance();
    for (const RecorderChannel &channel : qAsConst(m_param.channels)) {
        if (!channel.IsConfigured())
            continue;
        VarDef *var = engine->FindVar(RttChannelName(channel.channel));
        QByteArray bytes;
        // The pull stands after the checks on the variable, so a channel without a usable variable
        // is not pulled at all. A channel that fails or brings nothing is skipped for this batch
        // and the others go on.
        if (!var || var->length < 1 || !CRecorderLink::PullChannel(channel.channel, bytes) || bytes.isEmpty())
            continue;
        const QList<double> values = CRecorderLink::DecodeChannel(channel, bytes);
        m_store.Append(channel.channel, values);
        qInfo().noquote().nospace() << tr("%1收到%2数值").arg(channel.name).arg(values.size()) << " "
                                    << values;
    }
}

void FrmRecorder::resetRecorder()
{
    // If the target has no reset variable the write is left out, but the window still goes to idle
    // and stops running.
    if (VarDef *var = VarHandle::instance()->FindVar(RESET_VAR))
        LinkManager::instance()->WriteVar(var, QStringLiteral("1"));
    ShowStatus(ST_IDLE);
    m_running = false;
}

void FrmRecorder::plotRecorderData()
{
    int largest = 0;
    for (const RecorderChannel &channel : qAsConst(m_param.channels)) {
        if (!channel.IsConfigured() || !m_store.Contains(channel.channel))
            continue;
        largest = std::max(largest, recPlot->plotRecorderChannel(channel.name, m_store.Values(channel.channel)));
    }
    // Places the line so that postNum positions follow it: with 1000 as the largest result and a
    // postNum of 400, x is 599, and counted from 0 the positions 600 to 999 lie behind it. Working
    // in double lets x go below zero when the recording is shorter than that.
    const double x = double(largest) - double(m_param.postNum) - 1.0;
    recPlot->ShowVerticalLine(x);
    recPlot->ShowTextLabel(x, tr("触发点"));
}

void FrmRecorder::finishRecorderSampling()
{
    ShowStatus(ST_DONE);
    TrayMessageDlg::showTip(QStringLiteral("Recorder"), tr("[%1]采样完成").arg(windowTitle()),
                            TrayMessageDlg::TipInformation, true);
    ShowButton();
    ShowStatus(ST_WAITING_START);
}

void FrmRecorder::RequestRegroup() const
{
    PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
}

void FrmRecorder::SetRecorderConditions(const RecorderParam &param)
{
    // The old channel numbers must be gathered before m_param is overwritten.
    QList<int> before;
    QList<int> after;
    for (const RecorderChannel &channel : qAsConst(m_param.channels))
        before << channel.channel;
    for (const RecorderChannel &channel : param.channels)
        after << channel.channel;
    m_param = param;
    recPlot->RebuildGraphs(m_param);
    m_settingsShown = true;
    ShowConditions();
    ShowStatus(ST_IDLE);
    // Compares numbers and order: going from channels 0, 1 to 1, 0 asks for a regroup, while new
    // conditions on the same channels do not.
    if (before != after)
        RequestRegroup();
}

void FrmRecorder::EditSettings()
{
    IMainWindowHost *window = g_mainWindow;
    // The dialog works on a copy, so a cancelled dialog leaves m_param and the curves untouched.
    RecorderParam copy = m_param;
    RecorderBufferInfo buffers;
    if (window)
        window->GetRecorderBuffers(buffers);
    RecordersetDlg dialog(window ? window->Widget() : this);
    dialog.fillRecorderSettings(copy, buffers);
    if (Prompter().Exec(&dialog) != QDialog::Accepted)
        return;
    dialog.collectRecorderSettings(copy);
    SetRecorderConditions(copy);
}
