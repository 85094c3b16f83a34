#include "shammailbox.h"

#include <QFile>
#include <QList>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether a segment exists under the key ftok() gives the file (one of another user counts).
bool segmentKeyTaken(const QByteArray &path)
{
    const key_t key = ::ftok(path.constData(), 'Q');
    return key != key_t(-1) && (::shmget(key, 0, 0) >= 0 || errno != ENOENT);
}

// Makes the missing key file at path on an inode whose key no segment holds: candidates are
// made beside it until one's key is free, which is then linked to the path. None of our
// segments is live while its key file is missing. Where the file exists, or cannot be made,
// Qt's rules decide as before.
void makeFreeKeyFile(const QByteArray &path)
{
    if (::access(path.constData(), F_OK) == 0)
        return;
    constexpr int kAttempts = 16;
    QList<QByteArray> made; // kept until the end, so that each attempt gets an inode of its own
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QByteArray candidate = path + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(attempt);
        const int fd = ::open(candidate.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0640);
        if (fd < 0)
            break;
        ::close(fd);
        made.append(candidate);
        if (!segmentKeyTaken(candidate)) {
            // Fails when another start made the file meanwhile: that one holds.
            [[maybe_unused]] const int linked = ::link(candidate.constData(), path.constData());
            break;
        }
    }
    for (const QByteArray &file : made)
        ::unlink(file.constData());
}

} // namespace

ShamMailbox::ShamMailbox(const QString &key)
{
    setKey(key);
}

ShamMailbox::~ShamMailbox()
{
    detach();
}

void ShamMailbox::setKey(const QString &key)
{
    detach();
    // The key file's path as Qt makes it for the key; the segment is then used by that path
    // alone, which leaves Qt's semaphore out.
    m_memory.setNativeKey(key.isEmpty() ? QString() : QSharedMemory(key).nativeKey());
}

bool ShamMailbox::create(int size, QSharedMemory::AccessMode mode)
{
    detach();
    makeFreeKeyFile(QFile::encodeName(nativeKey()));
    if (!m_memory.create(size, mode))
        return false;
    if (!openLockFile()) {
        m_memory.detach();
        return false;
    }
    return true;
}

bool ShamMailbox::attach(QSharedMemory::AccessMode mode)
{
    detach();
    if (!m_memory.attach(mode))
        return false;
    // Without its lock the segment cannot be used; it counts as attached all the same, so that
    // the guard's attach-and-detach still removes a segment that a crashed instance left.
    openLockFile();
    return true;
}

bool ShamMailbox::detach()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    return m_memory.isAttached() && m_memory.detach();
}

bool ShamMailbox::openLockFile()
{
    const int fd = ::open(QFile::encodeName(nativeKey()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat state = {};
    if (::fstat(fd, &state) != 0 || !S_ISREG(state.st_mode) || state.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool ShamMailbox::lock()
{
    if (m_lockFd < 0)
        return false;
    int result;
    do {
        result = ::flock(m_lockFd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void ShamMailbox::unlock()
{
    if (m_lockFd >= 0)
        ::flock(m_lockFd, LOCK_UN);
}

bool ShamMailbox::ownedByThisUser() const
{
    // Qt keys its System V segments by ftok() of the key file with the project id 'Q'.
    const key_t key = ::ftok(QFile::encodeName(nativeKey()).constData(), 'Q');
    if (key == key_t(-1))
        return false;
    const int id = ::shmget(key, 0, 0);
    if (id < 0)
        return false;
    struct shmid_ds state = {};
    if (::shmctl(id, IPC_STAT, &state) != 0)
        return false;
    const uid_t self = ::geteuid();
    return state.shm_perm.uid == self && state.shm_perm.cuid == self;
}
