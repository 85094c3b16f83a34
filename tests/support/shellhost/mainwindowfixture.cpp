/*
 * Builds and tears down a real main window with its global paths redirected into a temporary
 * folder. The redirection wraps the window's whole life: set before construction, undone after
 * deletion.
 */
#include "mainwindowfixture.h"

#include "appmessagehandler.h"
#include "apppaths.h"
#include "embeddedlog.h"
#include "functool.h"
#include "mainwindow.h"

#include <QSettings>
#include <QStandardPaths>

void MainWindowFixture::EnableTestPaths()
{
    QStandardPaths::setTestModeEnabled(true);
}

MainWindowFixture::MainWindowFixture(bool embedded, const QVariantMap &settings)
{
    if (!settings.isEmpty()) {
        QSettings ini(settingsFile(), QSettings::IniFormat);
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
            ini.setValue(it.key(), it.value());
    }
    SetIniFile(settingsFile());
    SetEmbeddedDataDir(m_dir.path());
    // The program's data folder would be beside the program, shared by every test running.
    FuncTool::SetVYTDirOverride(m_dir.filePath(QStringLiteral("vyt-data")));
    m_window = new MainWindow(embedded);
    AttachMainWindow(m_window);
    m_window->Init();
}

MainWindowFixture::~MainWindowFixture()
{
    // The window goes first, while the paths still point to the temporary folder, so whatever it
    // saves on closing stays there.
    DestroyWindow();
    if (m_handlerInstalled)
        qInstallMessageHandler(m_previousHandler);
    SetEmbeddedDataDir(QString());
    SetIniFile(QString());
    FuncTool::SetVYTDirOverride(QString());
}

QString MainWindowFixture::settingsFile() const
{
    return m_dir.filePath(QStringLiteral("orvane.ini"));
}

void MainWindowFixture::InstallMessageHandler()
{
    // A second install would record the program's own handler as the previous one, and the
    // destructor would then leave it in place.
    if (m_handlerInstalled)
        return;
    m_previousHandler = qInstallMessageHandler(appMessageHandler);
    m_handlerInstalled = true;
}

void MainWindowFixture::DestroyWindow()
{
    if (!m_window)
        return;
    m_window->GetMcpScope().Stop();
    // Detached before deletion, so the global pointer does not outlive the window.
    DetachMainWindow(m_window);
    delete m_window;
    m_window = nullptr;
}
