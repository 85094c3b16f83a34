#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "apppaths.h"
#include "connsetdlg.h"
#include "formtype.h"
#include "frmvarmap.h"
#include "functool.h"
#include "libsetdlg.h"
#include "mcpsetdlg.h"
#include "prompter.h"
#include "pubactions.h"
#include "skindlg.h"
#include "translations.h"

#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

namespace {

const QString kMcpGroup = QStringLiteral("MCP");
constexpr int kDefaultMcpPort = 9124;

} // namespace

void MainWindow::actionTriggered(QAction *action)
{
    if (!action)
        return;
    if (action == ui->actionlanguage) {
        const int language = CTranslations::ChooseLanguage(GetIniFile(), nullptr);
        if (language != CTranslations::LanguageCancelled) {
            m_language = language;
            LoadLanguage(language);
        }
    } else if (action == ui->actionskin) {
        skindlg dialog(this);
        dialog.SetIniFile(GetIniFile());
        Prompter().Exec(&dialog);
    } else if (action == ui->actionlibset) {
        LibsetDlg dialog(this);
        Prompter().Exec(&dialog);
    } else if (action == ui->actionconnset) {
        qInfo().noquote() << "MainWindow::actionTriggered" << "ORVANE_EMBEDDED_DIAGNOSTIC"
                          << tr("连接设置对话框准备打开");
        ConnsetDlg dialog(this);
        dialog.LoadSettings();
        qInfo().noquote() << "MainWindow::actionTriggered" << "ORVANE_EMBEDDED_DIAGNOSTIC"
                          << tr("连接设置对话框初始化完成，准备进入模态事件循环");
        const int result = Prompter().Exec(&dialog);
        qInfo().noquote() << "MainWindow::actionTriggered" << "ORVANE_EMBEDDED_DIAGNOSTIC"
                          << tr("连接设置对话框结束，结果: %1").arg(result);
    } else if (action == ui->actionmcp) {
        EditMcpSettings();
    } else if (action == ui->actionseq) {
        Prompter().ExecMenu(m_seqMenu, QCursor::pos());
    } else if (action == ui->actionconnect) {
        ConnectAction();
    } else if (action == ui->actionnewview) {
        NewWindow(FORM_VALUE);
    } else if (action == ui->actionnewplot) {
        NewWindow(FORM_CURVE);
    } else if (action == ui->actiontrigger) {
        NewWindow(FORM_TRIGGER);
    } else if (action == ui->actionRecorder) {
        NewWindow(FORM_RECORDER);
    } else if (action == ui->actionexit) {
        close();
    } else if (action == ui->actionusermanual) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(FuncTool::GetVYTDir() + QStringLiteral("../")
                                                      + tr("orvane使用说明.pdf")));
    } else if (action == ui->actionabout) {
        Prompter().Information(this, tr("关于"),
                               BaseTitle() + QStringLiteral("\n\n") + tr("Orvane 开发团队 2025"));
    } else if (action == ui->actionupdate) {
        StartUpdateCheck(false, true);
    } else {
        PendingAction(action);
    }
}

void MainWindow::ConnectAction()
{
    const QString text = ui->actionconnect->text();
    if (text == tr("启动连接")) {
        if (m_frmVarMap && m_frmVarMap->IsModelFileChanged())
            m_frmVarMap->ReloadModelFile();
        // Every form counts as on a checked page until the tab pages are in.
        DoConnect();
    } else if (text == tr("关闭连接")) {
        ui->actionconnect->setEnabled(false);
        DoDisConnect();
        ui->actionconnect->setEnabled(true);
    }
}

void MainWindow::EditMcpSettings()
{
    CPubActions settings(false);
    const int enabled = settings.GetInt(kMcpGroup, QStringLiteral("ENA"), 1, GetIniFile());
    const int oldPort = settings.GetInt(kMcpGroup, QStringLiteral("PORT"), kDefaultMcpPort, GetIniFile());
    MCPSetDlg dialog(this);
    dialog.SetStatus(enabled == 1, oldPort, m_mcpScope.IsListening());
    if (Prompter().Exec(&dialog) != QDialog::Accepted)
        return;
    const int enable = dialog.GetEnable() ? 1 : 0;
    const int port = dialog.GetPort();
    settings.WriteInt(kMcpGroup, QStringLiteral("ENA"), enable, GetIniFile());
    settings.WriteInt(kMcpGroup, QStringLiteral("PORT"), port, GetIniFile());
    ApplyMcpAuthSettings();
    if (port == oldPort && enable == 1) {
        if (!m_mcpScope.IsListening())
            m_mcpScope.Start(quint16(port));
        return;
    }
    if (m_mcpScope.IsListening())
        m_mcpScope.Stop();
    if (enable == 1)
        m_mcpScope.Start(quint16(port));
}
