#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QAction>

// Entry points of the main window whose work belongs to later parts of the shell: the project
// file and its lifecycle, the file association, the update check, the window management of the
// tab pages and the navigator and the sequence tickets. Each gives the simplest
// correct answer until its part replaces it here.

void MainWindow::StartUpdateCheck(bool flag, bool manual)
{
    Q_UNUSED(flag)
    Q_UNUSED(manual)
}

void MainWindow::slotFlowDesign()
{
}

void MainWindow::slotFlowRunner()
{
}

// actionnew, actionopen, actionsave, actionsaveas, actionclose, actionset and actionBuffer.
void MainWindow::PendingAction(QAction *action)
{
    if (action == ui->actionresettarget)
        ResetTarget();
}
