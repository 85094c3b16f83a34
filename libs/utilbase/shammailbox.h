#pragma once

#include "utilbase_global.h"

#include <QSharedMemory>
#include <QString>

// The shared-memory segment of a mailbox of the family, keyed by a mailbox key
// (SingleApplication::MailboxKey). The segment is a System V one, keyed as Qt keys it: ftok() of a
// key file in the temporary folder. Its lock is an flock() of that key file, which ends with the
// process that holds it. (Qt's own lock is a System V semaphore keyed by a second key file,
// which ftok()'s 16 bits of inode can put on a stranger's live semaphore: taken over, waited on
// for ever while its value is 0, or refused when another user's.)
class UTILBASE_EXPORT ShamMailbox
{
public:
    explicit ShamMailbox(const QString &key = QString());
    ~ShamMailbox();
    ShamMailbox(const ShamMailbox &) = delete;
    ShamMailbox &operator=(const ShamMailbox &) = delete;

    // Detaches from any segment first.
    void setKey(const QString &key);
    // The key file's path.
    QString nativeKey() const { return m_memory.nativeKey(); }

    // Makes the segment, and first its key file when missing, on an inode whose System V key no
    // live segment holds (a new key file can fold onto the key of a segment made from another
    // folder's file: many programs, each with a temporary folder of its own, on one file system).
    bool create(int size, QSharedMemory::AccessMode mode = QSharedMemory::ReadWrite);
    bool attach(QSharedMemory::AccessMode mode = QSharedMemory::ReadWrite);
    // Detaches; the last process to detach removes the segment and its key file.
    bool detach();
    bool isAttached() const { return m_memory.isAttached(); }
    QSharedMemory::SharedMemoryError error() const { return m_memory.error(); }
    QString errorString() const { return m_memory.errorString(); }

    void *data() { return m_memory.data(); }
    int size() const { return m_memory.size(); }

    // Waits for the lock of the attached segment; false when it cannot be had (not attached, the
    // key file gone or not this user's).
    bool lock();
    void unlock();

    // Whether the segment under the key (attached or not) was made by this process's user and
    // still belongs to it: another user's segment under our key (made to catch our messages) is
    // not ours, nor is one whose state cannot be read.
    bool ownedByThisUser() const;

private:
    bool openLockFile();

    QSharedMemory m_memory;
    int m_lockFd = -1;
};
