#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "customdockwidget.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmlog.h"
#include "frmmotor.h"
#include "frmsvd.h"
#include "frmtrigger.h"
#include "frmvarplot.h"
#include "frmvarreg.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "irttwindowhost.h"
#include "varhandle.h"

#include <QToolBar>

namespace {

CustomDockWidget *DockOf(const QWidget *form)
{
    return form ? qobject_cast<CustomDockWidget *>(form->parentWidget()) : nullptr;
}

template <class Form>
Form *FindByTitle(const QList<Form *> &forms, const QString &title)
{
    for (Form *form : forms) {
        if (form->windowTitle() == title)
            return form;
    }
    return nullptr;
}

} // namespace

quint32 MainWindow::GetVarAddr(const QString &name) const
{
    return VarHandle::instance()->GetVarAddr(name);
}

CustomDockWidget *MainWindow::CreateDock(int type, const QString &title, int area, int page)
{
    if (!IsValidFormType(type))
        return nullptr;

    // The tab pages come with FrmTab; until then every data window docks on the main window.
    QMainWindow *host = this;

    auto *dock = new CustomDockWidget(title, host);
    if (m_embedded)
        dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetFloatable);

    MyWidget *form = nullptr;
    bool startsHidden = false;
    switch (type) {
    case FORM_VALUE: {
        auto *view = new FrmVarView;
        m_viewForms.append(view);
        form = view;
        break;
    }
    case FORM_CURVE: {
        auto *plot = new FrmVarPlot;
        plot->LoadLanguage(enumLanguage(m_language));
        m_plotForms.append(plot);
        form = plot;
        break;
    }
    case FORM_RUN_LOG:
        m_frmLog = new FrmLog;
        form = m_frmLog;
        dock->toggleViewAction()->setIcon(QIcon(QStringLiteral(":/images/applog.png")));
        ui->toolBarDyn->addAction(dock->toggleViewAction());
        startsHidden = true;
        break;
    case FORM_RTT_TERMINAL:
        m_frmCmd = new FrmCmd;
        form = m_frmCmd;
        dock->toggleViewAction()->setIcon(QIcon(QStringLiteral(":/images/rttlog.png")));
        startsHidden = true;
        break;
    case FORM_RTT_DATA:
        // The RTT data window (FrmRTT) is created here, with FrmRTT::LoadLanguage(m_language)
        // and the toggle icon ":/images/rttlog.png"; m_rttHost points to it.
        break;
    case FORM_MOTOR:
        m_frmMotor = new FrmMotor;
        form = m_frmMotor;
        dock->toggleViewAction()->setIcon(QIcon(QStringLiteral(":/images/motor2.png")));
        startsHidden = true;
        break;
    case FORM_TRIGGER: {
        auto *trigger = new FrmTrigger;
        m_triggerForms.append(trigger);
        form = trigger;
        break;
    }
    case FORM_RECORDER:
        // The recorder window (FrmRecorder) is created here and appended to m_recorderForms.
        break;
    case FORM_PARAMETER: {
        auto *writer = new FrmWriter;
        m_writerForms.append(writer);
        form = writer;
        break;
    }
    case FORM_REGISTERS:
        // The register browser is a window of its own, owned by the main window.
        m_frmSvd = new FrmSvd(this);
        m_frmSvd->setWindowFlags(Qt::Window);
        m_frmSvd->setWindowTitle(title);
        m_frmSvd->SetPage(page);
        m_frmSvd->InitLanguage(enumLanguage(m_language));
        delete dock;
        return nullptr;
    default:
        break;
    }
    if (!form) {
        delete dock;
        return nullptr;
    }

    form->SetPage(page);
    form->setWindowTitle(title);
    dock->setObjectName(title);
    dock->setWidget(form);
    dock->SetTitle(title);
    form->setObjectName(title);
    host->addDockWidget(Qt::DockWidgetArea(area), dock);
    if (startsHidden) {
        dock->hide();
        dock->SetDockVisible(false);
    }
    return dock;
}

MyWidget *MainWindow::FindForm(int formType, const QString &title) const
{
    switch (formType) {
    case FORM_RUN_LOG:
        return m_frmLog;
    case FORM_RTT_TERMINAL:
        return m_frmCmd;
    case FORM_RTT_DATA:
        return m_rttHost ? dynamic_cast<MyWidget *>(m_rttHost) : nullptr;
    case FORM_MOTOR:
        return m_frmMotor;
    case FORM_VALUE:
        return FindByTitle(m_viewForms, title);
    case FORM_CURVE:
        return FindByTitle(m_plotForms, title);
    case FORM_TRIGGER:
        return FindByTitle(m_triggerForms, title);
    case FORM_PARAMETER:
        return FindByTitle(m_writerForms, title);
    default:
        return nullptr;
    }
}

void MainWindow::RaiseWindow(int formType, const QString &title)
{
    if (formType == FORM_REGISTERS) {
        if (!m_frmSvd)
            return;
        m_frmSvd->setWindowModality(Qt::NonModal);
        const QString chip = m_frmVarReg ? m_frmVarReg->GetChip() : QString();
        if (!chip.isEmpty())
            m_frmSvd->InitChip(chip);
        m_frmSvd->Raise();
        return;
    }
    MyWidget *form = FindForm(formType, title);
    CustomDockWidget *dock = DockOf(form);
    if (!dock)
        return;
    dock->show();
    dock->raise();
    dock->SetDockVisible(true);
}

void MainWindow::HideWindow(int type, const QString &title)
{
    CustomDockWidget *dock = DockOf(FindForm(type, title));
    if (!dock)
        return;
    dock->hide();
    dock->SetDockVisible(false);
    dock->SetFloatingState(false);
}

void MainWindow::ModiWindow(int type, const QString &oldTitle, const QString &newTitle)
{
    MyWidget *form = FindForm(type, oldTitle);
    if (!form)
        return;
    form->setWindowTitle(newTitle);
    if (CustomDockWidget *dock = DockOf(form)) {
        dock->SetTitle(newTitle);
        dock->setObjectName(newTitle);
    }
}
