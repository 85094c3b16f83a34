#include "appmessagehandler.h"

#include "embeddedlog.h"
#include "frmlog.h"
#include "imainwindowhost.h"
#include "mainwindow.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

#include <cstdio>

namespace {

// Forwarding holds it for reading, attaching and detaching for writing: a window is never
// cleared (and then deleted) while a message is on its way into it.
QReadWriteLock &ForwardLock()
{
    static QReadWriteLock lock(QReadWriteLock::Recursive);
    return lock;
}

// A message logged while this thread is already inside the handler (by the run log itself)
// goes to the embedded log rules only.
thread_local bool t_inHandler = false;

} // namespace

void appMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    Q_UNUSED(context)
    if (text.contains(QLatin1String("ORVANE_EMBEDDED_DIAGNOSTIC")))
        writeEmbeddedLog("INFO", text);
    if (type == QtDebugMsg)
        return;
    if (text.startsWith(QLatin1String("QWindowsWindow::setGeometry")))
        return;
    // Warnings and errors also reach a terminal (or whoever started the program), so a start
    // that refused its project says why without the window.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        const QByteArray line = QStringLiteral("[%1] %2\n").arg(FrmLog::LevelText(type), text).toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    if (t_inHandler)
        return;
    t_inHandler = true;
    {
        QReadLocker lock(&ForwardLock());
        if (auto *window = dynamic_cast<MainWindow *>(g_mainWindow.get()))
            window->AppendLog(type, text);
    }
    t_inHandler = false;
}

void AttachMainWindow(IMainWindowHost *window)
{
    QWriteLocker lock(&ForwardLock());
    g_mainWindow = window;
}

void DetachMainWindow(IMainWindowHost *window)
{
    QWriteLocker lock(&ForwardLock());
    if (g_mainWindow.get() == window)
        g_mainWindow = nullptr;
}

void PrintError(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
