/*
 * Names the entries of the data directory in one place and joins them to a folder path.
 */
#pragma once

#include <QString>

// Entries of the embedded data directory and of its migration and backup folders.
namespace DataNames {
constexpr char LockFile[] = ".orvane-data-write.lock";
constexpr char SchemaFile[] = ".orvane-data-schema";
constexpr char JournalFile[] = ".orvane-data-migration";
constexpr char WorkRoot[] = ".orvane-data-migration-work";
constexpr char BackupsRoot[] = ".orvane-data-backups";
constexpr char LatestPointer[] = "latest";
constexpr char Manifest[] = "manifest";
constexpr char ConfigFolder[] = "config";
constexpr char LegacyConfig[] = "orvane.ini";
// Relative to the data directory and already including ConfigFolder, unlike the bare names around
// it; take the file name part before comparing it with directory entries.
constexpr char TargetConfig[] = "config/orvane.ini";
constexpr char StagedConfig[] = "orvane.ini";
constexpr char LegacyBackup[] = "legacy-orvane.ini";
constexpr char TargetBackup[] = "target-orvane.ini";
} // namespace DataNames

// Joins with one slash and does not clean the result.
inline QString dataPath(const QString &folder, const char *name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}
