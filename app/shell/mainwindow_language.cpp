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

namespace {

constexpr int kRecentProjects = 10;

} // namespace

void MainWindow::LoadLanguage(int language)
{
    CTranslations::LoadTranslations(language);
    if (language == 1) {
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
    DrainHandOvers();
}

void MainWindow::HandleHandOver(const QByteArray &message)
{
    const QString text = QString::fromUtf8(message);
    qDebug().noquote() << "share memory recv message: " << text << "Handle cmd";
    TrayMessageDlg::showTip(QStringLiteral("share memory"), text.toHtmlEscaped(), TrayMessageDlg::TipUpdate, true);

    const QStringList parts = text.split(QLatin1Char('='));
    if (parts.size() < 2)
        return;
    const QString key = parts.at(0);
    QString value = parts.at(1);
    if (key == QLatin1String("path")) {
        if (value.startsWith(QLatin1Char('"')))
            value.remove(0, 1);
        if (value.endsWith(QLatin1Char('"')))
            value.chop(1);
        if (value != m_projPath)
            OpenProj(value);
    } else if (key == QLatin1String("start")) {
        bool ok = false;
        const int start = value.toInt(&ok);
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
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(projects.at(i)));
            action->setData(projects.at(i));
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
}

void MainWindow::RemoveRecentProj(const QString &path)
{
    CPubActions settings(false);
    QStringList projects =
        settings.GetStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), QStringList(), GetIniFile());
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
    if (outcome == CFileAssociation::Failed)
        qDebug().noquote() << "file association not written:" << error;
    else if (outcome == CFileAssociation::Written)
        qDebug().noquote() << "Finish reg edit." << "type = " << CFileAssociation::MIME_TYPE
                           << "shell = " << CFileAssociation::ExecValue(QCoreApplication::applicationFilePath());
}
