/*
 * Moves a data directory without a version file to the supported schema version, and settles a run
 * that stopped partway. The journal reaches the disk before the work and backup folders are made
 * and is removed after them, so a run that stops in between can be recognised at the next start.
 * The version file carrying the journal's migration id is the turning point: before it exists the
 * run is undone, afterwards it is finished. Fresh runs and recovered ones share completeMigration,
 * while rollBackMigration is reached through recovery alone.
 */
#include "datamigration.h"

#include "datacleanup.h"
#include "datadirectorynames.h"
#include "datafiles.h"
#include "dataschema.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

// Reported when the disk matches neither side of the journal. Recovery then stops before the
// journal is removed, so the next start meets the same conflict again.
const QString kRecoveryConflict = QStringLiteral("ORVANE_DATA_SCHEMA_RECOVERY_CONFLICT");

// The settings file of embedded mode; its folder must not lead out of the directory.
bool inspectTargetConfig(const QString &dataDirectory, bool *exists, qint64 *size, QString *error)
{
    const QFileInfo folder(dataPath(dataDirectory, DataNames::ConfigFolder));
    // A missing folder passes here, since a first migration has not made it yet. A dangling link
    // counts as an existing entry and is refused.
    if (dataEntryExists(folder) && (!folder.isDir() || folder.isSymLink()))
        return reportDataError(error, QStringLiteral("ORVANE_DATA_SCHEMA_PATH_UNSAFE"));
    return inspectRegularFile(dataPath(dataDirectory, DataNames::TargetConfig), exists, size, error);
}

// Removes "config/orvane.ini" when it is still the copy that the migration made.
bool removeMigratedConfig(const QString &dataDirectory, const MigrationJournal &journal, QString *error)
{
    // With a settings file already there, or no legacy file to copy, the migration put nothing at
    // the target, so there is nothing to take back.
    if (journal.targetConfigExisted || journal.migratedConfigSha256.isEmpty())
        return true;
    bool exists = false;
    if (!inspectTargetConfig(dataDirectory, &exists, nullptr, error))
        return false;
    // The run may have stopped before the copy, or an earlier rollback may have removed it
    // already; both count as done, which lets a rollback be repeated.
    if (!exists)
        return true;
    const QString target = dataPath(dataDirectory, DataNames::TargetConfig);
    QString digest;
    if (!fileSha256Hex(target, &digest, error))
        return false;
    // A different digest means the file was changed after the migration copied it. Deleting it
    // would lose that content, so the rollback stops instead.
    if (digest != journal.migratedConfigSha256)
        return reportDataError(error, kRecoveryConflict);
    // The folder is flushed so that the removal is on disk before the caller goes on to delete the
    // journal, which holds the digest needed to repeat this step.
    if (!QFile::remove(target)
        || !flushFolderToDisk(dataPath(dataDirectory, DataNames::ConfigFolder), nullptr, QString()))
        return reportDataError(error, QStringLiteral("ORVANE_DATA_SCHEMA_RECOVERY_FAILED"));
    notifyDataChange(target);
    return true;
}

// The caller chooses the current version: the journal's target after finishing, its source after a
// rollback. The outcome is optional and may be null.
void recordFinishedJournal(const QString &dataDirectory, const MigrationJournal &journal,
                           qint32 currentVersion, DataSchemaOutcome *outcome)
{
    if (!outcome)
        return;
    outcome->previousVersion = journal.sourceDataSchemaVersion;
    outcome->currentVersion = currentVersion;
    outcome->journalCompleted = true;
    outcome->backupPath = backupFolderPath(dataDirectory, journal);
}

} // namespace

