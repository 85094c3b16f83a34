#include "secondinstance.h"

#include "singleapplication.h"

#include <QFileInfo>
#include <QThread>

namespace {

constexpr int kSendPasses = 10;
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
    const bool start = arguments.size() > 2 && arguments.at(2).toUInt(&ok, 10) == 1 && ok;
    messages.append(start ? QByteArray("start=1") : QByteArray("start=0"));
    return messages;
}

bool IsOtherInstanceRunning(const SingleApplication &app)
{
    return app.isRunning() && SingleApplication::checkSpecAppRunning(MODULE_ORVANE);
}

void HandOverToRunningInstance(SingleApplication &app, const QStringList &arguments)
{
    for (const QByteArray &message : HandOverMessages(arguments))
        SingleApplication::sendSpecMessage(MODULE_ORVANE, message);
    for (int pass = 0; pass < kSendPasses; ++pass) {
        app.checkForSend();
        QThread::msleep(kPassGapMs);
    }
}
