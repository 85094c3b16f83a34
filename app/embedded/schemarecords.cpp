/*
 * Converts the schema version file, the migration journal, the backup manifest and the backup
 * pointer between records and key=value lines. Both readers let readKeyValueFile settle the exact
 * key set, then check the values in locals and store the caller's record last. Journal and
 * manifest share one entry list, so readMigrationJournal fits the format of either. The writers do
 * not check the record's values; the two for backups call ensureDataFolder before they write.
 */
#include "schemarecords.h"

#include "datadirectorynames.h"
#include "datafiles.h"

#include <QFileInfo>

#include <limits>

namespace {

const QString kFormatVersion = QStringLiteral("formatVersion");
const QString kDataSchemaVersion = QStringLiteral("dataSchemaVersion");
const QString kMigrationId = QStringLiteral("migrationId");
const QString kSourceVersion = QStringLiteral("sourceDataSchemaVersion");
const QString kTargetVersion = QStringLiteral("targetDataSchemaVersion");
const QString kPhase = QStringLiteral("phase");
const QString kLegacyExisted = QStringLiteral("legacyConfigExisted");
const QString kTargetExisted = QStringLiteral("targetConfigExisted");
const QString kDigest = QStringLiteral("migratedConfigSha256");
// Stands for "no digest" in the file, because the key=value reader refuses an empty value.
const QString kNoDigest = QStringLiteral("-");

const QString kVersionInvalid = QStringLiteral("ORVANE_DATA_SCHEMA_VERSION_INVALID");

QString flagText(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Accepts one optional sign and then digits only: "+5" and "007" pass, while "", "-" and " 5"
// fail. With a null value it only tests the text.
bool parseInt32Text(const QString &text, qint32 *value)
{
    int pos = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-'))) {
        negative = text.at(0) == QLatin1Char('-');
        pos = 1;
    }
    if (pos >= text.size())
        return false;
    // The negative range reaches one further: "-2147483648" passes, "2147483648" does not. The
    // minimum is widened to 64 bits before it is negated, since its magnitude does not fit in
    // qint32.
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min())
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const ushort u = text.at(pos).unicode();
        if (u < '0' || u > '9')
            return false;
        // The limit is tested after each digit, so magnitude is at most 2147483648 before the next
        // step and at most 21474836489 after it. That fits in qint64, so text of any length cannot
        // overflow.
        magnitude = magnitude * 10 + (u - '0');
        if (magnitude > limit)
            return false;
    }
    if (value)
        *value = qint32(negative ? -magnitude : magnitude);
    return true;
}

bool parseFlagText(const QString &text, bool *flag)
{
    // Only the two spellings that flagText writes are accepted; "01" or "true" fails.
    if (text != QLatin1String("1") && text != QLatin1String("0"))
        return false;
    if (flag)
        *flag = text == QLatin1String("1");
    return true;
}

// Must name the same keys as journalEntries. The reader demands exactly this set, so a key added
// in one place alone makes newly written journals fail with ":FORMAT_INVALID".
QStringList journalKeys()
{
    return {kFormatVersion, kMigrationId, kSourceVersion, kTargetVersion,
            kPhase,         kLegacyExisted, kTargetExisted, kDigest};
}

// The list order is the line order in the file, and formatVersion is the constant 1 that the
// reader insists on. An empty id or phase would be written as an empty value, which cannot be read
// back.
KeyValueEntries journalEntries(const MigrationJournal &journal)
{
    return {
        {kFormatVersion, QStringLiteral("1")},
        {kMigrationId, journal.migrationId},
        {kSourceVersion, QString::number(journal.sourceDataSchemaVersion)},
        {kTargetVersion, QString::number(journal.targetDataSchemaVersion)},
        {kPhase, journal.phase},
        {kLegacyExisted, flagText(journal.legacyConfigExisted)},
        {kTargetExisted, flagText(journal.targetConfigExisted)},
        {kDigest, journal.migratedConfigSha256.isEmpty() ? kNoDigest : journal.migratedConfigSha256},
    };
}

KeyValueEntries schemaVersionEntries(const SchemaVersionRecord &record)
{
    return {
        {kFormatVersion, QStringLiteral("1")},
        {kDataSchemaVersion, QString::number(record.dataSchemaVersion)},
        {kMigrationId, record.migrationId},
    };
}

bool readSchemaVersion(const QString &dataDirectory, SchemaVersionRecord *record, QString *error)
{
    const QString path = dataPath(dataDirectory, DataNames::SchemaFile);
    const QFileInfo info(path);
    // A missing file is a success, not an error: the record is reset to its defaults, and present
    // is set to true only after a file has passed the checks below.
    if (!dataEntryExists(info)) {
        if (record)
            *record = SchemaVersionRecord();
        return true;
    }
    // isFile() follows links and is true for a link to a regular file, so links need their own
    // test.
    if (!info.isFile() || info.isSymLink())
        return reportDataError(error, QStringLiteral("ORVANE_DATA_SCHEMA_VERSION_PATH_UNSAFE"));

    QMap<QString, QString> values;
    // Failures in here carry a suffix such as ":SIZE_INVALID"; a bad value found further down
    // reports the code without one.
    if (!readKeyValueFile(path, {kFormatVersion, kDataSchemaVersion, kMigrationId}, &values, error,
                          kVersionInvalid))
        return false;
    qint32 format = 0;
    qint32 version = 0;
    if (!parseInt32Text(values.value(kFormatVersion), &format) || format != 1
        || !parseInt32Text(values.value(kDataSchemaVersion), &version) || version <= 0
        || !isLowerHexText(values.value(kMigrationId), 32))
        return reportDataError(error, kVersionInvalid);
    if (record) {
        record->present = true;
        record->dataSchemaVersion = version;
        record->migrationId = values.value(kMigrationId);
    }
    return true;
}