// Must run before the version file is relied on. After a rollback it returns true with the journal
// gone, so prepareDataSchema finds no version file and starts a fresh migration in the same call.
bool recoverInterruptedMigration(const QString &dataDirectory, DataSchemaOutcome *outcome, QString *error)
{
    const QString journalPath = dataPath(dataDirectory, DataNames::JournalFile);
    const QFileInfo info(journalPath);
    if (!dataEntryExists(info))
        return true;
    // Something that is not a plain file still blocks the start: treating it as "no journal" would
    // skip the recovery.
    if (!info.isFile() || info.isSymLink())
        return reportDataError(error, QStringLiteral("ORVANE_DATA_SCHEMA_RECOVERY_REQUIRED"));

    MigrationJournal journal;
    if (!readMigrationJournal(journalPath, &journal, error,
                              QStringLiteral("ORVANE_DATA_SCHEMA_JOURNAL_INVALID")))
        return false;
    // Finishing a journal aimed at another version would record a version this build does not
    // support, so it is left untouched.
    if (journal.targetDataSchemaVersion != supportedDataSchemaVersion())
        return reportDataError(error, QStringLiteral("ORVANE_DATA_SCHEMA_RECOVERY_VERSION_UNSUPPORTED"));

    SchemaVersionRecord version;
    // The direction comes from the version file, not from the journal's phase. For a journal from
    // 0 to 1: version 1 with the same migration id goes forward, no version file goes back, and
    // version 1 with another id is a conflict because 1 is not the source version 0.
    if (!readSchemaVersion(dataDirectory, &version, error))
        return false;
    // Rolled forward, the migration ends as a fresh one does: with the backups pruned.
    if (version.present && version.dataSchemaVersion == journal.targetDataSchemaVersion
        && version.migrationId == journal.migrationId)
        return completeMigration(dataDirectory, journal, outcome, error) && pruneBackups(dataDirectory, error);
    if (version.present && version.dataSchemaVersion != journal.sourceDataSchemaVersion)
        return reportDataError(error, kRecoveryConflict);
    return rollBackMigration(dataDirectory, journal, outcome, error);
}

// Expects the version file of this migration to be on disk. The journal is removed last: if an
// earlier step fails or the process stops, the next start finds it together with the matching
// version file and comes back here.
bool completeMigration(const QString &dataDirectory, const MigrationJournal &journal,
                       DataSchemaOutcome *outcome, QString *error)
{
    if (!writeLatestBackupPointer(dataDirectory, journal.migrationId, error)
        || !removeMigrationFolder(workFolderPath(dataDirectory, journal),
                                  dataPath(dataDirectory, DataNames::WorkRoot), error)
        || !removeRegularFile(dataPath(dataDirectory, DataNames::JournalFile), error))
        return false;
    recordFinishedJournal(dataDirectory, journal, journal.targetDataSchemaVersion, outcome);
    return true;
}

// Undoes the steps while the journal still exists, because its digest, id and phase decide what
// may be removed. A failure at any step returns with the journal in place, so the next start tries
// again.
bool rollBackMigration(const QString &dataDirectory, const MigrationJournal &journal,
                       DataSchemaOutcome *outcome, QString *error)
{
    if (!removeMigratedConfig(dataDirectory, journal, error)
        || !removeMigrationFolder(workFolderPath(dataDirectory, journal),
                                  dataPath(dataDirectory, DataNames::WorkRoot), error))
        return false;
    // From "backedUp" on the backup folder is complete and stays.
    if (journal.phase == QLatin1String(MigrationPhase::Prepared)
        && !removeMigrationFolder(backupFolderPath(dataDirectory, journal),
                                  dataPath(dataDirectory, DataNames::BackupsRoot), error))
        return false;
    // Last on purpose: without the journal, leftovers of this run could no longer be tied to it.
    if (!removeRegularFile(dataPath(dataDirectory, DataNames::JournalFile), error))
        return false;
    recordFinishedJournal(dataDirectory, journal, journal.sourceDataSchemaVersion, outcome);
    return true;
}

