#pragma once

// Helpers shared by the data-directory tests: file contents, tree snapshots, a folder whose
// entries cannot change, and the helper child process.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file of the given size without writing its bytes.
inline bool makeSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

inline int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Sets the folder's modification time the given number of seconds into the past.
inline bool ageFolder(const QString &path, int secondsAgo)
{
    struct timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

// The value of one key of a key=value file, read loosely.
inline QString keyValueOf(const QString &path, const QString &key)
{
    const QList<QByteArray> lines = readBytes(path).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(key.toLatin1() + '='))
            return QString::fromLatin1(line.mid(key.size() + 1));
    }
    return QString();
}

inline QStringList folderNames(const QString &path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Every entry under the folder: relative path to content ("<dir>" for folders, the target
// for links), to show that a refused start changed nothing.
inline QMap<QString, QByteArray> snapshotTree(const QString &root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray content;
        if (info.isSymLink())
            content = "<link>" + QFile::encodeName(info.symLinkTarget());
        else if (info.isDir())
            content = "<dir>";
        else
            content = readBytes(path);
        tree.insert(base.relativeFilePath(path), content);
    }
    return tree;
}

// Takes away the right to add or remove entries of a folder: its write bits for a normal
// user, its immutable flag for root, who ignores write bits.
class FrozenFolder
{
public:
    explicit FrozenFolder(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            m_frozen = ::chmod(m_path.constData(), 0500) == 0;
            return;
        }
        m_frozen = setImmutable(true);
    }
    ~FrozenFolder()
    {
        if (!m_frozen)
            return;
        if (::geteuid() != 0)
            ::chmod(m_path.constData(), 0700);
        else
            setImmutable(false);
    }
    FrozenFolder(const FrozenFolder &) = delete;
    FrozenFolder &operator=(const FrozenFolder &) = delete;

    bool isFrozen() const { return m_frozen; }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QByteArray m_path;
    bool m_frozen = false;
};

#define FREEZE_OR_SKIP(name, path)                                                        \
    FrozenFolder name(path);                                                              \
    if (!name.isFrozen())                                                                 \
        QSKIP("this filesystem cannot make a folder unwritable for the current user")

// The helper program beside the tests (see datadirchild.cpp), read line by line.
class HelperChild
{
public:
    HelperChild() { m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~HelperChild()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

    bool start(const QStringList &arguments)
    {
        m_process.start(QStringLiteral(ORVANE_DATADIR_CHILD), arguments);
        return m_process.waitForStarted(10000);
    }

    // The next line of its output; empty once it has ended with nothing more to say.
    QString nextLine(int timeoutMs = 30000)
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(timeoutMs)) {
                if (m_process.canReadLine())
                    break;
                return QString();
            }
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    // Reads lines until one begins with the prefix; returns it, or empty.
    QString lineStartingWith(const QString &prefix)
    {
        for (QString line = nextLine(); !line.isEmpty(); line = nextLine()) {
            if (line.startsWith(prefix))
                return line;
        }
        return QString();
    }

    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // Closes its input, which lets a waiting child end on its own.
    bool finish()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
};
