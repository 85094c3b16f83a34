#include "mainwindow.h"

#include "ctermsignals.h"
#include "frmvarmap.h"
#include "functool.h"
#include "prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDebug>
#include <QThread>

namespace {

constexpr int kSettleMs = 100;
constexpr int kAnalysisQuitMs = 1000;

} // namespace

void MainWindow::SystemCloseRequest()
{
    if (m_systemClose)
        return;
    m_systemClose = true;
    if (m_closing || m_loading > 0) {
        // The user's close is under way and may be asking something, or a load is, which
        // holds the target-access gate a close must drain: the question ends, and the close
        // goes on without its user (a project that cannot be saved is recovered) or follows
        // the load, which stops at its next step.
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
        return;
    }
    if (!close())
        m_systemClose = false;
}

bool MainWindow::EndRequested() const
{
    return m_systemClose || CTermSignals::Pending();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A close while one is being handled (its question or one of its waits runs an event loop)
    // is not a second close.
    if (m_closing) {
        event->ignore();
        return;
    }

    if (m_embedded && !m_hostShutdown) {
        event->ignore();
        if (!m_closeRequestPending) {
            m_closeRequestPending = true;
            emit embeddedCloseRequested();
        }
        return;
    }

    m_closing = true;
    if (!m_embedded && !m_systemClose
        && Prompter().Question(this, tr("提示"), tr("确认退出程序?"), QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes
        && !m_systemClose) {
        m_closing = false;
        event->ignore();
        return;
    }

    // What runs now, so that a refused close can give it back.
    const bool mcpWasListening = m_mcpScope.IsListening();
    const quint16 mcpPort = mcpWasListening ? m_mcpScope.ServerPort() : 0;
    const bool uiTimerWasRunning = IsUiTimerRunning();
    const bool checkTimerWasRunning = IsCheckTimerRunning();

    m_mcpScope.Stop();
    StopUiTimer();
    StopCheckTimer();

    if (!DoDisConnect()) {
        // Device operations are still draining: the window stays and goes on working.
        if (mcpWasListening)
            m_mcpScope.Start(mcpPort);
        if (checkTimerWasRunning)
            StartCheckTimer();
        if (uiTimerWasRunning && IsConnected())
            StartUiTimer();
        const QString text = tr("设备操作仍在排空，暂时无法安全退出。请稍后重试。");
        if (m_embedded)
            m_hostShutdown = false;
        else if (m_systemClose)
            qWarning().noquote() << text;
        else
            Prompter().Warning(this, tr("提示"), text);
        m_systemClose = false;
        m_closing = false;
        event->ignore();
        return;
    }

    FuncTool::DoDelay(kSettleMs);
    if (!SaveBeforeClosing()) {
        // The save failed and the user stays: the window goes on working, disconnected.
        if (mcpWasListening)
            m_mcpScope.Start(mcpPort);
        if (checkTimerWasRunning)
            StartCheckTimer();
        m_closing = false;
        event->ignore();
        return;
    }

    if (m_anaThread && m_anaThread->isRunning()) {
        m_anaThread->quit();
        m_anaThread->wait(kAnalysisQuitMs);
    }

    event->accept();
    m_closed = true;
    if (m_embedded) {
        emit embeddedShutdownReady();
        return;
    }
    FuncTool::DoDelay(kSettleMs);
    // The process ends through main's teardown, which releases the single-instance mailbox and
    // lets every window (the console's file sync among them) flush and close.
    QCoreApplication::exit(m_exitCode);
    QCoreApplication::processEvents();
}
