#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "accessarbiter.h"
#include "frmcmd.h"
#include "frmsvd.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "resourcecontext.h"
#include "traymessagedlg.h"
#include "varhandle.h"

#include <QDebug>
#include <QLabel>

namespace {

constexpr int kConnectPriority = 4;
constexpr quint32 kConnectMask = 0x1f;
constexpr int kConnectWaitMs = 3000;
constexpr int kDrainWaitMs = 3000;
constexpr int kFailDrainWaitMs = 250;
constexpr quint32 kDrainReleaseMask = 0xf;

} // namespace

bool MainWindow::DoConnect()
{
    qDebug() << "MainWindow::DoConnect";
    ui->actionconnect->setEnabled(false);

    VarHandle *engine = VarHandle::instance();
    LinkManager *links = LinkManager::instance();
    if (engine->IsStalled()) {
        qInfo() << "Force full link reset due to previous TimerThread stall";
        links->CloseAll();
        engine->ClearStalled();
    }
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

    for (FrmVarView *view : qAsConst(m_viewForms))
        view->ClearValues();
    // The curve, trigger and recorder windows restart their plots here, and the RTT data window
    // clears its values, once the window management is in.
    if (m_frmCmd)
        m_frmCmd->ClearOutput();
    engine->ClearRttBuffers();

    const bool consoleShown = m_frmCmd && m_frmCmd->IsActive() && m_frmCmd->IsDockVisible();
    const bool rttNeeded = g_globalParams.linkType == LINK_JLINK && (consoleShown || m_consoleCapture);

    bool connected = false;
    if (OpenLink()) {
        if (rttNeeded) {
            engine->ClearDynRttState();
            links->RTTStart();
            engine->ClearRttBuffers();
            links->FlushRttChannel1();
            engine->ClearRttBuffers();
        }
        engine->ReloadVars();
        engine->StartTimers();
        connected = true;
    }
    SetConnState(connected);
    ui->actionconnect->setEnabled(true);
    lease.Release();
    return IsConnected();
}

bool MainWindow::OpenLink()
{
    LinkManager *links = LinkManager::instance();
    if (links->Open()) {
        qInfo().noquote() << QStringLiteral("链路连接成功，自动识别下位机调试库.");
        m_debugLibType.store(links->FindViewerBlock(), std::memory_order_release);
        VarHandle::instance()->ClearRttBuffers();
        return true;
    }
    const QString text = tr("链路打开失败，请检查连接");
    qInfo().noquote() << text;
    TrayMessageDlg::showTip(tr("提示"), text, TrayMessageDlg::TipInformation, true);
    return false;
}

bool MainWindow::DoDisConnect()
{
    AccessArbiter &gate = AccessArbiter::instance();
    gate.SetStopping();
    // The ticket runner's run is stopped here once the sequence integration is in.
    VarHandle::instance()->StopTimers();
    if (m_frmSvd)
        m_frmSvd->StopAuto();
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

void MainWindow::FailDisConnect()
{
    AccessArbiter &gate = AccessArbiter::instance();
    gate.SetStopping();
    VarHandle::instance()->StopTimers();
    if (m_frmSvd)
        m_frmSvd->StopAuto();
    SetConnState(false);
    if (gate.WaitIdle(kFailDrainWaitMs)) {
        gate.ReleaseReservations(kDrainReleaseMask);
        gate.ClearStopping();
    }
}

void MainWindow::ApplyConnLook(bool connected)
{
    ui->actionconnect->setIcon(QIcon(connected ? QStringLiteral(":/images/stop.png")
                                               : QStringLiteral(":/images/start.png")));
    ui->actionconnect->setText(connected ? tr("关闭连接") : tr("启动连接"));
    for (QAction *action : {ui->actionset, ui->actionlibset, ui->actionconnset, ui->actionBuffer})
        action->setEnabled(!connected);
    // The RTT data window's refresh button follows the same state once that window is in.
}

void MainWindow::SetConnState(bool connected)
{
    ApplyConnLook(connected);
    const bool changed = IsConnected() != connected;
    m_isConnected.store(connected, std::memory_order_release);
    UpdateStatusLabel(connected);
    if (changed) {
        if (m_embedded)
            m_deviceContextId = connected ? newContextId() : QString();
        PublishResourceContext(kDrainReleaseMask);
    }
}

QString MainWindow::StatusText() const
{
    return m_statusLabel ? m_statusLabel->text() : QString();
}

void MainWindow::UpdateStatusLabel(bool connected)
{
    const QString description = LinkManager::instance()->Description();
    if (!connected) {
        m_statusLabel->setText(description);
        return;
    }
    QString library;
    switch (GetDebugLibType()) {
    case DEBUG_LIB_RTT:
        // A target on dynamic RTT shows tr("动态RTT") here once the RTT data window is in.
        library = tr("RTT");
        break;
    case DEBUG_LIB_ORVANE:
        library = tr("ORVANE");
        break;
    default:
        library = tr("无");
        break;
    }
    m_statusLabel->setText(QStringLiteral("%1 [%2]").arg(description, library));
}

void MainWindow::EnableConsoleCapture()
{
    if (m_consoleCapture)
        return;
    m_consoleCapture = true;
    if (!IsConnected())
        return;
    VarHandle *engine = VarHandle::instance();
    const int library = GetDebugLibType();
    if (g_globalParams.linkType == LINK_JLINK && (library == DEBUG_LIB_RTT || library == DEBUG_LIB_ORVANE)) {
        LinkManager *links = LinkManager::instance();
        engine->ClearRttBuffers();
        links->RTTStart();
        links->FlushRttChannel1();
        engine->ClearRttBuffers();
    }
    engine->ReloadVars();
}

void MainWindow::SendConsoleCommand(const QByteArray &command)
{
    if (m_frmCmd && m_frmCmd->IsActive())
        m_frmCmd->ExecUdpCommand(command);
}
