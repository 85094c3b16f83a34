#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

class SingleApplication;

// A second start in normal mode hands its command line to the running instance and ends. The
// messages, in order: "path=\"<absolute project path>\"" when a project was named, then
// "start=1" when the second argument reads as 1, else "start=0" (which raises the running
// window). The running instance's MainWindow::receiveMessage understands them.
QList<QByteArray> HandOverMessages(const QStringList &arguments);

// True when another live process of this program holds the single-instance mailbox.
bool IsOtherInstanceRunning(const SingleApplication &app);

// Writes the messages into the running instance's mailbox (a second instance's own send thread
// never runs, so this sends them itself, retrying for a short while when the mailbox is full)
// and says on the standard output that it did; false, said on the standard error, when they
// could not all be delivered.
bool HandOverToRunningInstance(SingleApplication &app, const QStringList &arguments);
