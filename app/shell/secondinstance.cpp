/*
 * Turns a second start's command line into text messages, queues them for the running instance and
 * pushes the queue out until it is empty or the passes run out. Success is reported only if the
 * queue has drained and the other instance still answers the running check.
 */
#include "secondinstance.h"

#include "singleapplication.h"

#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kSendPasses = 10;
// Ten passes with 30 ms after each unsuccessful one bound the sleeping to about 300 ms.
constexpr int kPassGapMs = 30;

} // namespace

QList<QByteArray> HandOverMessages(const QStringList &arguments)
{
    QList<QByteArray> messages;
    if (arguments.size() > 1 && !arguments.at(1).isEmpty()) {
        const QString path = QFileInfo(arguments.at(1)).absoluteFilePath();
        messages.append("path=\"" + path.toUtf8() + '"');
    }
    bool ok = false;
    // Argument 0 is the program itself, so the start flag is argument 2; "1" gives start=1, while
    // "yes" or a missing argument gives start=0.
    const bool start = arguments.size() > 2 && arguments.at(2).toUInt(&ok, 10) == 1 && ok;
    messages.append(start ? QByteArray("start=1") : QByteArray("start=0"));
    return messages;
}

bool IsOtherInstanceRunning(const SingleApplication &app)
{
    return app.isRunning() && SingleApplication::checkSpecAppRunning(MODULE_ORVANE);
}

bool HandOverToRunningInstance(SingleApplication &app, const QStringList &arguments)
{
    // All messages are queued before the first pass, so path goes ahead of start.
    for (const QByteArray &message : HandOverMessages(arguments))
        SingleApplication::sendSpecMessage(MODULE_ORVANE, message);
    for (int pass = 0; pass < kSendPasses && SingleApplication::pendingMessages() > 0; ++pass) {
        app.checkForSend();
        if (SingleApplication::pendingMessages() > 0)
            QThread::msleep(kPassGapMs);
    }
    // A message to a mailbox that went away in the meantime counts as sent: the instance must
    // still be there afterwards.
    if (SingleApplication::pendingMessages() == 0 && SingleApplication::checkSpecAppRunning(MODULE_ORVANE)) {
        std::fputs("orvane is already running: the command line was handed to it.\n", stdout);
        std::fflush(stdout);
        return true;
    }
    std::fputs("orvane is already running, but the command line could not be handed to it.\n", stderr);
    std::fflush(stderr);
    return false;
}
