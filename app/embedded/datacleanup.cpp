/*
 * Deletes what migrations and atomic writes leave in the data directory: stale temporary files,
 * migration folders, single files and surplus backups. Entries are checked for type, links and,
 * where it applies, name before anything is removed. Removing temporaries is best effort and
 * reports no failure, while the functions returning bool give a code, flush the parent folder and
 * notify the observer only after both steps succeed. Pruning sorts the backups by age and hands
 * each surplus one to removeMigrationFolder, so the same checks apply there.
 */
#include "datacleanup.h"

#include "datadirectorynames.h"
#include "datafiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kKeptBackups = 3;

const QString kCleanupPathUnsafe = QStringLiteral("ORVANE_DATA_SCHEMA_CLEANUP_PATH_UNSAFE");
const QString kCleanupFailed = QStringLiteral("ORVANE_DATA_SCHEMA_CLEANUP_FAILED");

bool isRealFolder(const QFileInfo &info)
{
    // isDir() follows links, so a link to a folder would pass without the second test.
    return info.isDir() && !info.isSymLink();
}

bool holdsLink(const QString &folder)
{
    // The System filter is needed to list links whose target is missing; entryInfoList leaves them
    // out otherwise.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    return std::any_of(entries.cbegin(), entries.cend(),
                       [](const QFileInfo &entry) { return entry.isSymLink(); });
}

// A temporary file of QSaveFile: the target's name, ".", six letters or digits.
bool isTemporaryOf(const QString &fileName, const QStringList &targets)
{
    for (const QString &target : targets) {
        // Seven is the dot plus six characters: for the target "orvane.ini" (10 characters),
        // "orvane.ini.a1B2c3" has 17 and goes on to the character test.
        if (fileName.size() != target.size() + 7 || !fileName.startsWith(target)
            || fileName.at(target.size()) != QLatin1Char('.'))
            continue;
        bool random = true;
        for (int i = target.size() + 1; i < fileName.size() && random; ++i) {
            const QChar c = fileName.at(i);
            // The ASCII limit comes first because isLetterOrNumber() also accepts letters and
            // digits of other scripts.
            random = c.unicode() < 0x80 && c.isLetterOrNumber();
        }
        if (random)
            return true;
    }
    return false;
}

void removeTemporariesIn(const QString &folder, const QStringList &targets)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    bool removed = false;
    for (const QFileInfo &entry : entries) {
        // The Files filter also returns links to files, so links are sorted out here.
        if (entry.isSymLink() || !entry.isFile() || !isTemporaryOf(entry.fileName(), targets))
            continue;
        if (QFile::remove(entry.absoluteFilePath())) {
            removed = true;
            notifyDataChange(entry.absoluteFilePath());
        }
    }
    // One flush after the loop covers all removals in this folder. Its result is ignored, in
    // keeping with the best-effort cleanup.
    if (removed)
        flushFolderToDisk(folder, nullptr, QString());
}

// The migration folders (named by a migration id) of a real root folder.
QStringList migrationFoldersIn(const QString &root)
{
    QStringList folders;
    // A missing or linked root gives an empty list, so the callers' loops do nothing.
    if (!isRealFolder(QFileInfo(root)))
        return folders;
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (isRealFolder(entry) && isLowerHexText(entry.fileName(), 32))
            folders << entry.absoluteFilePath();
    }
    return folders;
}

} // namespace

// Each folder is searched just for the names written in that folder, so a file resembling a
// temporary of some other target stays. Linked folders are not entered.
void removeStaleTemporaryFiles(const QString &dataDirectory)
{
    const QString topNames[] = {QLatin1String(DataNames::SchemaFile), QLatin1String(DataNames::JournalFile),
                                QLatin1String(DataNames::LegacyConfig)};
    removeTemporariesIn(dataDirectory, QStringList(std::begin(topNames), std::end(topNames)));
    const QString config = dataPath(dataDirectory, DataNames::ConfigFolder);
    // TargetConfig contains the "config/" part, but entries are compared by bare name, so only
    // "orvane.ini" is passed.
    if (isRealFolder(QFileInfo(config)))
        removeTemporariesIn(config, {QFileInfo(QLatin1String(DataNames::TargetConfig)).fileName()});
    const QString backupsRoot = dataPath(dataDirectory, DataNames::BackupsRoot);
    if (isRealFolder(QFileInfo(backupsRoot)))
        removeTemporariesIn(backupsRoot, {QLatin1String(DataNames::LatestPointer)});
    const QStringList backupNames = {QLatin1String(DataNames::Manifest), QLatin1String(DataNames::LegacyBackup),
                                     QLatin1String(DataNames::TargetBackup)};
    for (const QString &folder : migrationFoldersIn(backupsRoot))
        removeTemporariesIn(folder, backupNames);
    for (const QString &folder : migrationFoldersIn(dataPath(dataDirectory, DataNames::WorkRoot)))
        removeTemporariesIn(folder, {QLatin1String(DataNames::StagedConfig)});
}

bool removeMigrationFolder(const QString &path, const QString &root, QString *error)
{
    const QFileInfo info(path);
    if (!dataEntryExists(info))
        return true;
    const QFileInfo rootInfo(root);
    // Both sides are cleaned so that a trailing slash or ".." in root does not matter. The parent
    // must equal root: a folder one level deeper is refused even if its name fits.
    const bool plainMigrationFolder =
        isRealFolder(info) && isRealFolder(rootInfo)
        && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(rootInfo.absoluteFilePath())
        && isLowerHexText(info.fileName(), 32);
    if (!plainMigrationFolder || holdsLink(path))
        return reportDataError(error, kCleanupPathUnsafe);
    // Flushing root makes the removal itself durable. If only the flush fails, the call reports
    // failure although the folder is gone, and a repeated call succeeds because the path is
    // missing.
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
    // The tests run from left to right, so a folder or link is refused before any removal is
    // tried.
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
    // Sorts the oldest first. On equal times the greater name comes first and is pruned first,
    // which keeps the choice independent of the listing order.
    std::sort(folders.begin(), folders.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime timeA = a.lastModified();
        const QDateTime timeB = b.lastModified();
        if (timeA != timeB)
            return timeA < timeB;
        return a.fileName() > b.fileName();
    });
    // With five folders the loop removes two and stops at three. A failure ends it at once;
    // folders removed before that stay removed.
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
