#pragma once

#include <QString>

// The write lock of one data directory: an open descriptor of the directory that holds an
// exclusive flock (the lock file beside it only marks the directory). Only one lease, in any process, can hold a directory at a time; the
// operating system drops the lock when the process ends, also when it crashes.
struct DataDirectoryLease
{
    static constexpr int InvalidHandle = -1;

    DataDirectoryLease() = default;
    ~DataDirectoryLease() { release(); }
    DataDirectoryLease(const DataDirectoryLease &) = delete;
    DataDirectoryLease &operator=(const DataDirectoryLease &) = delete;

    // Closes the descriptor when one is held; an empty lease stays empty.
    void release();

    int handle = InvalidHandle;
};

// Gives up what the lease held, makes the directory's ".orvane-data-write.lock" (owner-only
// when missing, never written or removed) and locks the directory. Codes:
// "ORVANE_DATA_DIRECTORY_INVALID", "_MISSING", "_BUSY" and "_LEASE_FAILED:<errno>".
bool acquireDataDirectoryLock(DataDirectoryLease &lease, const QString &dataDirectory, QString *error);
