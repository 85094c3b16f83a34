#include "mainwindow.h"

#include "apppaths.h"
#include "myselfupdate.h"

MySelfUpdate *MainWindow::SelfUpdate()
{
    if (!m_selfUpdate) {
        m_selfUpdate = new MySelfUpdate;
        m_selfUpdate->setParent(this);
    }
    return m_selfUpdate;
}

void MainWindow::StartUpdateCheck(bool flag, bool manual)
{
    MySelfUpdate *update = SelfUpdate();
    update->SetManual(manual);
    update->CheckUpdate(QStringLiteral("orvane"), GetIniFile(), QStringLiteral("v1.5.0"), flag,
                        QString());
}
