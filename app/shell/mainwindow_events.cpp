#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "anaworker.h"
#include "consoleline.h"
#include "formparticipation.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmlog.h"
#include "frmrtt.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "qcustomevent.h"
#include "runlocalcommand.h"
#include "traymessagedlg.h"
#include "vardef.h"
#include "varhandle.h"
#include "varsamples.h"

#include <QDebug>
#include <QStringList>
#include <QTimerEvent>

#include <memory>

namespace {

constexpr int kCheckIntervalMs = 3000;
constexpr int kStallMs = 3000;

// The payload of an owned-payload event, now the caller's; null when there is none.
template <class T>
std::unique_ptr<T> TakeOwned(QEvent *event)
{
    auto *custom = dynamic_cast<QCustomEvent *>(event);
    if (!custom || !custom->OwnsPayload())
        return nullptr;
    return std::unique_ptr<T>(custom->TakePayload<T>());
}

VarDef *BorrowedVar(QEvent *event)
{
    auto *custom = dynamic_cast<QCustomEvent *>(event);
    return custom ? static_cast<VarDef *>(custom->data()) : nullptr;
}

// One "name = value" line of a read-once request.
QString ReadOnceLine(const QString &name)
{
    VarHandle *engine = VarHandle::instance();
    QString value;
    if (VarDef *watched = engine->FindViewVar(name)) {
        value = WatchedValueText(watched);
    } else if (VarDef *var = engine->FindVar(name)) {
        // Shown as its C type; the record's own display settings stay as they are, for they
        // also say how a later write reads its text.
        QByteArray raw;
        if (LinkManager::instance()->ReadVarRaw(var, raw)) {
            value = var->FormatRawAs(raw, var->originShowType);
        } else {
            value = MainWindow::tr("<直接读取失败>");
        }
    } else {
        value = MainWindow::tr("<变量不存在>");
    }
    return name + QStringLiteral(" = ") + value;
}

QString FailedReadsTip()
{
    return MainWindow::tr("因连续读值失败，主动关闭连接。\n请确认JLink及目标板工作状态是否正常。");
}

} // namespace

void MainWindow::StartUiTimer()
{
    StopUiTimer();
    // The watchdog judges the link by what happens from now on (the connect's own searches
    // may have failed on the way).
    if (CLinkAdaptor *link = LinkManager::instance()->Current())
        link->ClearFailures();
    m_uiTimerId = startTimer(g_globalParams.uiInterval, Qt::CoarseTimer);
}

void MainWindow::StopUiTimer()
{
    if (m_uiTimerId != 0) {
        killTimer(m_uiTimerId);
        m_uiTimerId = 0;
    }
}

void MainWindow::StartCheckTimer()
{
    StopCheckTimer();
    m_checkTimerId = startTimer(kCheckIntervalMs, Qt::CoarseTimer);
}

void MainWindow::StopCheckTimer()
{
    if (m_checkTimerId != 0) {
        killTimer(m_checkTimerId);
        m_checkTimerId = 0;
    }
}

void MainWindow::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id != 0 && id == m_uiTimerId) {
        if (!IsConnected())
            return;
        CLinkAdaptor *link = LinkManager::instance()->Current();
        if (link && link->IsBusyLongerThan(kStallMs)) {
            qDebug() << "Read stalled detected, trigger FailDisConnect";
            DropFailedLink(tr("读值超时"),
                           tr("JLink读操作超时无响应，已自动关闭连接。\n请确认JLink及目标板工作状态是否正常。"));
            return;
        }
        // A target that answers nothing usable (garbage, a stall, replies out of sequence, a
        // connection gone) is dropped once the link's failure budget is spent.
        if (link && link->IsFailingLongerThan(CLinkAdaptor::FAIL_BUDGET_MS)) {
            qDebug() << "Link failing, trigger FailDisConnect";
            DropFailedLink(tr("读值错误"), FailedReadsTip());
            return;
        }
        ShowStaleValues(true);
        emit sigAnaData();
    } else if (id != 0 && id == m_checkTimerId) {
        emit sigCheckAxf();
    } else {
        QMainWindow::timerEvent(event);
    }
}

