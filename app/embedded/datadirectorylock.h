#pragma once

#include <QString>

// The write lock of one data directory: an open descriptor of its lock file that holds an
// exclusive flock. Only one lease, in any process, can hold a directory at a time; the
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

// Gives up what the lease held, then locks the directory's ".orvane-data-write.lock"
// (created owner-only when missing, never written or removed). Codes:
// "ORVANE_DATA_DIRECTORY_INVALID", "_MISSING", "_BUSY" and "_LEASE_FAILED:<errno>".
bool acquireDataDirectoryLock(DataDirectoryLease &lease, const QString &dataDirectory, QString *error);