bool migrateDataSchema(const QString &dataDirectory, DataSchemaOutcome *outcome, QString *error)
{
    const QString legacy = dataPath(dataDirectory, DataNames::LegacyConfig);
    const QString target = dataPath(dataDirectory, DataNames::TargetConfig);
    bool legacyExists = false;
    bool targetExists = false;
    qint64 legacySize = 0;
    qint64 targetSize = 0;
    // These checks come before the journal is written, so a refusal leaves no journal behind for
    // the next start to recover.
    if (!inspectRegularFile(legacy, &legacyExists, &legacySize, error)
        || !inspectTargetConfig(dataDirectory, &targetExists, &targetSize, error)
        || !checkFreeSpace(dataDirectory, legacySize, targetSize, error))
        return false;

    MigrationJournal journal;
    // Id128 gives 32 hex digits without braces or dashes. The same id goes into the journal and
    // the version file, and recovery compares the two.
    journal.migrationId = QUuid::createUuid().toString(QUuid::Id128).toLower();
    journal.sourceDataSchemaVersion = 0;
    journal.targetDataSchemaVersion = supportedDataSchemaVersion();
    journal.phase = QLatin1String(MigrationPhase::Prepared);
    journal.legacyConfigExisted = legacyExists;
    journal.targetConfigExisted = targetExists;
    // Taken from the legacy file before anything is copied. The target will hold the same bytes,
    // so a rollback can recognise the copy by this digest.
    if (legacyExists && !targetExists && !fileSha256Hex(legacy, &journal.migratedConfigSha256, error))
        return false;
    // Has to precede the folders below: if the run stops while they are being filled, recovery
    // learns from this journal which ones to remove.
    if (!writeMigrationJournal(dataDirectory, journal, error))
        return false;

    const QString workRoot = dataPath(dataDirectory, DataNames::WorkRoot);
    const QString workFolder = workFolderPath(dataDirectory, journal);
    const QString backupsRoot = dataPath(dataDirectory, DataNames::BackupsRoot);
    const QString backupFolder = backupFolderPath(dataDirectory, journal);
    const QString staged = dataPath(workFolder, DataNames::StagedConfig);
    if (!ensureDataFolder(workRoot, error) || !ensureDataFolder(workFolder, error)
        || !ensureDataFolder(backupsRoot, error) || !ensureDataFolder(backupFolder, error))
        return false;
    // Four cases: a legacy file alone is backed up and staged; with both files each is backed up
    // and nothing is staged; a target alone is only backed up; with neither the backup gets just
    // its manifest.
    if (legacyExists
        && (!copyFileAtomically(legacy, dataPath(backupFolder, DataNames::LegacyBackup), error)
            || (!targetExists && !copyFileAtomically(legacy, staged, error))))
        return false;
    if (targetExists && !copyFileAtomically(target, dataPath(backupFolder, DataNames::TargetBackup), error))
        return false;

    // The manifest is written before the journal leaves "prepared". A stop in between makes the
    // rollback delete the backup folder, so the journal never calls a backup complete that has no
    // manifest.
    journal.phase = QLatin1String(MigrationPhase::BackedUp);
    if (!writeBackupManifest(dataDirectory, journal, error) || !writeMigrationJournal(dataDirectory, journal, error))
        return false;
    journal.phase = QLatin1String(MigrationPhase::Applying);
    // The layout comes before the settings copy because it makes the config folder, where the
    // copy's temporary file is placed beside its target.
    if (!writeMigrationJournal(dataDirectory, journal, error) || !ensureDataLayout(dataDirectory, error))
        return false;
    // An existing settings file is never overwritten.
    if (dataEntryExists(QFileInfo(staged)) && !dataEntryExists(QFileInfo(target)) && !copyFileAtomically(staged, target, error))
        return false;

    SchemaVersionRecord version;
    version.present = true;
    version.dataSchemaVersion = journal.targetDataSchemaVersion;
    version.migrationId = journal.migrationId;
    // The turning point of the migration. A stop just before this write is rolled back, a stop
    // just after it is rolled forward.
    if (!writeKeyValueFile(dataPath(dataDirectory, DataNames::SchemaFile), schemaVersionEntries(version),
                           error, QStringLiteral("ORVANE_DATA_SCHEMA_VERSION_WRITE_FAILED")))
        return false;

    // A stop before this write still goes forward, since recovery looks for the version file and
    // its id rather than for this phase.
    journal.phase = QLatin1String(MigrationPhase::Committed);
    if (!writeMigrationJournal(dataDirectory, journal, error)
        || !completeMigration(dataDirectory, journal, outcome, error) || !pruneBackups(dataDirectory, error))
        return false;
    // completeMigration filled in the versions and the backup folder.
    if (outcome)
        outcome->migrated = true;
    return true;
}