void MainWindow::customEvent(QEvent *event)
{
    switch (int(event->type())) {
    case EVENT_ANA_DONE: {
        // A batch of an earlier variable set comes back emptied, before any record is touched.
        // The analysis frees a batch's entries when it fills the batch again.
        if (SampleBatch *batch = AnaWorker::CurrentBatch(event))
            DistributeValues(*batch);
        if (m_anaWorker)
            m_anaWorker->ClearBusy();
        break;
    }
    case EVENT_OPEN_PROJECT:
        if (const std::unique_ptr<QString> path = TakeOwned<QString>(event))
            OpenProj(*path);
        break;
    case EVENT_RTT_SHOW:
        OnRttShown();
        break;
    case EVENT_RTT_CLOSED:
        LinkManager::instance()->RTTStop();
        VarHandle::instance()->ClearRttBuffers();
        break;
    case EVENT_VAR_FILE_CHANGED:
        OnModelFileChanged();
        break;
    case EVENT_FAIL_DISCONNECT: {
        qDebug() << "recv event: EVENT_FAIL_DISCONNECT";
        // A drop by the watchdog may have come first, and the link may have been opened again
        // since: only the session whose reads failed is dropped.
        const std::unique_ptr<quint64> session = TakeOwned<quint64>(event);
        const CLinkAdaptor *link = LinkManager::instance()->Current();
        if (IsConnected() && session && link && link->Session() == *session)
            DropFailedLink(tr("读值错误"), FailedReadsTip());
        break;
    }
    case EVENT_UNIT_SYNC:
    case EVENT_FORMULA_SYNC:
    case EVENT_SHOWTYPE_SYNC:
        SyncViewSetting(int(event->type()), BorrowedVar(event));
        break;
    case EVENT_ADD_TO_CUSTOM:
        if (m_frmVarSet)
            m_frmVarSet->PasteCopiedVars();
        break;
    case EVENT_READ_NOW:
        ReadNow(TakeOwned<QStringList>(event).get());
        break;
    case EVENT_DYNRTT_WARN: {
        const std::unique_ptr<QString> text = TakeOwned<QString>(event);
        ShowDynRttWarning(text ? *text : QString());
        break;
    }
    default:
        QMainWindow::customEvent(event);
        break;
    }
}

void MainWindow::OnRttShown()
{
    if (!IsConnected())
        return;
    if (m_frmRTT)
        m_frmRTT->SetActive(IsFormPageChecked(m_frmTab, m_frmRTT));
    if (m_frmCmd)
        m_frmCmd->SetActive(IsFormPageChecked(m_frmTab, m_frmCmd));
    ui->actionopen->setEnabled(false);
    VarHandle *engine = VarHandle::instance();
    LinkManager *links = LinkManager::instance();
    engine->ClearDynRttState();
    engine->ClearRttBuffers();
    links->RTTStart();
    engine->ClearRttBuffers();
    if (m_frmRTT)
        m_frmRTT->on_btnRefresh_clicked();
    links->FlushRttChannel1();
    engine->ClearRttBuffers();
    ui->actionopen->setEnabled(true);
}

void MainWindow::SyncViewSetting(int type, VarDef *var)
{
    if (!var)
        return;
    for (FrmVarView *view : qAsConst(m_viewForms)) {
        if (type == EVENT_UNIT_SYNC)
            view->UpdateUnit(var);
        else if (type == EVENT_FORMULA_SYNC)
            view->UpdateFormula(var);
        else
            view->UpdateShowType(var);
    }
}

void MainWindow::ReadNow(const QStringList *names)
{
    if (!m_frmCmd)
        return;
    if (!LinkManager::instance()->IsOpen() || !IsConnected()) {
        m_frmCmd->AppendConsoleLine(tr("命令执行失败，请先启动连接"), CONSOLE_ERROR);
        RaiseWindow(FORM_RTT_TERMINAL, QString());
        return;
    }
    QStringList lines;
    if (names) {
        for (const QString &name : *names)
            lines << ReadOnceLine(name);
    }
    if (!lines.isEmpty())
        m_frmCmd->AppendConsoleLine(lines.join(QLatin1Char('\n')), CONSOLE_ANSWER);
    RaiseWindow(FORM_RTT_TERMINAL, QString());
}

void MainWindow::ShowDynRttWarning(const QString &text)
{
    // The engine sends "channel|lost frames|checksum errors".
    const QStringList fields = text.split(QLatin1Char('|'));
    const QString lost = fields.value(1);
    const QString checksum = fields.value(2);
    const QString message = tr("动态RTT通信异常告警：序号跳号丢帧累计 %1 帧，校验失败帧累计 %2 帧。").arg(lost, checksum)
                            + tr(" 请检查链路稳定性或降低采样率。");
    TrayMessageDlg::showTip(tr("动态RTT异常"), message, TrayMessageDlg::TipWarning, true);
    if (m_frmLog)
        m_frmLog->AppendLog(QtWarningMsg, message);
}
