#include "mainwindow.h"

#include "anaworker.h"
#include "globalparams.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "qcustomevent.h"
#include "traymessagedlg.h"
#include "varsamples.h"

#include <QDebug>
#include <QTimerEvent>

namespace {

constexpr int kCheckIntervalMs = 3000;
constexpr int kStallMs = 3000;

} // namespace

void MainWindow::StartUiTimer()
{
    StopUiTimer();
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
            FailDisConnect();
            TrayMessageDlg::showTip(tr("读值超时"),
                                    tr("JLink读操作超时无响应，已自动关闭连接。\n请确认JLink及目标板工作状态是否正常。"),
                                    TrayMessageDlg::TipWarning, true);
            return;
        }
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
        if (SampleBatch *batch = AnaWorker::CurrentBatch(event)) {
            DistributeValues(*batch);
            ClearSampleBatch(*batch);
        }
        if (m_anaWorker)
            m_anaWorker->ClearBusy();
        break;
    }
    case EVENT_FAIL_DISCONNECT:
        qDebug() << "recv event: EVENT_FAIL_DISCONNECT";
        FailDisConnect();
        TrayMessageDlg::showTip(tr("读值错误"),
                                tr("因连续读值失败，主动关闭连接。\n请确认JLink及目标板工作状态是否正常。"),
                                TrayMessageDlg::TipWarning, true);
        break;
    default:
        // The other events of the windows and the engine are handled once their parts of the
        // shell are in; an event's own payload goes with the event.
        QMainWindow::customEvent(event);
        break;
    }
}
