/*
 * Builds the data folder path and keeps the ini path in a function-local static, guarded by a
 * mutex so that threads can read and set it.
 */
#include "apppaths.h"

#include "functool.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace {

const char kDefaultIni[] = "orvane.ini";

QMutex &IniMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &IniPath()
{
    static QString path = QLatin1String(kDefaultIni);
    return path;
}

} // namespace

QString GetDataDir()
{
    const QString dir = FuncTool::GetVYTDir() + QLatin1String("orvane/");
    QDir().mkpath(dir);
    return dir;
}

QString GetIniFile()
{
    QMutexLocker lock(&IniMutex());
    // The copy is made before the lock is released.
    return IniPath();
}

void SetIniFile(const QString &path)
{
    QString cleaned;
    if (path.isEmpty()) {
        cleaned = QLatin1String(kDefaultIni);
    } else {
        QString p = path;
        // Comes before cleanPath so that backslash segments count too: "a\b\..\c.ini" ends as
        // "a/c.ini".
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        cleaned = QDir::cleanPath(p);
    }
    QMutexLocker lock(&IniMutex());
    IniPath() = cleaned;
}
