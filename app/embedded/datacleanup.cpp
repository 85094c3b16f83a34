#include "datacleanup.h"

#include "datadirectorynames.h"
#include "datafiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kKeptBackups = 3;

const QString kCleanupPathUnsafe = QStringLiteral("ORVANE_DATA_SCHEMA_CLEANUP_PATH_UNSAFE");
const QString kCleanupFailed = QStringLiteral("ORVANE_DATA_SCHEMA_CLEANUP_FAILED");

bool isRealFolder(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink();
}

bool holdsLink(const QString &folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    return std::any_of(entries.cbegin(), entries.cend(),
                       [](const QFileInfo &entry) { return entry.isSymLink(); });
}

} // namespace

bool removeMigrationFolder(const QString &path, const QString &root, QString *error)
{
    const QFileInfo info(path);
    if (!dataEntryExists(info))
        return true;
    const QFileInfo rootInfo(root);
    const bool plainMigrationFolder =
        isRealFolder(info) && isRealFolder(rootInfo)
        && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(rootInfo.absoluteFilePath())
        && isLowerHexText(info.fileName(), 32);
    if (!plainMigrationFolder || holdsLink(path))
        return reportDataError(error, kCleanupPathUnsafe);
    if (!QDir(path).removeRecursively() || !flushFolderToDisk(root, nullptr, QString()))
        return reportDataError(error, kCleanupFailed);
    notifyDataChange(path);
    return true;
}

bool removeRegularFile(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!dataEntryExists(info))
        return true;
    if (!info.isFile() || info.isSymLink() || !QFile::remove(path)
        || !flushFolderToDisk(info.absolutePath(), nullptr, QString()))
        return reportDataError(error, kCleanupFailed);
    notifyDataChange(path);
    return true;
}

bool pruneBackups(const QString &dataDirectory, QString *error)
{
    const QString root = dataPath(dataDirectory, DataNames::BackupsRoot);
    const QFileInfo rootInfo(root);
    if (!dataEntryExists(rootInfo))
        return true;

    QFileInfoList folders = QDir(root).entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(folders.begin(), folders.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime timeA = a.lastModified();
        const QDateTime timeB = b.lastModified();
        if (timeA != timeB)
            return timeA < timeB;
        return a.fileName() > b.fileName();
    });
    while (folders.size() > kKeptBackups) {
        const QFileInfo oldest = folders.takeFirst();
        // A folder that is not ours stays, and so would the count: stop instead of looping.
        if (!isLowerHexText(oldest.fileName(), 32))
            return reportDataError(error, kCleanupPathUnsafe);
        if (!removeMigrationFolder(oldest.absoluteFilePath(), root, error))
            return false;
    }
    return true;
}
