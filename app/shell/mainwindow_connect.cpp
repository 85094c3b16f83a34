/*
 * Opens and closes the link to the target and keeps the window's look in step with it. Work on the
 * target is coordinated through AccessArbiter: a disconnect puts the gate into its stopping state,
 * stops the timers and other periodic work, waits for the gate to go idle and only then closes the
 * link. A connect first runs that same disconnect, then takes a lease, opens the link, prepares
 * RTT if a window or the console needs it, and starts the engine's timers. SetConnState is the
 * place where the connected flag, the actions, the status text and the published context change
 * together.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "accessarbiter.h"
#include "formparticipation.h"
#include "frmcmd.h"
#include "frmrecorder.h"
#include "frmrtt.h"
#include "frmsvd.h"
#include "frmtrigger.h"
#include "frmvarplot.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "linktype.h"
#include "prompter.h"
#include "recorderbufferinfo.h"
#include "recorderlink.h"
#include "recorderparam.h"
#include "resourcecontext.h"
#include "traymessagedlg.h"
#include "varhandle.h"

#include <QDebug>
#include <QLabel>
#include <QMutexLocker>
#include <QThread>

namespace {

constexpr int kConnectPriority = 4;
constexpr quint32 kConnectMask = 0x1f;
constexpr int kConnectWaitMs = 3000;
constexpr int kDrainWaitMs = 3000;
// Shorter than the ordinary drain wait, because DropFailedLink has already interrupted the
// transfer that would hold the gate.
constexpr int kFailDrainWaitMs = 250;
// Covers bits 0 to 3, while kConnectMask also has bit 4 (0x1f is 0xf plus 0x10), so a disconnect
// does not release reservations on that last bit.
constexpr quint32 kDrainReleaseMask = 0xf;
constexpr int kResetSettleMs = 200;

bool HasRttLibrary(int library)
{
    return library == DEBUG_LIB_RTT || library == DEBUG_LIB_ORVANE;
}

} // namespace

// Returns the state actually reached. The connect action is disabled throughout and must be
// enabled again on every way out.
bool MainWindow::DoConnect()
{
    qDebug() << "MainWindow::DoConnect";
    ui->actionconnect->setEnabled(false);

    VarHandle *engine = VarHandle::instance();
    LinkManager *links = LinkManager::instance();
    // After a stalled timer thread the links are closed before the ordinary disconnect, and the
    // mark is cleared so that the next connect does not repeat this.
    if (engine->IsStalled()) {
        qInfo() << "Force full link reset due to previous TimerThread stall";
        links->CloseAll();
        engine->ClearStalled();
    }
    // Runs even when nothing is connected, to start from a closed link. It waits for the gate to
    // go idle, so it has to come before the lease is taken.
    if (!DoDisConnect()) {
        ui->actionconnect->setEnabled(true);
        return false;
    }

    AccessLease lease;
    const int entered = AccessArbiter::instance().Enter(kConnectPriority, kConnectMask, QString(),
                                                        kConnectWaitMs, &lease);
    if (entered != AccessArbiter::ENTER_GRANTED) {
        qWarning().noquote() << "MainWindow::DoConnect"
                             << tr("设备资源不可用，无法启动连接: %1").arg(AccessArbiter::ResultText(entered));
        ui->actionconnect->setEnabled(true);
        return false;
    }

    // Old values and curves go before the link opens, so they cannot mix with samples of the new
    // connection.
    ClearDataWindows();
    engine->ClearRttBuffers();

    if (m_frmRTT)
        m_frmRTT->SetActive(IsFormPageChecked(m_frmTab, m_frmRTT));
    if (m_frmCmd)
        m_frmCmd->SetActive(IsFormPageChecked(m_frmTab, m_frmCmd));
    // RTT is started only over J-Link, and only when one of its windows takes part or console
    // capture was asked for. The windows' active state is set just before this.
    const bool rttNeeded = g_globalParams.linkType == LINK_JLINK
                           && ((m_frmRTT && IsParticipating(m_frmRTT))
                               || (m_frmCmd && IsParticipating(m_frmCmd)) || m_consoleCapture);

    bool connected = false;
    if (OpenLink()) {
        if (rttNeeded) {
            engine->ClearDynRttState();
            links->RTTStart();
            engine->ClearRttBuffers();
            if (m_frmRTT)
                m_frmRTT->RefreshDataSymbols();
            links->FlushRttChannel1();
            // The second clearing drops what came in while the channels were being detected and
            // channel 1 was flushed, so the plot begins with fresh data.
            engine->ClearRttBuffers();
            if (m_frmRTT)
                m_frmRTT->StartRttPlot();
        }
        // The variables are renewed before the timers start, so the first cycle already works with
        // the new set.
        engine->RenewVars();
        engine->StartTimers();
        connected = true;
    }
    SetConnState(connected);
    ui->actionconnect->setEnabled(true);
    lease.Release();
    return IsConnected();
}

// Empties each kind of window that shows target data. Triggers and recorders are cleared before
// their plots start again; parameter windows keep their contents.
void MainWindow::ClearDataWindows()
{
    for (FrmVarView *view : qAsConst(m_viewForms))
        view->ClearValues();
    for (FrmVarPlot *plot : qAsConst(m_plotForms))
        plot->RestartPlot();
    for (FrmTrigger *trigger : qAsConst(m_triggerForms)) {
        trigger->ClearGraphData();
        trigger->StartPlot();
    }
    for (FrmRecorder *recorder : qAsConst(m_recorderForms)) {
        recorder->ClearGraphData();
        recorder->ResetRunning();
        recorder->StartPlot();
    }
    if (m_frmCmd)
        m_frmCmd->ClearOutput();
    if (m_frmRTT)
        m_frmRTT->ClearData();
}

// Opens the link and detects the debug library, but leaves the connected state alone. A caller
// that needs the link only briefly has to close it itself.
bool MainWindow::OpenLink()
{
    LinkManager *links = LinkManager::instance();
    if (links->Open()) {
        qInfo().noquote() << tr("链路连接成功，自动识别下位机调试库.");
        // Detection reads from the target and so needs the open link. The type is stored before
        // SetConnState runs, because the status text and the RTT hint are built from it.
        m_debugLibType.store(links->FindViewerBlock(), std::memory_order_release);
        VarHandle::instance()->ClearRttBuffers();
        return true;
    }
    const QString text = tr("链路打开失败，请检查连接");
    qInfo().noquote() << text;
    TrayMessageDlg::showTip(tr("提示"), text, TrayMessageDlg::TipInformation, true);
    return false;
}

// On a timeout it returns false with the link open, the gate still stopping and the window still
// shown as connected; a later call can finish the job. The link is closed only once the gate is
// idle, as a transfer in flight would otherwise lose it midway.
bool MainWindow::DoDisConnect()
{
    AccessArbiter &gate = AccessArbiter::instance();
    gate.SetStopping();
    StopTargetWork();
    if (!gate.WaitIdle(kDrainWaitMs)) {
        qWarning().noquote() << "MainWindow::DoDisConnect" << tr("设备操作在3秒内未完成排空，连接保持停止中");
        return false;
    }
    LinkManager::instance()->CloseAll();
    SetConnState(false);
    gate.ReleaseReservations(kDrainReleaseMask);
    gate.ClearStopping();
    return true;
}

// The empty title suppresses the tip, so the link is dropped without a message.
void MainWindow::FailDisConnect()
{
    DropFailedLink(QString(), QString());
}

// For a link that has already failed, so the order differs from DoDisConnect: the window shows the
// loss first and the draining follows.
void MainWindow::DropFailedLink(const QString &tipTitle, const QString &tipText)
{
    AccessArbiter &gate = AccessArbiter::instance();
    gate.SetStopping();
    // The drop shows at once, before the work in flight is stopped: the status, the link's
    // description and the connection tools say disconnected while a read may still end.
    LinkManager *links = LinkManager::instance();
    if (CLinkAdaptor *link = links->Current()) {
        link->MarkClosed();
        // A transfer still waiting for the failed target gives up now: the timer thread
        // stops and the gate drains at once instead of holding the window meanwhile.
        link->Interrupt();
    }
    SetConnState(false);
    if (!tipTitle.isEmpty())
        TrayMessageDlg::showTip(tipTitle, tipText, TrayMessageDlg::TipWarning, true);
    StopTargetWork();
    // If the gate is not idle in time, the link stays open and the gate stopping. The next
    // DoDisConnect, which DoConnect also runs first, completes the closing.
    if (gate.WaitIdle(kFailDrainWaitMs)) {
        links->CloseAll();
        gate.ReleaseReservations(kDrainReleaseMask);
        gate.ClearStopping();
    }
}

// Stops what starts target access by itself. It does not wait for accesses in flight; the callers
// do that through WaitIdle.
void MainWindow::StopTargetWork()
{
    StopTicket();
    VarHandle::instance()->StopTimers();
    if (m_frmSvd)
        m_frmSvd->StopAuto();
}

// Returns whether the target was reset. After a successful reset over J-Link with an RTT-capable
// library, RTT has to be set up again, as the restarted program builds its control block anew.
bool MainWindow::ResetTarget()
{
    if (!IsConnected()) {
        TrayMessageDlg::showTip(tr("提示"), tr("请打开连接后，再执行复位操作!"), TrayMessageDlg::TipInformation,
                                true);
        return false;
    }
    if (Prompter().Question(this, tr("提示"), tr("MCU将执行复位并重新运行，是否继续?"),
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return false;

    // What is known of the reset is said: done (the probe saw the target restart), or not,
    // with the probe's reason (a request the target acknowledged without restarting).
    LinkManager *links = LinkManager::instance();
    QString why;
    const bool reset = links->ResetTarget(&why);
    const QString outcome = reset ? tr("MCU已复位并重新运行")
                                  : why.isEmpty() ? tr("MCU复位失败") : tr("MCU复位未完成: %1").arg(why);
    if (reset)
        qInfo().noquote() << outcome;
    else
        qWarning().noquote() << outcome;
    TrayMessageDlg::showTip(tr("提示"), outcome, reset ? TrayMessageDlg::TipSuccess : TrayMessageDlg::TipWarning, true);
    if (!reset || g_globalParams.linkType != LINK_JLINK || !HasRttLibrary(GetDebugLibType()))
        return reset;

    // Gives the restarted program time to run its start-up before RTT is looked for; the calling
    // thread is blocked meanwhile.
    QThread::msleep(kResetSettleMs);
    VarHandle *engine = VarHandle::instance();
    engine->StopTimers();
    {
        QMutexLocker locker(&engine->Mutex());
        links->RTTStart();
        engine->ClearDynRttState();
        engine->ClearRttBuffers();
    }
    // The RTT data window transfers on the link while it detects its channels and takes the
    // engine's mutex itself; it must not run under that mutex.
    if (m_frmRTT)
        m_frmRTT->RefreshDataSymbols();
    links->FlushRttChannel1();
    engine->ClearRttBuffers();
    engine->ReloadVars();
    // The link may have been dropped during the steps above, and then the timers must stay
    // stopped.
    if (IsConnected())
        engine->StartTimers();
    return true;
}

void MainWindow::ApplyConnLook(bool connected)
{
    ui->actionconnect->setIcon(QIcon(connected ? QStringLiteral(":/images/stop.png")
                                               : QStringLiteral(":/images/start.png")));
    ui->actionconnect->setText(connected ? tr("关闭连接") : tr("启动连接"));
    // The settings that a running connection depends on can be changed only while disconnected.
    for (QAction *action : {ui->actionset, ui->actionlibset, ui->actionconnset, ui->actionBuffer})
        action->setEnabled(!connected);
    if (m_frmRTT) {
        m_frmRTT->SetRefreshEnabled(!connected);
        // RttUnfedReason reads the detected library, so OpenLink must have stored it before this
        // look is applied.
        m_frmRTT->SetUnfedReason(connected ? RttUnfedReason() : QString());
    }
}

// An empty result means nothing stands in the way of RTT data. The link type is tested first,
// because on another link the library does not matter.
QString MainWindow::RttUnfedReason() const
{
    // Only the probe link starts RTT (DoConnect), and only on a target with a control block.
    if (g_globalParams.linkType != LINK_JLINK)
        return tr("RTT数据只经J-Link连接传来；当前连接：%1").arg(LinkManager::instance()->Description().trimmed());
    if (!HasRttLibrary(GetDebugLibType()))
        return tr("未检测到下位机的RTT对象，无法识别通道数据!");
    return QString();
}

void MainWindow::SetConnState(bool connected)
{
    ApplyConnLook(connected);
    // Compared before the flag is stored. The look and the status text are refreshed on every
    // call, but the context is published only on a real change.
    const bool changed = IsConnected() != connected;
    m_isConnected.store(connected, std::memory_order_release);
    UpdateStatusLabel(connected);
    if (changed) {
        if (!connected)
            ShowStaleValues(false);
        // Each connection of an embedded window gets an id of its own, empty while disconnected,
        // and it has to be set before the context is published.
        if (m_embedded)
            m_deviceContextId = connected ? newContextId() : QString();
        PublishResourceContext(kDrainReleaseMask);
    }
}

QString MainWindow::StatusText() const
{
    return m_statusLabel ? m_statusLabel->text() : QString();
}

// Hands ShowStatus a function rather than a text, so connected is captured by value. A connected
// description D reads "D [RTT]"; a disconnected one is D alone.
void MainWindow::UpdateStatusLabel(bool connected)
{
    ShowStatus([this, connected] {
        const QString description = LinkManager::instance()->Description();
        if (!connected)
            return description;
        QString library;
        switch (GetDebugLibType()) {
        case DEBUG_LIB_RTT:
            library = m_frmRTT && m_frmRTT->IsDynamicRtt() ? tr("动态RTT") : tr("RTT");
            break;
        case DEBUG_LIB_ORVANE:
            library = tr("ORVANE");
            break;
        default:
            library = tr("无");
            break;
        }
        return QStringLiteral("%1 [%2]").arg(description, library);
    });
}

// The flag is never cleared here. Without a connection it is enough to set it, as DoConnect reads
// it; on a live one RTT is started at once.
void MainWindow::EnableConsoleCapture()
{
    if (m_consoleCapture)
        return;
    m_consoleCapture = true;
    if (!IsConnected())
        return;
    VarHandle *engine = VarHandle::instance();
    if (g_globalParams.linkType == LINK_JLINK && HasRttLibrary(GetDebugLibType())) {
        LinkManager *links = LinkManager::instance();
        engine->ClearRttBuffers();
        links->RTTStart();
        links->FlushRttChannel1();
        engine->ClearRttBuffers();
    }
    engine->ReloadVars();
}

// The command is dropped silently when the RTT terminal does not exist or is not active.
void MainWindow::SendConsoleCommand(const QByteArray &command)
{
    if (m_frmCmd && m_frmCmd->IsActive())
        m_frmCmd->ExecUdpCommand(command);
}

// Works with or without a connection. Starting from a disconnected state, it opens the link
// itself, and a successful start leaves the window connected.
bool MainWindow::StartRecorder(const RecorderParam &param)
{
    const bool wasConnected = IsConnected();
    if (!wasConnected) {
        VarHandle::instance()->ReloadVars();
        if (!OpenLink())
            return false;
    }
    QString error;
    if (!CRecorderLink::WriteSettings(param, error)) {
        qWarning().noquote() << "MainWindow::StartRecorder" << error;
        // A link opened only for this start does not stay open behind a disconnected look.
        if (!wasConnected)
            LinkManager::instance()->CloseAll();
        return false;
    }
    VarHandle::instance()->StartTimers();
    SetConnState(true);
    return true;
}

bool MainWindow::GetRecorderBuffers(RecorderBufferInfo &info)
{
    if (!IsConnected()) {
        if (!OpenLink())
            return false;
        LinkManager::instance()->CloseAll();
    }
    return CRecorderLink::ReadBuffers(info);
}
