/*
 * Switches the interface language, acts on text messages handed to the window, keeps the
 * recent-projects list and registers the file association. A message is queued first and reaches
 * HandleHandOver through DrainHandOvers, where it may open a project or start a connection. The
 * recent list lives in the settings file and is read afresh for each change, so the menu actions
 * show a change only after updateRecentFileActions has run.
 */
#include "mainwindow.h"

#include "apppaths.h"
#include "capturetranslator.h"
#include "cfileassociation.h"
#include "frmsvd.h"
#include "pubactions.h"
#include "translations.h"
#include "traymessagedlg.h"
#include "varwintranslator.h"
#include "velawidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QStandardPaths>
#include <QTextDocument>

namespace {

constexpr int kRecentProjects = 10;

} // namespace

void MainWindow::LoadLanguage(int language)
{
    CTranslations::LoadTranslations(language);
    if (language == 1) {
        // Taken out before loading, so a failed load leaves the texts untranslated by
        // m_translator. Values other than 1 also end without it.
        QCoreApplication::removeTranslator(&m_translator);
        if (m_translator.load(QStringLiteral(":/orvane_en")))
            QCoreApplication::installTranslator(&m_translator);
    } else {
        QCoreApplication::removeTranslator(&m_translator);
    }
    VelaWidget::loadLanguage(language);
    VarwinTranslator::Load(language);
    CaptureTranslator::Load(language);
    // The register browser keeps a translator of its own.
    if (m_frmSvd)
        m_frmSvd->InitLanguage(enumLanguage(language));
}

void MainWindow::receiveMessage(uchar sender, const QByteArray &message)
{
    Q_UNUSED(sender)
    // In arrival order, once nothing holds them back (mainwindow_leave.cpp).
    m_pendingHandOvers.append(message);
    // With no hold, closing or modal dialog in the way, the message is handled before this
    // returns; otherwise it stays queued for a later drain.
    DrainHandOvers();
}

void MainWindow::HandleHandOver(const QByteArray &message)
{
    const QString text = QString::fromUtf8(message);
    qDebug().noquote() << "share memory recv message: " << text << "Handle cmd";
    // Shown as the text it is, whatever it holds.
    TrayMessageDlg::showTip(QStringLiteral("share memory"), Qt::convertFromPlainText(text), TrayMessageDlg::TipUpdate,
                            true);

    // The key ends at the first "="; the value, a path among them, may hold more.
    const int equals = text.indexOf(QLatin1Char('='));
    // A message without "=" has been shown as a tip by now and does nothing more.
    if (equals < 0)
        return;
    const QString key = text.left(equals);
    QString value = text.mid(equals + 1);
    if (key == QLatin1String("path")) {
        // One quote is taken off each end, so path="/a/b=c.orvane" gives /a/b=c.orvane.
        if (value.startsWith(QLatin1Char('"')))
            value.remove(0, 1);
        if (value.endsWith(QLatin1Char('"')))
            value.chop(1);
        if (value != m_projPath)
            OpenProj(value);
    } else if (key == QLatin1String("start")) {
        bool ok = false;
        const int start = value.toInt(&ok);
        // Only "start=1" connects, and only with a project open and no connection yet; the window
        // comes to the front for any start value.
        if (ok && start == 1 && !m_projPath.isEmpty() && !IsConnected())
            DoConnect();
        showMaximized();
        raise();
        activateWindow();
    }
}

void MainWindow::AddRecentProj()
{
    if (m_projPath.isEmpty())
        return;
    CPubActions settings(false);
    QStringList projects =
        settings.GetStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), QStringList(), GetIniFile());
    // Removing the path first moves a known project to the front instead of listing it twice. A
    // new one added to ten makes eleven, and the oldest drops out.
    projects.removeAll(m_projPath);
    projects.prepend(m_projPath);
    while (projects.size() > kRecentProjects)
        projects.removeLast();
    settings.WriteStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), projects, GetIniFile());
    if (m_frmSvd)
        settings.WriteInt(QStringLiteral("SVD"), QStringLiteral("CHIP"), m_frmSvd->GetChipType(), GetIniFile());
}

void MainWindow::updateRecentFileActions()
{
    CPubActions settings(false);
    const QStringList projects =
        settings.GetStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), QStringList(), GetIniFile());
    const int shown = qMin(projects.size(), m_recentFileActs.size());
    for (int i = 0; i < m_recentFileActs.size(); ++i) {
        QAction *action = m_recentFileActs.at(i);
        if (i < shown) {
            // The path is filled in last, so a "%1" inside it is not taken for a placeholder.
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(projects.at(i)));
            action->setData(projects.at(i));
            action->setVisible(true);
        } else {
            // Hiding matters beyond the menu: OpenLastProj triggers the first action only if it is
            // visible.
            action->setVisible(false);
        }
    }
}

void MainWindow::RemoveRecentProj(const QString &path)
{
    CPubActions settings(false);
    QStringList projects =
        settings.GetStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), QStringList(), GetIniFile());
    // Matches the exact text of the entry; a path not in the list leaves it unchanged.
    projects.removeAll(path);
    settings.WriteStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), projects, GetIniFile());
}

void MainWindow::RegisterFileType()
{
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dataDir.isEmpty())
        return;
    QString error;
    const CFileAssociation::Outcome outcome = CFileAssociation::Install(
        dataDir, configDir, QCoreApplication::applicationFilePath(), true, &error);
    // An outcome that is neither Failed nor Written is passed over without a log line.
    if (outcome == CFileAssociation::Failed)
        qDebug().noquote() << "file association not written:" << error;
    else if (outcome == CFileAssociation::Written)
        qDebug().noquote() << "Finish reg edit." << "type = " << CFileAssociation::MIME_TYPE
                           << "shell = " << CFileAssociation::ExecValue(QCoreApplication::applicationFilePath());
}
