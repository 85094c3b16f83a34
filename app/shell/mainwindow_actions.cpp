/*
 * Carries out the main window's menu and tool-bar commands. actionTriggered finds out which action
 * fired and either handles it on the spot or passes it to a method that runs the longer sequence,
 * such as creating a project, connecting or editing settings. Creating and closing a project share
 * one order: save, disconnect, then close, and a refusal at one of the first two steps leaves the
 * open project in place. Modal dialogs and questions go through Prompter, and a cancelled one ends
 * the command before its result is used.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "apppaths.h"
#include "appsetdlg.h"
#include "buffersetdlg.h"
#include "connsetdlg.h"
#include "formtype.h"
#include "frmrecorder.h"
#include "frmrtt.h"
#include "frmtrigger.h"
#include "frmvarmap.h"
#include "frmvarplot.h"
#include "functool.h"
#include "libsetdlg.h"
#include "linkmanager.h"
#include "mcpsetdlg.h"
#include "mcpsettings.h"
#include "prompter.h"
#include "pubactions.h"
#include "recorderbufferinfo.h"
#include "recorderlink.h"
#include "recplotkit.h"
#include "skindlg.h"
#include "translations.h"
#include "trigplotkit.h"
#include "traymessagedlg.h"
#include "varplotkit.h"

#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

namespace {

const QString kProjectSuffix = QStringLiteral(".orvane");

} // namespace

// Compares the action by pointer with those of the form, so an action that matches no branch is
// ignored without a message.
void MainWindow::actionTriggered(QAction *action)
{
    if (!action)
        return;
    if (action == ui->actionlanguage) {
        const CTranslations::LanguageChoice choice = CTranslations::LanguageChooser(GetIniFile());
        QString item;
        if (!Prompter().GetItem(nullptr, choice.title, choice.label, choice.items, choice.current, false, item))
            return;
        // The pick is stored in the ini file and comes back as a language number;
        // LanguageCancelled leaves both m_language and the loaded texts as they were.
        const int language = CTranslations::StoreLanguageChoice(GetIniFile(), item);
        if (language != CTranslations::LanguageCancelled) {
            m_language = language;
            LoadLanguage(language);
        }
    } else if (action == ui->actionskin) {
        skindlg dialog(this);
        dialog.SetIniFile(GetIniFile());
        Prompter().Exec(&dialog);
    } else if (action == ui->actionnew) {
        NewProjAction();
    } else if (action == ui->actionopen) {
        OpenProjAction();
    } else if (action == ui->actionsave) {
        SaveCurrentProj(true);
    } else if (action == ui->actionsaveas) {
        SaveProjAs(QString());
        updateRecentFileActions();
    } else if (action == ui->actionclose) {
        // Lives until this branch is left, so it spans the save, the disconnect and the close,
        // early returns included.
        HandOverHold hold(this);
        // The project is saved first, as closing the program does.
        if (!SaveBeforeLeaving())
            return;
        // DoDisConnect fails when device operations have not drained in time; the project then
        // stays open, since those operations may still be running.
        if (IsConnected() && !DoDisConnect())
            return;
        CloseProj();
    } else if (action == ui->actionset) {
        EditAppSettings();
    } else if (action == ui->actionlibset) {
        LibsetDlg dialog(this);
        Prompter().Exec(&dialog);
    } else if (action == ui->actionconnset) {
        // The three log lines bracket building the dialog and its modal loop, so the last one
        // present in a log tells which step was reached.
        qInfo().noquote() << "MainWindow::actionTriggered" << "ORVANE_EMBEDDED_DIAGNOSTIC"
                          << tr("连接设置对话框准备打开");
        ConnsetDlg dialog(this);
        dialog.LoadSettings();
        qInfo().noquote() << "MainWindow::actionTriggered" << "ORVANE_EMBEDDED_DIAGNOSTIC"
                          << tr("连接设置对话框初始化完成，准备进入模态事件循环");
        const int result = Prompter().Exec(&dialog);
        qInfo().noquote() << "MainWindow::actionTriggered" << "ORVANE_EMBEDDED_DIAGNOSTIC"
                          << tr("连接设置对话框结束，结果: %1").arg(result);
    } else if (action == ui->actionBuffer) {
        EditBufferChannels();
    } else if (action == ui->actionmcp) {
        EditMcpSettings();
    } else if (action == ui->actionseq) {
        Prompter().ExecMenu(m_seqMenu, QCursor::pos());
    } else if (action == ui->actionconnect) {
        ConnectAction();
    } else if (action == ui->actionresettarget) {
        ResetTarget();
    } else if (action == ui->actionnewview) {
        CreateNewWindow(FORM_VALUE);
    } else if (action == ui->actionnewplot) {
        CreateNewWindow(FORM_CURVE);
    } else if (action == ui->actiontrigger) {
        CreateNewWindow(FORM_TRIGGER);
    } else if (action == ui->actionRecorder) {
        CreateNewWindow(FORM_RECORDER);
    } else if (action == ui->actionrttlog || action == ui->actionregs) {
        // Their windows are reached through the navigator.
    } else if (action == ui->actionexit) {
        close();
    } else if (action == ui->actionusermanual) {
        // The directory text is joined directly to "../", so it has to end with a slash:
        // "/opt/app/bin/" gives "/opt/app/bin/../name.pdf", which cleanPath folds to
        // "/opt/app/name.pdf". The file name is translated too, so each language can name its own
        // manual.
        const QString manual = QDir::cleanPath(FuncTool::GetVYTDir() + QStringLiteral("../") + tr("orvane使用说明.pdf"));
        // Checked apart from openUrl, whose false result could not tell a missing manual from a
        // missing program to show it.
        if (!QFileInfo::exists(manual))
            Prompter().Information(this, tr("使用说明"),
                                   tr("本安装没有附带使用说明（%1）。").arg(QDir::toNativeSeparators(manual)));
        else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
            Prompter().Information(this, tr("使用说明"),
                                   tr("没有程序能打开使用说明 %1。").arg(QDir::toNativeSeparators(manual)));
    } else if (action == ui->actionabout) {
        Prompter().Information(this, tr("关于"),
                               BaseTitle() + QStringLiteral("\n\n") + tr("Orvane 开发团队 2025"));
    } else if (action == ui->actionupdate) {
        StartUpdateCheck(false, true);
    }
}

// Asks for the path before anything else, so cancelling the file dialog neither saves, disconnects
// nor closes the current project.
void MainWindow::NewProjAction()
{
    HandOverHold hold(this);
    QString path = Prompter().GetSaveFileName(this, tr("新建配置文件"), QString(),
                                              QStringLiteral("orvane (*.orvane)"));
    if (path.isEmpty() || !SaveBeforeLeaving())
        return;
    if (IsConnected() && !DoDisConnect())
        return;
    if (!CloseProj() || !NewProj())
        return;
    // "motor" becomes "motor.orvane" and "motor.orvane" stays as it is; the comparison is
    // case-sensitive.
    if (!path.endsWith(kProjectSuffix))
        path += kProjectSuffix;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Set before the calls below, which take no path and work from the window's own state.
    m_projPath = path;
    PublishResourceContext(0);
    UpdateWindowTitle();
    AddRecentProj();
    updateRecentFileActions();
    // A failed write is only reported: the new project stays open under this path and has already
    // been entered among the recent ones.
    if (!SaveProj(m_projPath))
        Prompter().Information(this, tr("提示"), tr("新建配置失败-") + m_projPath);
}

void MainWindow::OpenProjAction()
{
    HandOverHold hold(this);
    QString path = Prompter().GetOpenFileName(this, tr("打开配置文件"), GetDataDir(),
                                              QStringLiteral("orvane (*.orvane *.vytviewer)"));
    if (path.isEmpty())
        return;
    // Saves the current project first; a refusal is shown with its reason.
    OpenProj(path.replace(QLatin1Char('\\'), QLatin1Char('/')));
}

// Uses the action's text as the state. ApplyConnLook writes one of the same two translated texts,
// so both places must keep the same wording; a text that matches neither does nothing.
void MainWindow::ConnectAction()
{
    const QString text = ui->actionconnect->text();
    if (text == tr("启动连接")) {
        // A changed model file is reloaded before DoConnect, where the engine renews its
        // variables.
        if (m_frmVarMap && m_frmVarMap->IsModelFileChanged())
            m_frmVarMap->ReloadModelFile();
        if (m_frmTab->AnyPageChecked())
            DoConnect();
        else
            Prompter().Warning(this, tr("提示"), tr("请至少勾选一个标签页，否则无数据刷新!"));
    } else if (text == tr("关闭连接")) {
        // Disabled for the wait inside DoDisConnect, which can last seconds. If that fails, the
        // text still offers to disconnect, so the user can try again.
        ui->actionconnect->setEnabled(false);
        DoDisConnect();
        ui->actionconnect->setEnabled(true);
    }
}

// Fonts follow the dialog through its signal while it is still open; the refresh interval is taken
// over only when the dialog is accepted.
void MainWindow::EditAppSettings()
{
    AppsetDlg dialog(this);
    connect(&dialog, &AppsetDlg::appFontChanged, this, &MainWindow::UpdatePlotFonts);
    if (Prompter().Exec(&dialog) != QDialog::Accepted || !IsUiTimerRunning())
        return;
    // A running QObject timer keeps the interval it was started with, so it is killed and started
    // anew under another id.
    killTimer(m_uiTimerId);
    m_uiTimerId = startTimer(g_globalParams.uiInterval, Qt::CoarseTimer);
    qInfo().noquote() << "restart refresh timer";
}

void MainWindow::UpdatePlotFonts()
{
    for (FrmVarPlot *plot : m_plotForms)
        plot->GetPlot()->UpdateAppFont();
    for (FrmTrigger *trigger : m_triggerForms)
        trigger->GetPlot()->UpdateAppFont();
    for (FrmRecorder *recorder : m_recorderForms)
        recorder->GetPlot()->UpdateAppFont();
    if (m_frmRTT)
        m_frmRTT->GetPlot()->UpdateAppFont();
}

void MainWindow::EditBufferChannels()
{
    // One dialog for the rest of the run; it keeps what it showed last.
    BuffersetDlg *dialog = findChild<BuffersetDlg *>(QString(), Qt::FindDirectChildrenOnly);
    // The dialog is a direct child of the window, which is how findChild finds it the next time
    // and how it is freed at the end.
    if (!dialog)
        dialog = new BuffersetDlg(this);

    RecorderBufferInfo info;
    if (GetRecorderBuffers(info)) {
        dialog->FillBufferChannels(info);
    } else {
        // The dialog still opens after a failed read, marked as stale, so the earlier channels can
        // be looked at and written.
        dialog->MarkStale();
        TrayMessageDlg::showTip(tr("提示"), tr("读取ORVANE_CB数据块失败，需要下位机支持."),
                                TrayMessageDlg::TipInformation, true);
    }
    if (Prompter().Exec(dialog) != QDialog::Accepted || !dialog->ReadBufferChannels(info))
        return;

    // Remembered so that a link opened only for this write is closed again, while a running
    // connection is left alone.
    const bool wasConnected = IsConnected();
    bool written = false;
    if (wasConnected || OpenLink()) {
        written = CRecorderLink::WriteBuffers(info);
        if (!wasConnected)
            LinkManager::instance()->CloseAll();
    }
    TrayMessageDlg::showTip(tr("提示"), tr("修改缓冲配置 %1").arg(written ? tr("成功") : tr("失败")),
                            TrayMessageDlg::TipInformation, true);
}

// Stores the settings and brings the server in line with them. With the port kept and the server
// enabled, a listening server runs on undisturbed; a new port means stop and start; disabling
// means stop only.
void MainWindow::EditMcpSettings()
{
    CMcpSettings settings;
    const int oldPort = settings.Port();
    MCPSetDlg dialog(this);
    dialog.SetStatus(settings.IsEnabled(), oldPort, m_mcpScope.IsListening());
    dialog.SetAuthStatus(settings.IsAuthRequired());
    QString unsaved;
    // Called for its out-parameter alone: the text it leaves in unsaved goes to the dialog along
    // with the file path.
    settings.ApiKey(&unsaved);
    dialog.SetKeyFile(settings.FilePath(), unsaved);
    if (Prompter().Exec(&dialog) != QDialog::Accepted)
        return;
    const bool enable = dialog.GetEnable();
    const int port = dialog.GetPort();
    settings.SetEnabled(enable);
    settings.SetPort(port);
    // Stands before the early return below, so changed authentication settings are applied even
    // when the server is not restarted.
    ApplyMcpAuthSettings();
    if (port == oldPort && enable) {
        if (!m_mcpScope.IsListening())
            m_mcpScope.Start(quint16(port));
        return;
    }
    if (m_mcpScope.IsListening())
        m_mcpScope.Stop();
    if (enable)
        m_mcpScope.Start(quint16(port));
}
