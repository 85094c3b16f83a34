#include "mainwindow.h"

#include "apppaths.h"
#include "myselfupdate.h"
#include "pubactions.h"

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
    // The settings file's full path: the library must not look for it in the working folder.
    update->CheckUpdate(QStringLiteral("orvane"), CPubActions(false).SettingFilePath(GetIniFile()),
                        QStringLiteral("v1.5.0"), flag, QString());
}
