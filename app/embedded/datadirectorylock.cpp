#include "datadirectorylock.h"

#include "datadirectorynames.h"
#include "datafiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

void DataDirectoryLease::release()
{
    if (handle != InvalidHandle) {
        ::close(handle);
        handle = InvalidHandle;
    }
}

bool acquireDataDirectoryLock(DataDirectoryLease &lease, const QString &dataDirectory, QString *error)
{
    lease.release();
    if (QDir::isRelativePath(dataDirectory))
        return reportDataError(error, QStringLiteral("ORVANE_DATA_DIRECTORY_INVALID"));
    const QString directory = QDir::cleanPath(dataDirectory);
    if (!QFileInfo(directory).isDir())
        return reportDataError(error, QStringLiteral("ORVANE_DATA_DIRECTORY_MISSING"));

    // The lock file is made (never followed through a link) and kept, but the lock is
    // taken on the directory itself: a lock on the file would pass to nobody when the file
    // is deleted, and a second process would then lock a new file of the same name.
    // Close-on-exec: a child process must not keep the lock alive after the program ends.
    const QByteArray lockPath = QFile::encodeName(dataPath(directory, DataNames::LockFile));
    const int lockFile = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    int errorNumber = lockFile < 0 ? errno : 0;
    int fd = -1;
    if (lockFile >= 0) {
        ::close(lockFile);
        fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            errorNumber = errno;
    }
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        errorNumber = errno;
        ::close(fd);
    }
    if (errorNumber == EWOULDBLOCK)
        return reportDataError(error, QStringLiteral("ORVANE_DATA_DIRECTORY_BUSY"));
    if (errorNumber != 0)
        return reportDataError(error, QStringLiteral("ORVANE_DATA_DIRECTORY_LEASE_FAILED:%1")
                                          .arg(uint(errorNumber)));
    lease.handle = fd;
    return true;
}
