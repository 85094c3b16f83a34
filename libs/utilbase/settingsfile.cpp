#include "settingsfile.h"

#include "functool.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the run knows of one settings file beyond its bytes on disk.
struct Held
{
    QString refusal;      // not used at all
    QString writeFailure; // the last write did not reach the file
    QByteArray text;      // the settings in force, while either of the two is set
};

QMutex g_mutex;

QHash<QString, Held> &Files()
{
    static QHash<QString, Held> files;
    return files;
}

void Refuse(const QString &path, const QString &reason)
{
    Files()[path].refusal = reason;
    qWarning().noquote() << CSettingsFile::tr("设置文件未使用, 本次运行使用默认设置且不写入该文件: %1").arg(reason);
}

// Where a link that points nowhere leads is no place to create a settings file.
bool IsDanglingLink(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() && !info.exists();
}

} // namespace

QByteArray CSettingsFile::Read(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    const auto held = Files().constFind(path);
    if (held != Files().constEnd() && (!held->refusal.isEmpty() || !held->writeFailure.isEmpty()))
        return held->text;
    QFile file;
    QString error;
    if (!FuncTool::OpenRegularFile(file, path, QIODevice::ReadOnly, &error, true)) {
        // A file that does not open for another reason (its permissions) is not replaced
        // either: the user may mean it to stay as it is.
        Refuse(path, error);
        return QByteArray();
    }
    if (!file.isOpen())
        return QByteArray();
    const QByteArray text = file.read(MAX_FILE_SIZE + 1);
    if (text.size() > MAX_FILE_SIZE) {
        Refuse(path, tr("设置文件超过 %1 字节: %2").arg(MAX_FILE_SIZE).arg(path));
        return QByteArray();
    }
    return text;
}

bool CSettingsFile::Write(const QString &path, const QByteArray &text, QString *error)
{
    QMutexLocker lock(&g_mutex);
    Held &held = Files()[path];
    QString failure = held.refusal;
    if (failure.isEmpty()) {
        if (!FuncTool::CheckRegularFile(path, &failure, true)) {
            Refuse(path, failure);
        } else if (IsDanglingLink(path)) {
            failure = tr("设置文件是指向不存在位置的链接: %1").arg(path);
            Refuse(path, failure);
        }
    }
    if (failure.isEmpty()) {
        QSaveFile file(path);
        // Replaced by a rename only: writing in place could write into whatever the path
        // has become meanwhile.
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly)) {
            failure = QStringLiteral("%1: %2").arg(path, file.errorString());
        } else if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0 || file.write(text) != text.size()
                   || !file.flush() || ::fsync(file.handle()) != 0) {
            failure = QStringLiteral("%1: %2").arg(path, FuncTool::WriteFailureText(file, text.size()));
            file.cancelWriting();
        } else if (!file.commit()) {
            failure = QStringLiteral("%1: %2").arg(path, file.errorString());
        }
    }
    if (failure.isEmpty()) {
        held = Held();
        Files().remove(path);
        return true;
    }
    if (held.refusal.isEmpty())
        held.writeFailure = failure;
    held.text = text;
    if (error)
        *error = failure;
    return false;
}

QString CSettingsFile::Refusal(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    return Files().value(path).refusal;
}

QString CSettingsFile::WriteFailure(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    return Files().value(path).writeFailure;
}

void CSettingsFile::RestrictToOwner(const QString &path)
{
    if (!Refusal(path).isEmpty())
        return;
    QFile file;
    if (FuncTool::OpenRegularFile(file, path, QIODevice::ReadOnly, nullptr, true) && file.isOpen())
        ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
}