bool readMigrationJournal(const QString &journalPath, MigrationJournal *journal, QString *error,
                          const QString &codePrefix)
{
    QMap<QString, QString> values;
    if (!readKeyValueFile(journalPath, journalKeys(), &values, error, codePrefix))
        return false;

    MigrationJournal read;
    qint32 format = 0;
    read.migrationId = values.value(kMigrationId);
    // The parse calls fill the local record while the condition is evaluated, so the range tests
    // must stay behind them. The source may be 0 and the target must be higher: 0 to 1 and 2 to 5
    // pass, 3 to 3 and 3 to 2 fail.
    if (!parseInt32Text(values.value(kFormatVersion), &format) || format != 1
        || !isLowerHexText(read.migrationId, 32)
        || !parseInt32Text(values.value(kSourceVersion), &read.sourceDataSchemaVersion)
        || !parseInt32Text(values.value(kTargetVersion), &read.targetDataSchemaVersion)
        || read.sourceDataSchemaVersion < 0
        || read.targetDataSchemaVersion <= read.sourceDataSchemaVersion
        || !parseFlagText(values.value(kLegacyExisted), &read.legacyConfigExisted)
        || !parseFlagText(values.value(kTargetExisted), &read.targetConfigExisted))
        return reportDataError(error, codePrefix + QStringLiteral(":FORMAT_INVALID"));

    read.phase = values.value(kPhase);
    // The phase is compared exactly, case included, and has its own code so that it can be told
    // from a malformed number or flag.
    if (read.phase != QLatin1String(MigrationPhase::Prepared)
        && read.phase != QLatin1String(MigrationPhase::BackedUp)
        && read.phase != QLatin1String(MigrationPhase::Applying)
        && read.phase != QLatin1String(MigrationPhase::Committed))
        return reportDataError(error, codePrefix + QStringLiteral(":PHASE_INVALID"));

    const QString digest = values.value(kDigest);
    if (digest != kNoDigest && !isLowerHexText(digest, 64))
        return reportDataError(error, codePrefix + QStringLiteral(":DIGEST_INVALID"));
    // Reverses the step in journalEntries, so in memory an empty string, never "-", means that
    // there is no digest.
    read.migratedConfigSha256 = digest == kNoDigest ? QString() : digest;

    if (journal)
        *journal = read;
    return true;
}

bool writeMigrationJournal(const QString &dataDirectory, const MigrationJournal &journal, QString *error)
{
    return writeKeyValueFile(dataPath(dataDirectory, DataNames::JournalFile), journalEntries(journal),
                             error, QStringLiteral("ORVANE_DATA_SCHEMA_JOURNAL_WRITE_FAILED"));
}

bool writeBackupManifest(const QString &dataDirectory, const MigrationJournal &journal, QString *error)
{
    const QString folder = backupFolderPath(dataDirectory, journal);
    // The root comes before the folder inside it, and && stops at the first failure, so the
    // manifest is written only after both folders were accepted.
    return ensureDataFolder(dataPath(dataDirectory, DataNames::BackupsRoot), error)
           && ensureDataFolder(folder, error)
           && writeKeyValueFile(dataPath(folder, DataNames::Manifest), journalEntries(journal), error,
                                QStringLiteral("ORVANE_DATA_SCHEMA_BACKUP_MANIFEST_FAILED"));
}

bool writeLatestBackupPointer(const QString &dataDirectory, const QString &migrationId, QString *error)
{
    // The root is checked first: the pointer must never be written through a link.
    const QString root = dataPath(dataDirectory, DataNames::BackupsRoot);
    // The pointer stores the id and no path; the folder follows from it by the rule in
    // backupFolderPath.
    return ensureDataFolder(root, error)
           && writeKeyValueFile(dataPath(root, DataNames::LatestPointer),
                                {{kFormatVersion, QStringLiteral("1")}, {kMigrationId, migrationId}},
                                error, QStringLiteral("ORVANE_DATA_SCHEMA_BACKUP_POINTER_FAILED"));
}

// The id must be set before this is called, since an empty one would give the shared root itself.
// An id that came through readMigrationJournal is 32 hexadecimal digits and so holds no separator
// or "..".
QString workFolderPath(const QString &dataDirectory, const MigrationJournal &journal)
{
    return dataPath(dataDirectory, DataNames::WorkRoot) + QLatin1Char('/') + journal.migrationId;
}

QString backupFolderPath(const QString &dataDirectory, const MigrationJournal &journal)
{
    return dataPath(dataDirectory, DataNames::BackupsRoot) + QLatin1Char('/') + journal.migrationId;
}
