/*
 * Writes a file by filling a temporary one beside it and swapping the two names. Open resolves the
 * target and creates the temporary, Write or File() fills it, and Commit flushes, syncs and closes
 * it before Replace gives it the target's name. A name in m_temporary marks a file still to be
 * deleted: Cancel, which the destructor also calls, removes it, and a successful Commit clears the
 * name. The two append functions use no temporary and write to the file in place, under the same
 * rule that it must be a regular one.
 */
#include "safefilewriter.h"

#include "functool.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links followed at most from the chosen path to the file at their end (the system's own
// bound for one path).
constexpr int kMaxLinks = 40;

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// How the path is named in a text: a link with the file at its end.
QString Shown(const QString &path, const QString &target)
{
    return target == path ? path : QStringLiteral("%1 -> %2").arg(path, target);
}

// What the rename replaces or creates; false with errno when it cannot be done atomically
// on this filesystem (EINVAL, ENOSYS, ENOTSUP).
bool RenameFlags(const QByteArray &from, const QByteArray &to, unsigned int flags)
{
    // RENAME_NOREPLACE fails with EEXIST when the target exists, RENAME_EXCHANGE with ENOENT when
    // it is missing; Replace relies on both to notice a change.
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags) == 0;
}

bool Unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

void SyncFolder(const QString &path)
{
    // The new name is an entry of the folder, which syncing the file alone need not make durable.
    // Failure is ignored, since the target has been replaced by then.
    const int fd = ::open(Native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

CSafeFileWriter::CSafeFileWriter(const QString &path, Options options) : m_path(path), m_options(options)
{
}

CSafeFileWriter::~CSafeFileWriter()
{
    Cancel();
}

bool CSafeFileWriter::ResolveTarget(const QString &path, Options options, QString &target, bool &exists,
                                    QString *error, bool writable)
{
    QString refusal;
    target = path;
    exists = false;
    if (path.isEmpty()) {
        refusal = tr("未指定文件");
    } else {
        // Each round looks at one name without following it. With a -> b -> c and FollowLinks, the
        // first two rounds move target to b and then c, and the third judges c. A missing path
        // that is no link passes with exists false.
        for (int hop = 0;; ++hop) {
            struct stat info = {};
            if (::lstat(Native(target).constData(), &info) != 0) {
                // Saved at once, since building the text below may change errno.
                const int cause = errno;
                if (cause != ENOENT)
                    refusal = tr("无法访问文件: %1 (%2)").arg(Shown(path, target), SystemError(cause));
                else if (target != path)
                    refusal = tr("是指向不存在位置的链接, 不写入: %1").arg(Shown(path, target));
                break;
            }
            if (S_ISLNK(info.st_mode)) {
                if (!(options & FollowLinks)) {
                    refusal = tr("是符号链接, 不写入: %1").arg(path);
                    break;
                }
                // Rounds 0 to 39 may each follow a link; a link found in round 40 is refused,
                // which also ends a circle of links.
                if (hop >= kMaxLinks) {
                    refusal = tr("无法访问文件: %1 (%2)").arg(path, SystemError(ELOOP));
                    break;
                }
                // Qt gives an absolute path here, with a relative link resolved from the link's
                // own folder.
                const QString next = QFileInfo(target).symLinkTarget();
                if (next.isEmpty()) {
                    refusal = tr("无法访问文件: %1 (%2)").arg(Shown(path, target), SystemError(EINVAL));
                    break;
                }
                target = next;
                continue;
            }
            exists = true;
            if (!S_ISREG(info.st_mode)) {
                refusal = tr("不是普通文件(%1), 不写入: %2").arg(FuncTool::FileKindText(info.st_mode), Shown(path, target));
            } else if (options & NewOnly) {
                refusal = tr("文件已存在, 不覆盖: %1").arg(Shown(path, target));
            } else if (writable && ::access(Native(target).constData(), W_OK) != 0) {
                // Replacing by rename needs write permission on the folder only, so the file's own
                // mode has to be asked for separately.
                refusal = tr("无法写入文件: %1 (%2)").arg(Shown(path, target), SystemError(errno));
            }
            break;
        }
    }
    if (refusal.isEmpty())
        return true;
    if (error)
        *error = refusal;
    return false;
}

bool CSafeFileWriter::CheckTarget(const QString &path, Options options, QString *error)
{
    QString target;
    bool exists = false;
    return ResolveTarget(path, options, target, exists, error, false);
}

bool CSafeFileWriter::Open(QString *error)
{
    // Opening again drops a temporary file left from an earlier Open.
    Cancel();
    bool exists = false;
    if (!ResolveTarget(m_path, m_options, m_target, exists, error, true))
        return false;
    mode_t mode = 0666;
    if (m_options & OwnerOnly) {
        mode = S_IRUSR | S_IWUSR;
    } else if (exists) {
        struct stat info = {};
        // Keeps the permission bits and drops the file type: 0100644 becomes 0644.
        if (::stat(Native(m_target).constData(), &info) == 0)
            mode = info.st_mode & 07777;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int fd = -1;
    int cause = 0;
    // Only a name already taken leads to another try; other errors end the loop at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        QString name = m_target + QLatin1Char('.');
        // The array's size counts the closing zero, so one less gives the 62 letters and digits,
        // indexes 0 to 61.
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
        // A new file is made as any file of the user's would be (the umask applies); the mode
        // of one it replaces is kept.
        fd = ::open(Native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    (m_options & OwnerOnly) || exists ? mode_t(S_IRUSR | S_IWUSR) : mode);
        cause = errno;
        if (fd >= 0)
            m_temporary = name;
        else if (cause != EEXIST)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = tr("无法写入文件: %1 (%2)").arg(Shown(m_path, m_target), SystemError(cause));
        return false;
    }
    // The file starts out owner-only and gets its final mode here. fchmod ignores the umask: with
    // umask 022, a kept mode of 0664 would come out of open as 0644.
    if ((m_options & OwnerOnly) || exists)
        ::fchmod(fd, mode);
    // On success m_file owns the descriptor and closes it; only the failure path closes it by
    // hand.
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        RemoveTemporary();
        if (error)
            *error = tr("无法写入文件: %1 (%2)").arg(Shown(m_path, m_target), m_file.errorString());
        return false;
    }
    m_expected = 0;
    m_writeFailed = false;
    return true;
}

bool CSafeFileWriter::Write(const QByteArray &bytes)
{
    // Counted even after a failure, so that Commit can name the full size that was wanted. The
    // failure flag stays set until the next Open.
    m_expected += bytes.size();
    if (!m_writeFailed && m_file.write(bytes) != bytes.size())
        m_writeFailed = true;
    return !m_writeFailed;
}

bool CSafeFileWriter::Commit(QString *error)
{
    QString failure;
    if (!m_file.isOpen()) {
        failure = tr("文件未打开");
    } else {
        // flush hands QFile's buffer to the system and fsync takes it to the disk. Both must come
        // before the rename, or a crash could leave the target's name on incomplete contents.
        const bool flushed = m_file.flush();
        if (m_writeFailed || !flushed || m_file.error() != QFileDevice::NoError) {
            // Bytes written through File() are not counted: one past where the file stopped
            // names a size limit that stopped it.
            const qint64 size = qMax(m_expected, m_file.pos() + 1);
            failure = FuncTool::WriteFailureText(m_file, size);
        } else if (::fsync(m_file.handle()) != 0) {
            failure = SystemError(errno);
        }
    }
    if (failure.isEmpty()) {
        // An error can still show up at the close, so it is checked before the target is touched.
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            failure = m_file.errorString();
    }
    if (failure.isEmpty() && !Replace(&failure))
        failure = failure.isEmpty() ? tr("无法替换文件") : failure;
    if (!failure.isEmpty()) {
        // Deletes the temporary file. A text that does not already begin with the path gets it put
        // in front.
        Cancel();
        if (error)
            *error = failure.startsWith(m_path) ? failure
                                                : QStringLiteral("%1: %2").arg(Shown(m_path, m_target), failure);
        return false;
    }
    // The name is no longer this object's file, so the destructor must not delete it.
    m_temporary.clear();
    SyncFolder(m_target);
    return true;
}

bool CSafeFileWriter::Replace(QString *error)
{
    const QByteArray from = Native(m_temporary);
    const QByteArray to = Native(m_target);
    const QString shown = Shown(m_path, m_target);
    // A few rounds: the target may appear or vanish between the look and the rename.
    for (int round = 0; round < 4; ++round) {
        // The look decides the way: a missing target is created with RENAME_NOREPLACE, an existing
        // one swapped with RENAME_EXCHANGE. When the target appears (EEXIST) or vanishes (ENOENT)
        // in between, the next round looks again.
        struct stat info = {};
        if (::lstat(to.constData(), &info) != 0) {
            if (errno != ENOENT) {
                *error = tr("无法访问文件: %1 (%2)").arg(shown, SystemError(errno));
                return false;
            }
            if (RenameFlags(from, to, RENAME_NOREPLACE))
                return true;
            if (errno == EEXIST)
                continue;
            if (!Unsupported(errno)) {
                *error = SystemError(errno);
                return false;
            }
            // Without the flag: a hard link is made only where nothing is.
            if (::link(from.constData(), to.constData()) == 0) {
                ::unlink(from.constData());
                // Both names stood for the same file after the link; removing the temporary one
                // leaves the target.
                return true;
            }
            if (errno == EEXIST)
                continue;
            *error = SystemError(errno);
            return false;
        }
        // Checked again, because a file may have appeared since Open.
        if (m_options & NewOnly) {
            *error = tr("文件已存在, 不覆盖: %1").arg(shown);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            *error = tr("不是普通文件(%1), 不写入: %2").arg(FuncTool::FileKindText(info.st_mode), shown);
            return false;
        }
        // The swap is one step, so the target's name stands for either the old file or the new one
        // throughout. The old one is deleted only after its kind has been checked.
        if (RenameFlags(from, to, RENAME_EXCHANGE)) {
            // What the exchange took out of the target's place is now under the temporary name.
            struct stat replaced = {};
            if (::lstat(from.constData(), &replaced) == 0 && !S_ISREG(replaced.st_mode)) {
                // Swapped in since the look: it goes back, untouched.
                RenameFlags(from, to, RENAME_EXCHANGE);
                *error = tr("不是普通文件(%1), 不写入: %2").arg(FuncTool::FileKindText(replaced.st_mode), shown);
                // After the exchange back, the temporary name holds the new file again, and
                // Commit's Cancel deletes it.
                return false;
            }
            ::unlink(from.constData());
            return true;
        }
        if (errno == ENOENT)
            continue;
        if (!Unsupported(errno)) {
            *error = SystemError(errno);
            return false;
        }
        // Where the exchange is unsupported, a plain rename replaces the target in one step,
        // resting on the look at the start of this round.
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
        *error = SystemError(errno);
        return false;
    }
    *error = tr("文件在写入时被反复改变: %1").arg(shown);
    return false;
}

void CSafeFileWriter::Cancel()
{
    // Does nothing after a successful Commit, when the file is closed and the temporary name
    // empty.
    if (m_file.isOpen())
        m_file.close();
    RemoveTemporary();
}

void CSafeFileWriter::RemoveTemporary()
{
    if (!m_temporary.isEmpty()) {
        ::unlink(Native(m_temporary).constData());
        m_temporary.clear();
    }
}

bool CSafeFileWriter::WriteFile(const QString &path, const QByteArray &bytes, Options options, QString *error)
{
    CSafeFileWriter writer(path, options);
    if (!writer.Open(error))
        return false;
    // The result may be ignored here, because Commit fails when a write fell short.
    writer.Write(bytes);
    return writer.Commit(error);
}

bool CSafeFileWriter::OpenForAppend(QFile &file, const QString &path, Options options, QString *error)
{
    file.close();
    QString target;
    bool exists = false;
    // NewOnly is taken out, since appending to an existing file is the normal case.
    if (!ResolveTarget(path, options & ~NewOnly, target, exists, error, true))
        return false;
    // The end of the link is opened without following a link again: a path swapped for one
    // since the look is refused.
    if (!FuncTool::OpenRegularFile(file, target, QIODevice::WriteOnly | QIODevice::Append, error, true, false))
        return false;
    // Also narrows the mode of a file that existed before.
    if (options & OwnerOnly)
        ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    return true;
}

int CSafeFileWriter::OpenForAppendAt(int folder, const QByteArray &name, Options options)
{
    const int noFollow = (options & FollowLinks) ? 0 : AT_SYMLINK_NOFOLLOW;
    struct stat info = {};
    // A failed look is not an error yet: a missing file is created by the open below, and other
    // causes fail there with their own errno.
    if (::fstatat(folder, name.constData(), &info, noFollow) == 0 && !S_ISREG(info.st_mode)) {
        errno = S_ISLNK(info.st_mode) ? ELOOP : EINVAL;
        return -1;
    }
    // Never waits on a named pipe swapped in since the look; what was opened is looked at again.
    const int fd = ::openat(folder, name.constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                                | ((options & FollowLinks) ? 0 : O_NOFOLLOW),
                            (options & OwnerOnly) ? S_IRUSR | S_IWUSR : 0666);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Writes block as usual again, and the descriptor is now the caller's to close.
    return fd;
}
