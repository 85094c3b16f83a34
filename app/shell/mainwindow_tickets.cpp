/*
 * Opens the ticket editor and the run dialog from the main window. Both are built on first use and
 * kept for later calls. Each slot needs a non-empty tickets folder before it builds anything, then
 * hands the window its language and folder before going further. StopTicket acts only on a run
 * dialog that already exists.
 */
#include "mainwindow.h"

#include "frmcmd.h"
#include "myflowdesign.h"
#include "myflowrunner.h"
#include "prompter.h"

#include <QDialog>

#include <memory>

namespace {

const QString kAppName = QStringLiteral("orvane");

} // namespace

// The editor form and the run dialog are top-level windows; both go with the main window.
MyFlowDesign *MainWindow::FlowDesign()
{
    if (!m_flowDesign) {
        MyFlowDesign *form = new MyFlowDesign;
        m_flowDesign = form;
        // The lambda holds its own copy of the pointer because destroyed is emitted from the
        // QObject destructor, when MainWindow's own members are already gone.
        connect(this, &QObject::destroyed, [form] { delete form; });
    }
    return m_flowDesign;
}

MyFlowRunner *MainWindow::FlowRunner()
{
    if (!m_flowRunner) {
        MyFlowRunner *runner = new MyFlowRunner;
        m_flowRunner = runner;
        connect(this, &QObject::destroyed, [runner] { delete runner; });
    }
    return m_flowRunner;
}

void MainWindow::StopTicket()
{
    if (m_flowRunner)
        m_flowRunner->StopTicket();
}

bool MainWindow::ExecConsoleCommand(const QString &command)
{
    return ExecConsoleLine(m_frmCmd, command);
}

void MainWindow::slotFlowDesign()
{
    const QString folder = GetTicketsDir();
    if (folder.isEmpty()) {
        Prompter().Warning(this, tr("提示"), tr("请先打开或创建配置工程!"));
        return;
    }
    MyFlowDesign *form = FlowDesign();
    form->LoadLanguage(enumLanguage(m_language));
    form->InitConfig(folder, kAppName);
    form->InitTickets();
    form->show();
}

void MainWindow::slotFlowRunner()
{
    const QString folder = GetTicketsDir();
    if (folder.isEmpty()) {
        Prompter().Warning(this, tr("提示"), tr("请先打开或创建配置工程!"));
        return;
    }
    MyFlowRunner *runner = FlowRunner();
    runner->LoadLanguage(enumLanguage(m_language));
    runner->InitExec(folder);
    // Owned here rather than by the runner, and kept past Exec because the chosen name is read out
    // of the closed dialog. Cancelling leaves name empty, so nothing runs.
    const std::unique_ptr<QDialog> chooser(runner->CreateTicketChooser());
    QString name;
    if (Prompter().Exec(chooser.get()) == QDialog::Accepted)
        name = CFlowRunner::ChosenTicket(chooser.get());
    if (!name.isEmpty())
        runner->RunTicket(name, false);
}

CFlowRunner *MainWindow::GetFlowRunner()
{
    return FlowRunner();
}
