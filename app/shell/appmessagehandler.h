#pragma once

#include <QString>
#include <QtGlobal>

class IMainWindowHost;

// The process-wide Qt message handler: a message containing "ORVANE_EMBEDDED_DIAGNOSTIC" is
// copied to the embedded log at level INFO (any type, either mode); debug messages go nowhere
// else; every other message that does not begin "QWindowsWindow::setGeometry" goes to the
// main window's run log while g_mainWindow is set. Runs on whichever thread logs.
void appMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);

// Sets g_mainWindow. The handler forwards only while it is set.
void AttachMainWindow(IMainWindowHost *window);
// Clears g_mainWindow when it points to window, after any message being forwarded to it has
// been handed over; from then on no message reaches the window. Call before deleting it.
void DetachMainWindow(IMainWindowHost *window);

// Writes the text and a line feed to the standard error in the local 8-bit encoding, at once.
void PrintError(const QString &text);
