#include "cprojectrecovery.h"

#include "functool.h"
#include "pubactions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kGroup = QStringLiteral("RECOVERY");
const QString kShownKey = QStringLiteral("SHOWN");
const QString kSuffix = QStringLiteral(".orvane");

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Creates the file (never an existing one, never through a link), writes every byte and makes
// them durable.
bool WriteNewFile(const QString &path, const QByteArray &text, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, SystemError());
        return false;
    }
    const char *data = text.constData();
    qint64 left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *error = QStringLiteral("%1: %2").arg(path, written < 0 ? SystemError() : QStringLiteral("short write"));
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            return false;
        }
        data += written;
        left -= written;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        *error = QStringLiteral("%1: %2").arg(path, SystemError());
        ::unlink(QFile::encodeName(path).constData());
        return false;
    }
    return true;
}

} // namespace

QString CProjectRecovery::Folder()
{
    return FuncTool::GetAppDataDir() + QStringLiteral("recovery/");
}

QString CProjectRecovery::Write(const QString &projectPath, const QByteArray &text, QString *error)
{
    QString localError;
    if (!error)
        error = &localError;
    const QString folder = Folder();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1: %2").arg(folder, QStringLiteral("cannot create the folder"));
        return QString();
    }
    // Only the user may list or read what is kept here.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QString base = QFileInfo(projectPath).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("untitled");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = attempt == 0 ? QStringLiteral("%1-%2%3").arg(base, stamp, kSuffix)
                                          : QStringLiteral("%1-%2-%3%4").arg(base, stamp).arg(attempt).arg(kSuffix);
        const QString path = folder + name;
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        if (WriteNewFile(path, text, error))
            return path;
        if (errno != EEXIST)
            return QString();
    }
    *error = QStringLiteral("%1: %2").arg(folder, QStringLiteral("no free file name"));
    return QString();
}

QStringList CProjectRecovery::TakeUnannounced(const QString &iniFile)
{
    const QFileInfoList files = QDir(Folder()).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files,
                                                            QDir::Time | QDir::Reversed);
    CPubActions settings(false);
    const QStringList shown = settings.GetStringList(kGroup, kShownKey, QStringList(), iniFile);
    QStringList present;
    QStringList fresh;
    for (const QFileInfo &file : files) {
        const QString path = file.absoluteFilePath();
        present << path;
        if (!shown.contains(path))
            fresh << path;
    }
    if (present != shown)
        settings.WriteStringList(kGroup, kShownKey, present, iniFile);
    return fresh;
}
