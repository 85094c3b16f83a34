#pragma once

#include "fakeprompter.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtGlobal>

#include <memory>

class MainWindow;

// The program's real MainWindow, built in-process as main builds it: constructed (normal or
// embedded), made g_mainWindow, then initialised. Every modal interaction goes to the scripted
// prompter (prompter()); the settings file, the program's data folder and the embedded log live
// in a temporary folder (settingsFile(), folder()). The destructor clears g_mainWindow before it
// deletes the window, restores the message handler when InstallMessageHandler was called, stops
// any MCP server the test started, and points the settings and the data folder back to their
// defaults.
//
// settings ("group/key" to value) are written into the settings file before the window is
// built, as a user's earlier choices (the language, say) that the window reads at construction.
//
// Call EnableTestPaths() once, in initTestCase (before the first QStandardPaths lookup), so that
// nothing a window writes reaches the user's real folders.
class MainWindowFixture
{
public:
    static void EnableTestPaths();

    explicit MainWindowFixture(bool embedded = false, const QVariantMap &settings = QVariantMap());
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    MainWindow *window() const { return m_window; }
    MainWindow *operator->() const { return m_window; }
    FakePrompter &prompter() { return m_prompter; }
    QString folder() const { return m_dir.path(); }
    QString settingsFile() const;

    // Routes Qt's messages through the program's handler (to the run log and the embedded
    // log in folder()/logs) until the fixture ends.
    void InstallMessageHandler();

    // Deletes the window as main's teardown does; later calls do nothing.
    void DestroyWindow();

private:
    QTemporaryDir m_dir;
    FakePrompter m_prompter;
    MainWindow *m_window = nullptr;
    bool m_handlerInstalled = false;
    QtMessageHandler m_previousHandler = nullptr;
};
