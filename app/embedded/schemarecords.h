#pragma once

#include "keyvaluefile.h"

#include <QString>

// The content of ".orvane-data-schema"; a missing file reads as not present.
struct SchemaVersionRecord
{
    bool present = false;
    qint32 dataSchemaVersion = 0;
    QString migrationId;
};

// One migration's state, kept as the journal ".orvane-data-migration" while it runs and as
// the "manifest" of its backup folder. An empty digest is written as "-".
struct MigrationJournal
{
    QString migrationId;
    qint32 sourceDataSchemaVersion = 0;
    qint32 targetDataSchemaVersion = 1;
    QString phase;
    bool legacyConfigExisted = false;
    bool targetConfigExisted = false;
    QString migratedConfigSha256;
};

// What prepareDataSchema did, for its caller.
struct DataSchemaOutcome
{
    qint32 previousVersion = 0;
    qint32 currentVersion = 0;
    bool migrated = false;         // a fresh migration ran
    bool journalCompleted = false; // a journal was completed (a fresh migration's own too) or rolled back
    QString backupPath;
};

namespace MigrationPhase {
constexpr char Prepared[] = "prepared";
constexpr char BackedUp[] = "backedUp";
constexpr char Applying[] = "applying";
constexpr char Committed[] = "committed";
} // namespace MigrationPhase

// Decimal with optional sign and leading zeros, within the signed 32-bit range.
bool parseInt32Text(const QString &text, qint32 *value);
// "1" or "0".
bool parseFlagText(const QString &text, bool *flag);

QStringList journalKeys();
KeyValueEntries journalEntries(const MigrationJournal &journal);
KeyValueEntries schemaVersionEntries(const SchemaVersionRecord &record);

bool readSchemaVersion(const QString &dataDirectory, SchemaVersionRecord *record, QString *error);
bool readMigrationJournal(const QString &journalPath, MigrationJournal *journal, QString *error,
                          const QString &codePrefix);
bool writeMigrationJournal(const QString &dataDirectory, const MigrationJournal &journal, QString *error);
bool writeBackupManifest(const QString &dataDirectory, const MigrationJournal &journal, QString *error);
bool writeLatestBackupPointer(const QString &dataDirectory, const QString &migrationId, QString *error);

QString workFolderPath(const QString &dataDirectory, const MigrationJournal &journal);
QString backupFolderPath(const QString &dataDirectory, const MigrationJournal &journal);
