#include "mainwindow.h"

#include "frmcmd.h"
#include "frmmotor.h"
#include "frmtrigger.h"
#include "frmvarmap.h"
#include "frmvarplot.h"
#include "frmvarreg.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "vardef.h"
#include "varsamples.h"

#include <QDebug>

namespace {

// Whether the tab page that hosts the form is checked. Without tab pages every form counts as
// on a checked page.
bool IsPageChecked(const MyWidget *form)
{
    Q_UNUSED(form)
    return true;
}

// Sets the form's active flag from its page; true when it is active and its dock is visible.
bool TakesPart(MyWidget *form)
{
    form->SetActive(IsPageChecked(form));
    return form->IsActive() && form->IsDockVisible();
}

} // namespace

void MainWindow::UpdateVarTabs(QList<VarDef *> &vars)
{
    if (m_frmVarSet)
        m_frmVarSet->CollectVars(vars);
    qDebug() << "finish collect set, total" << vars.size() << "vars";
    if (m_frmVarMap)
        m_frmVarMap->CollectVars(vars);
    qDebug() << "finish collect map, total" << vars.size() << "vars";
    if (m_frmVarReg)
        m_frmVarReg->CollectVars(vars);
    qDebug() << "finish collect reg, total" << vars.size() << "vars";
}

void MainWindow::CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched)
{
    for (FrmVarView *view : qAsConst(m_viewForms)) {
        if (TakesPart(view))
            view->CollectReadVars(allVars, watched);
    }
    for (FrmVarPlot *plot : qAsConst(m_plotForms)) {
        if (TakesPart(plot))
            plot->CollectPollVars(allVars, watched);
    }
    for (FrmTrigger *trigger : qAsConst(m_triggerForms)) {
        if (TakesPart(trigger))
            trigger->CollectPollVars(allVars, watched);
    }
    // The recorder windows add theirs here once their class is in.
    for (FrmWriter *writer : qAsConst(m_writerForms)) {
        if (TakesPart(writer))
            writer->CollectReadVars(allVars, watched);
    }
    if (m_frmMotor && TakesPart(m_frmMotor))
        m_frmMotor->CollectReadVars(allVars, watched);
    if (m_frmCmd) {
        const bool shown = TakesPart(m_frmCmd);
        if (m_consoleCapture || shown)
            m_frmCmd->CollectPollVars(allVars, watched);
    }
    // The RTT data window adds its channels here once it is in.
}

void MainWindow::RefreshValueWindows()
{
    for (FrmVarView *view : qAsConst(m_viewForms)) {
        if (TakesPart(view))
            view->SyncVarSettings();
    }
}

void MainWindow::ReloadValueWindows()
{
    for (FrmVarView *view : qAsConst(m_viewForms))
        view->RefreshAddresses();
}

void MainWindow::DistributeValues(const SampleBatch &batch)
{
    if (batch.isEmpty())
        return;
    auto shown = [](const MyWidget *form) { return form->IsActive() && form->IsDockVisible(); };
    for (FrmVarView *view : qAsConst(m_viewForms)) {
        if (shown(view))
            view->UpdateValues(batch);
    }
    for (FrmVarPlot *plot : qAsConst(m_plotForms)) {
        if (shown(plot))
            plot->OnPlotValues(batch);
    }
    for (FrmTrigger *trigger : qAsConst(m_triggerForms)) {
        if (shown(trigger))
            trigger->OnTriggerSample(batch);
    }
    // The recorder windows take theirs here once their class is in.
    for (FrmWriter *writer : qAsConst(m_writerForms)) {
        if (shown(writer))
            writer->UpdateValues(batch);
    }
    if (m_frmMotor && shown(m_frmMotor))
        m_frmMotor->UpdateValues(batch);
    if (m_frmCmd && (m_consoleCapture || shown(m_frmCmd)))
        m_frmCmd->OnConsoleValues(batch);

    // Entries of another dynamic-RTT configuration than the RTT data window's keep their flag;
    // without that window only generation 0 is current.
    const int generation = 0;
    for (const VarSamples *entry : batch) {
        if (entry->var && (entry->generation == 0 || entry->generation == generation))
            entry->var->statsChanged = false;
    }
}
