/*
 * Links the value windows to the polled data: collects the variables they want read, hands each
 * batch of samples back to them, and reloads the variables when the model file changes. Collecting
 * goes through RefreshParticipation, while handing out only asks IsParticipating, so the two
 * passes must cover the same windows under matching conditions. The reload takes the connection
 * down first and restores it afterwards.
 */
#include "mainwindow.h"

#include "formparticipation.h"
#include "frmcmd.h"
#include "frmmotor.h"
#include "frmrecorder.h"
#include "frmrtt.h"
#include "frmtrigger.h"
#include "frmvarmap.h"
#include "frmvarplot.h"
#include "frmvarreg.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "functool.h"
#include "globalparams.h"
#include "ivarsource.h"
#include "polllist.h"
#include "prompter.h"
#include "traymessagedlg.h"
#include "vardef.h"
#include "varsamples.h"

#include <QDebug>

namespace {

constexpr int kReconnectPauseMs = 100;
// How often the value windows look for stale values while connected.
constexpr int kStaleShowMs = 250;

// The model-file question is open (a second change event meanwhile asks nothing).
bool g_modelQuestionOpen = false;

} // namespace

void MainWindow::UpdateVarTabs(QList<VarDef *> &vars)
{
    // One list serves both roles here, so the register variables are collected into the list that
    // already holds the custom ones, and the last total logged covers both.
    CollectVarTabs(vars, vars);
}

void MainWindow::CollectVarTabs(QList<VarDef *> &custom, QList<VarDef *> &registers)
{
    if (m_frmVarSet)
        m_frmVarSet->CollectVars(custom);
    qDebug() << "finish collect set, total" << custom.size() << "vars";
    // The model-file variables become records as the engine asks for them (ModelVarSource).
    qDebug() << "finish collect map, total" << custom.size() << "vars";
    if (m_frmVarReg)
        m_frmVarReg->CollectVars(registers);
    qDebug() << "finish collect reg, total" << registers.size() << "vars";
}

QSharedPointer<IVarSource> MainWindow::ModelVarSource()
{
    // The result is a null pointer while there is no map window, so callers have to test it.
    return m_frmVarMap ? m_frmVarMap->VarSource() : QSharedPointer<IVarSource>();
}

void MainWindow::CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched)
{
    // Lives until the function returns, so all the collect calls below run inside this scope. Keep
    // it ahead of the first loop.
    const CPollListScope scope(watched);
    for (FrmVarView *view : qAsConst(m_viewForms)) {
        if (RefreshParticipation(m_frmTab, view))
            view->CollectReadVars(allVars, watched);
    }
    for (FrmVarPlot *plot : qAsConst(m_plotForms)) {
        if (RefreshParticipation(m_frmTab, plot))
            plot->CollectPollVars(allVars, watched);
    }
    for (FrmTrigger *trigger : qAsConst(m_triggerForms)) {
        if (RefreshParticipation(m_frmTab, trigger))
            trigger->CollectPollVars(allVars, watched);
    }
    for (FrmRecorder *recorder : qAsConst(m_recorderForms)) {
        if (RefreshParticipation(m_frmTab, recorder))
            recorder->CollectPollVars(allVars, watched);
    }
    for (FrmWriter *writer : qAsConst(m_writerForms)) {
        if (RefreshParticipation(m_frmTab, writer))
            writer->CollectReadVars(allVars, watched);
    }
    if (m_frmMotor && RefreshParticipation(m_frmTab, m_frmMotor))
        m_frmMotor->CollectReadVars(allVars, watched);
    if (m_frmCmd) {
        // Evaluated on its own line so that participation is refreshed during a console capture
        // too; written straight into the condition after m_consoleCapture, the short circuit would
        // skip it.
        const bool shown = RefreshParticipation(m_frmTab, m_frmCmd);
        if (m_consoleCapture || shown)
            m_frmCmd->CollectPollVars(allVars, watched);
    }
    if (m_frmRTT && RefreshParticipation(m_frmTab, m_frmRTT))
        m_frmRTT->CollectPollVars(allVars, watched);
}

void MainWindow::RefreshValueWindows()
{
    for (FrmVarView *view : qAsConst(m_viewForms)) {
        // Participation is refreshed for the view forms alone here; the other windows get theirs
        // in CollectPollVars.
        if (RefreshParticipation(m_frmTab, view))
            view->SyncVarSettings();
    }
}

void MainWindow::ReloadValueWindows()
{
    // No participation test: views that are not taking part at the moment refresh their addresses
    // as well.
    for (FrmVarView *view : qAsConst(m_viewForms))
        view->RefreshAddresses();
}

