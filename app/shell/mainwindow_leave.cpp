#include "mainwindow.h"

#include "appmessagehandler.h"
#include "apppaths.h"
#include "cprojectreader.h"
#include "cprojectrecovery.h"
#include "cprojectwriter.h"
#include "frmvarmap.h"
#include "prompter.h"
#include "pubactions.h"
#include "settingsfile.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QTimer>

namespace {

// While a hand-over waits for a dialog the window did not open itself, it looks again this often.
constexpr int kHandOverRetryMs = 200;

} // namespace

bool MainWindow::HasProjectToSave() const
{
    if (m_projectIncomplete)
        return false;
    return m_frmVarMap && (!m_projPath.isEmpty() || !m_frmVarMap->GetPathText().isEmpty());
}

bool MainWindow::SaveBeforeClosing()
{
    if (!HasProjectToSave())
        return true;
    if (!m_systemClose && !m_hostShutdown) {
        const bool leave = SaveBeforeLeaving();
        // A termination request that came while the user was asked ended the question: nobody
        // answers any more, so the close goes on as one without a user.
        if (!m_systemClose)
            return leave;
    }
    SaveOrRecover();
    return true;
}

bool MainWindow::SaveBeforeLeaving()
{
    if (!HasProjectToSave())
        return true;
    HandOverHold hold(this);
    QString error;
    if (m_projPath.isEmpty()) {
        // A project without a file is offered a name, as the save action does; not naming it
        // leaves it unsaved.
        const QString name = SaveProjAsAsked(QString(), &error);
        if (!name.isEmpty()) {
            AdoptProjPath(name);
            return true;
        }
        if (error.isEmpty())
            return true;
    } else if (SaveProj(m_projPath, &error)) {
        UpdateWindowTitle();
        AddRecentProj();
        updateRecentFileActions();
        return true;
    }
    return AskAfterFailedSave(error);
}

bool MainWindow::AskAfterFailedSave(QString error)
{
    HandOverHold hold(this);
    for (;;) {
        const QString where = m_projPath.isEmpty() ? tr("未命名工程") : m_projPath;
        const QMessageBox::StandardButton answer = Prompter().Question(
            this, tr("提示"),
            tr("配置保存失败-%1\n%2\n\n“保存”另存为其他文件，“放弃”不保存这些修改，“取消”返回。").arg(where, error),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Discard) {
            qWarning().noquote() << tr("工程未保存: %1").arg(where);
            return true;
        }
        if (answer != QMessageBox::Save || m_systemClose)
            return false;
        QString failure;
        const QString name = SaveProjAsAsked(QString(), &failure);
        if (!name.isEmpty()) {
            AdoptProjPath(name);
            return true;
        }
        if (!failure.isEmpty())
            error = failure;
    }
}

void MainWindow::SaveOrRecover()
{
    QString error;
    if (!m_projPath.isEmpty() && SaveProj(m_projPath, &error)) {
        AddRecentProj();
        return;
    }
    if (m_projPath.isEmpty())
        error = tr("工程尚未命名");
    // Nobody can be asked: the project goes to a file of the user's own, and the program ends
    // with a status that says so.
    // A recovery file is one the program opens again: when the project as it is written would
    // not be, its custom variables go without their empty fields. When even that is too much,
    // the project is kept all the same (nothing is lost) and the text says the file is beyond
    // what the program opens.
    ProjectData project;
    CollectProject(project);
    QString failure;
    QString unreadable;
    const QByteArray full = CProjectWriter::Write(project);
    QByteArray kept = full;
    if (!CProjectReader::CheckReadable(kept, &unreadable)) {
        kept = CProjectWriter::Write(project, CProjectWriter::Compact);
        if (CProjectReader::CheckReadable(kept, nullptr))
            unreadable.clear();
        else
            kept = full;
    }
    const QString recovery = CProjectRecovery::Write(m_projPath, kept, &failure);
    const QString where = m_projPath.isEmpty() ? tr("未命名工程") : m_projPath;
    QString text = recovery.isEmpty()
                       ? tr("工程未能保存(%1): %2; 恢复文件也未能写入: %3").arg(where, error, failure)
                       : tr("工程未能保存(%1): %2; 已写入恢复文件: %3").arg(where, error, recovery);
    if (!recovery.isEmpty() && !unreadable.isEmpty())
        text += tr("; 该恢复文件超出可以打开的范围: %1").arg(unreadable);
    m_exitCode = EXIT_NOT_SAVED;
    // The message handler also puts it on standard error.
    qCritical().noquote() << text;
}

void MainWindow::AdoptProjPath(const QString &path)
{
    m_projPath = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    PublishResourceContext(0);
    UpdateWindowTitle();
    AddRecentProj();
    updateRecentFileActions();
}

void MainWindow::ShowRefusedProject(const QString &path, const QString &error)
{
    qWarning().noquote() << tr("配置加载失败: %1: %2").arg(path, error);
    Prompter().Warning(this, tr("提示"), tr("配置加载失败!") + QLatin1Char('\n') + path + QStringLiteral("\n\n") + error);
}

void MainWindow::AnnounceRecoveryFiles()
{
    const QStringList files = CProjectRecovery::TakeUnannounced(GetIniFile());
    if (files.isEmpty())
        return;
    const QString text = tr("上次关闭时工程未能保存，已写入恢复文件:\n%1\n\n可用“打开配置”打开后另存。")
                             .arg(files.join(QLatin1Char('\n')));
    qWarning().noquote() << text;
    if (m_statusLabel) {
        const QString file = files.last();
        ShowStatus([file] { return tr("恢复文件: %1").arg(file); });
    }
    if (!m_embedded)
        Prompter().Information(this, tr("提示"), text);
}

void MainWindow::AnnounceSettingsRefusal()
{
    const QString path = CPubActions(false).SettingFilePath(GetIniFile());
    CSettingsFile::Read(path);
    const QString refusal = CSettingsFile::Refusal(path);
    if (refusal.isEmpty())
        return;
    const QString text = tr("设置文件未使用: %1\n\n本次运行使用默认设置, 所做的设置不会写入该文件。").arg(refusal);
    qWarning().noquote() << text;
    if (!m_embedded)
        Prompter().Warning(this, tr("提示"), text);
}

MainWindow::HandOverHold::HandOverHold(MainWindow *window) : m_window(window)
{
    ++m_window->m_handOverHolds;
}

MainWindow::HandOverHold::~HandOverHold()
{
    if (--m_window->m_handOverHolds == 0 && !m_window->m_pendingHandOvers.isEmpty())
        QMetaObject::invokeMethod(m_window, &MainWindow::DrainHandOvers, Qt::QueuedConnection);
}

void MainWindow::DrainHandOvers()
{
    while (!m_pendingHandOvers.isEmpty()) {
        if (m_handOverHolds > 0 || m_closing || QApplication::activeModalWidget()) {
            // Released holds drain again at once; a dialog opened elsewhere is looked at again.
            if (!m_handOverTimer) {
                m_handOverTimer = new QTimer(this);
                m_handOverTimer->setSingleShot(true);
                m_handOverTimer->setInterval(kHandOverRetryMs);
                connect(m_handOverTimer, &QTimer::timeout, this, &MainWindow::DrainHandOvers);
            }
            m_handOverTimer->start();
            return;
        }
        const QByteArray message = m_pendingHandOvers.takeFirst();
        HandOverHold hold(this);
        HandleHandOver(message);
    }
}
