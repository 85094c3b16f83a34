/*
 * Appends log lines to a file, opening and closing it for each message. The folder is "logs" under
 * the data directory when one is set and usable, otherwise a private folder in the user's cache.
 * One mutex guards both the directory setting and the writing, so a change of directory takes
 * effect from the next message and lines from several threads do not mix. A message is dropped
 * silently when the folder or file cannot be opened.
 */
#include "embeddedlog.h"

#include "safefilewriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxMessageChars = 512;
const char kLogName[] = "orvane-embedded.log";

// Created on first use, so logging also works while other static objects are still being
// constructed.
QMutex &LogMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &DataDir()
{
    static QString dir;
    return dir;
}

// A folder of the user's own: created 0700 when missing; an existing one must be a real
// directory (not a link) owned by this user, and loses any group or other rights.
int OpenPrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const QFileInfo info(path);
    // A dangling link does not "exist" but is still a link; it skips creation and is then refused
    // by O_NOFOLLOW.
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkpath(info.absolutePath()))
            return -1;
        // EEXIST means that someone else made the folder in the meantime; the checks below apply
        // to it all the same.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return -1;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    // Mode 0755 & 077 leaves 055, so the folder is set to 0700; 0700 leaves 0 and is not touched.
    // Working on the descriptor changes the very directory that was checked.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The data directory's "logs" folder: made with its parents when missing, never through a
// link at its last step.
int OpenDataLogFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return -1;
    return ::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Reads DataDir(), so the caller must hold LogMutex().
bool UsesDataDir(QString *logs)
{
    const QString dir = DataDir();
    if (dir.isEmpty())
        return false;
    const QString cleaned = QDir::cleanPath(dir);
    const QFileInfo info(cleaned);
    if (!info.isAbsolute() || !info.isDir())
        return false;
    *logs = cleaned + QStringLiteral("/logs");
    return true;
}

QString PrivateFolder()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(cache) + QStringLiteral("/vyt_ai");
}

} // namespace

void SetEmbeddedDataDir(const QString &dataDir)
{
    QMutexLocker lock(&LogMutex());
    DataDir() = dataDir;
}

QString EmbeddedLogFolder()
{
    QMutexLocker lock(&LogMutex());
    QString logs;
    return UsesDataDir(&logs) ? logs : PrivateFolder();
}

void writeEmbeddedLog(const char *level, const QString &message)
{
    QString text = message;
    // Line breaks become spaces so that each message stays on one line.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.truncate(kMaxMessageChars);
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char('Z');
    const QByteArray line = QByteArray("[") + level + "] - " + stamp.toUtf8() + ' ' + text.toUtf8() + '\n';

    QMutexLocker lock(&LogMutex());
    QString logs;
    // Repeats the choice made in EmbeddedLogFolder() because calling that here would lock the
    // non-recursive mutex twice.
    const int folder = UsesDataDir(&logs) ? OpenDataLogFolder(logs) : OpenPrivateFolder(PrivateFolder());
    if (folder < 0)
        return;
    const int fd = CSafeFileWriter::OpenForAppendAt(folder, QByteArray(kLogName), CSafeFileWriter::OwnerOnly);
    ::close(folder);
    if (fd < 0)
        return;
    qsizetype done = 0;
    // write() may take only part of the line, so the rest is sent from where it stopped; an
    // interrupted call is repeated, and other errors give up.
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}