void MainWindow::ShowStaleValues(bool linkUp)
{
    // Limits the passes while the link is up: with calls at 0, 100 and 260 ms, the first and third
    // go through and the second returns here. A timer never started counts as invalid, so the
    // first call passes. With the link down there is no limit, and the loop below reaches every
    // view, participating or not.
    if (linkUp && m_staleShown.isValid() && !m_staleShown.hasExpired(kStaleShowMs))
        return;
    m_staleShown.start();
    for (FrmVarView *view : qAsConst(m_viewForms)) {
        if (!linkUp || IsParticipating(view))
            view->ShowStale(linkUp);
    }
}

void MainWindow::DistributeValues(const SampleBatch &batch)
{
    if (batch.isEmpty())
        return;
    for (FrmVarView *view : qAsConst(m_viewForms)) {
        if (IsParticipating(view))
            view->UpdateValues(batch);
    }
    for (FrmVarPlot *plot : qAsConst(m_plotForms)) {
        if (IsParticipating(plot))
            plot->OnPlotValues(batch);
    }
    for (FrmTrigger *trigger : qAsConst(m_triggerForms)) {
        if (IsParticipating(trigger))
            trigger->OnTriggerSample(batch);
    }
    for (FrmRecorder *recorder : qAsConst(m_recorderForms)) {
        if (IsParticipating(recorder))
            recorder->OnRecorderValues(batch);
    }
    for (FrmWriter *writer : qAsConst(m_writerForms)) {
        if (IsParticipating(writer))
            writer->UpdateValues(batch);
    }
    if (m_frmMotor && IsParticipating(m_frmMotor))
        m_frmMotor->UpdateValues(batch);
    // Mirrors the condition in CollectPollVars: a capture gets its values even when the console
    // window is not participating. Change both together, or variables are polled for a window that
    // never receives them.
    if (m_frmCmd && (m_consoleCapture || IsParticipating(m_frmCmd)))
        m_frmCmd->OnConsoleValues(batch);
    if (m_frmRTT && IsParticipating(m_frmRTT))
        m_frmRTT->OnRttValues(batch);

    // The windows have seen these statistics. The samples' own new-data flag belongs to the
    // reader and the analysis and is left alone. Entries of another dynamic-RTT configuration
    // than the RTT data window's are not this hand-out's.
    const int generation = m_frmRTT ? m_frmRTT->ConfigGeneration() : 0;
    for (const VarSamples *entry : batch) {
        // With a configuration generation of 3, entries of generation 0 and 3 are cleared and one
        // of generation 2 keeps its flag. Without an RTT window only generation 0 qualifies.
        if (entry->var && (entry->generation == 0 || entry->generation == generation))
            entry->var->statsChanged = false;
    }
}

void MainWindow::OnModelFileChanged()
{
    if (!m_frmVarMap)
        return;
    // With checkAxf set the user is merely told and the reload goes ahead; otherwise it waits for
    // a Yes.
    if (g_globalParams.checkAxf) {
        TrayMessageDlg::showTip(tr("变量重加载"), tr("变量文件已更新，将重新加载变量列表"),
                                TrayMessageDlg::TipInformation, true);
    } else {
        if (g_modelQuestionOpen)
            return;
        g_modelQuestionOpen = true;
        const int answer = Prompter().Question(this, tr("提示"),
                                               tr("[%1]文件已改变，是否重新加载?").arg(m_frmVarMap->GetModelFileName()),
                                               QMessageBox::Yes | QMessageBox::No);
        g_modelQuestionOpen = false;
        if (answer != QMessageBox::Yes) {
            // Declining still records the file's attributes, but the loaded variables and the
            // connection stay as they are.
            m_frmVarMap->RecordFileAttrib(m_frmVarMap->GetModelFilePath());
            return;
        }
    }

    // Read before disconnecting, since afterwards the state no longer tells whether to connect
    // again. A session that was offline reloads and stays offline.
    const bool wasConnected = IsConnected();
    if (wasConnected) {
        // A disconnect that could not drain leaves a read running: reloading the variables
        // under it would pull the records from beneath that read.
        if (!DoDisConnect()) {
            qWarning().noquote() << "MainWindow::OnModelFileChanged"
                                 << tr("设备操作未完成排空，暂不重新加载变量文件");
            return;
        }
        FuncTool::DoDelay(kReconnectPauseMs);
    }
    m_frmVarMap->ReloadModelFile();
    if (wasConnected)
        DoConnect();
}
