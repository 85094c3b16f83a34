/*
 * Runs prepareDataSchema against throwaway data directories and compares the resulting files, the
 * error code and the outcome record with what is expected. The tests fall into four groups: first
 * migrations, refusals that must leave the tree unchanged, recovery from a journal left by an
 * interrupted run, and cleanup of old backups and temporary files. Recovery tests build the
 * interrupted state by hand with interruptedLegacyMigration, and its direction depends on the
 * version file: absent means roll back and migrate again, present with the same id means finish.
 * The tests share nothing but the fixed constants, because init gives each one a new directory.
 */
#include "datadirfixture.h"
#include "datafiles.h"
#include "dataschema.h"
#include "keyvaluefile.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

// Both ids have the form the code accepts, 32 lower-case hex digits. They contain letters, so
// toUpper() turns them into ids that must be refused. Being fixed, they also differ from the
// random id of a fresh migration.
const QString kOldId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kOtherId = QStringLiteral("fedcba9876543210fedcba9876543210");
// The two settings texts differ, so a comparison shows which file a copy came from and whether an
// existing target was overwritten.
const QByteArray kLegacy = "[MCP]\nAPIKEY=legacy-secret\nPORT=9124\n";
const QByteArray kTarget = "[MCP]\nAPIKEY=target-secret\n";

QString sha256(const QByteArray &bytes)
{
    // toHex() gives lower-case digits, the only spelling the journal accepts for a digest; see the
    // "upper-case digest" row.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// previous, current, migrated, journal completed and backup folder in one comparable text.
QString describe(const DataSchemaOutcome &outcome)
{
    // The path goes in last, so a percent sign in it cannot be taken for a later placeholder. With
    // no backup the text ends in a space: "1 1 0 0 " is a start that found version 1 and had
    // nothing to do.
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(outcome.previousVersion)
        .arg(outcome.currentVersion)
        .arg(int(outcome.migrated))
        .arg(int(outcome.journalCompleted))
        .arg(outcome.backupPath);
}

} // namespace

class TestDataSchema : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void emptyDirectoryMigrates();
    void legacySettingsAreCopied();
    void existingTargetIsKept();
    void versionOneIsNotMigratedAgain();
    void versionFileRefusals_data();
    void versionFileRefusals();
    void unsafeOrUnusableEntries_data();
    void unsafeOrUnusableEntries();
    void unwritableDirectoryChangesNothing();

    void journalRefusals_data();
    void journalRefusals();
    void rollBackRemovesTheCopyAndMigratesAfresh();
    void rollBackRefusesEditedSettings();
    void rollBackKeepsBackupFromBackedUpOn_data();
    void rollBackKeepsBackupFromBackedUpOn();
    void rollForwardAfterVersionFile_data();
    void rollForwardAfterVersionFile();
    void rollBackFailures();
    void rollForwardDoesNotWriteThroughALink();

    void pruningKeepsThreeNewest();
    void rollForwardPrunesToo();
    void staleTemporaryFilesAreRemoved();
    void pruningStopsAtAFolderItMayNotRemove_data();
    void pruningStopsAtAFolderItMayNotRemove();

private:
    // Turns a name relative to the data directory into a full path; backup() builds on it for the
    // folder of one migration.
    QString p(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }
    QString backup(const QString &id) const { return p(".orvane-data-backups/" + id); }
    // Tests that look only at the error pass nullptr as the outcome.
    bool prepare(DataSchemaOutcome *outcome, QString *error) { return prepareDataSchema(m_dir->path(), outcome, error); }
    // settingsCopied tells whether the copy had already reached config/orvane.ini when the
    // migration stopped. The version file is not written here, so without a further call to
    // writeVersionFile the state is one to roll back.
    MigrationJournal interruptedLegacyMigration(const QString &phase, bool settingsCopied);
    void writeVersionFile(int version, const QString &id);

    QScopedPointer<QTemporaryDir> m_dir;
};

void TestDataSchema::init()
{
    // Qt Test calls init() before each test function and each data row. reset() deletes the
    // previous QTemporaryDir, which removes its folder from disk, so no row sees the files of
    // another.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// The state that a migration of the legacy settings leaves when it stops at the phase.
MigrationJournal TestDataSchema::interruptedLegacyMigration(const QString &phase, bool settingsCopied)
{
    MigrationJournal journal;
    journal.migrationId = kOldId;
    journal.phase = phase;
    // These three fields must agree with the files written below: legacy settings existed, no
    // target did, and the digest is that of the bytes to be copied. Recovery compares the digest
    // with config/orvane.ini before it removes that file.
    journal.legacyConfigExisted = true;
    journal.targetConfigExisted = false;
    journal.migratedConfigSha256 = sha256(kLegacy);
    writeBytes(p("orvane.ini"), kLegacy);
    writeBytes(backup(kOldId) + "/legacy-orvane.ini", kLegacy);
    // The manifest marks a finished backup, so a migration stopped in "prepared" has a backup
    // folder without one.
    if (phase != QLatin1String("prepared"))
        writeKeyValueFile(backup(kOldId) + "/manifest", journalEntries(journal), nullptr, "M");
    // The work copy is left in place as well, so that recovery has something to clean up in the
    // work folder.
    writeBytes(p(".orvane-data-migration-work/" + kOldId + "/orvane.ini"), kLegacy);
    if (settingsCopied)
        writeBytes(p("config/orvane.ini"), kLegacy);
    // The journal is what makes the next prepare() recover first. The record is also returned, so
    // that journalRefusals can change one entry and write it again.
    writeKeyValueFile(p(".orvane-data-migration"), journalEntries(journal), nullptr, "J");
    return journal;
}

void TestDataSchema::writeVersionFile(int version, const QString &id)
{
    // With the id of the journal this stands for a migration that got as far as its version file;
    // with another id or version it contradicts the journal.
    SchemaVersionRecord record;
    record.dataSchemaVersion = version;
    record.migrationId = id;
    QVERIFY(writeKeyValueFile(p(".orvane-data-schema"), schemaVersionEntries(record), nullptr, "V"));
}

void TestDataSchema::emptyDirectoryMigrates()
{
    DataSchemaOutcome outcome;
    QString error;
    // QVERIFY2 prints the error code when the call fails, which a plain QVERIFY would not show.
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));

    // The id is made at random during the migration, so it is read back here and used to build the
    // expected paths and texts.
    const QString id = keyValueOf(p(".orvane-data-schema"), "migrationId");
    QVERIFY(isLowerHexText(id, 32));
    // The whole file is compared, which also fixes the order of the keys and the final newline.
    QCOMPARE(readBytes(p(".orvane-data-schema")),
             "formatVersion=1\ndataSchemaVersion=1\nmigrationId=" + id.toLatin1() + "\n");
    for (const char *folder : {"config", "projects", "logs", "cache", "vyt-data"})
        QVERIFY2(QFileInfo(p(folder)).isDir(), folder);
    // Without legacy settings there is nothing to copy, and no empty settings file is made up in
    // their place.
    QVERIFY(!QFileInfo::exists(p("config/orvane.ini")));
    QVERIFY(!QFileInfo::exists(p(".orvane-data-migration")));
    QCOMPARE(folderNames(p(".orvane-data-migration-work")), QStringList());
    QCOMPARE(folderNames(p(".orvane-data-backups")), QStringList{id});
    // The manifest stands alone because there were no settings to back up.
    QCOMPARE(QDir(backup(id)).entryList(QDir::Files), QStringList{"manifest"});
    // The manifest keeps the phase in which it was written. It does not follow the journal to the
    // later phases, so "backedUp" is right even after a complete migration.
    QCOMPARE(keyValueOf(backup(id) + "/manifest", "phase"), QStringLiteral("backedUp"));
    // A lone dash takes the place of the digest when no settings were copied.
    QCOMPARE(keyValueOf(backup(id) + "/manifest", "migratedConfigSha256"), QStringLiteral("-"));
    QCOMPARE(readBytes(p(".orvane-data-backups/latest")), "formatVersion=1\nmigrationId=" + id.toLatin1() + "\n");
    // From version 0 to 1, migrated, and the journal brought to its end within the same call.
    QCOMPARE(describe(outcome), "0 1 1 1 " + backup(id));

    // Owner-only: the backups hold the settings and their API key.
    QCOMPARE(modeOf(p(".orvane-data-backups")), 0700);
    QCOMPARE(modeOf(backup(id)), 0700);
    QCOMPARE(modeOf(p(".orvane-data-schema")), 0600);
    QCOMPARE(modeOf(backup(id) + "/manifest"), 0600);
}

void TestDataSchema::legacySettingsAreCopied()
{
    QVERIFY(writeBytes(p("orvane.ini"), kLegacy));
    // Owner read and write plus read for others is 0604. This differs from the 0600 expected of
    // the copies, so the checks below show both that the copies do not inherit the mode and that
    // the original keeps its own.
    QFile::setPermissions(p("orvane.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    DataSchemaOutcome outcome;
    QString error;
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));

    QCOMPARE(readBytes(p("config/orvane.ini")), kLegacy);
    QCOMPARE(readBytes(p("orvane.ini")), kLegacy);
    QCOMPARE(modeOf(p("orvane.ini")), 0604); // the legacy file is never changed
    const QString folder = outcome.backupPath;
    QCOMPARE(readBytes(folder + "/legacy-orvane.ini"), kLegacy);
    QCOMPARE(modeOf(folder + "/legacy-orvane.ini"), 0600);
    QCOMPARE(modeOf(p("config/orvane.ini")), 0600);
    // A backup of the target is made only if there was a target before the migration, which
    // targetConfigExisted=0 in the manifest records too.
    QVERIFY(!QFileInfo::exists(folder + "/target-orvane.ini"));
    QCOMPARE(keyValueOf(folder + "/manifest", "migratedConfigSha256"), sha256(kLegacy));
    QCOMPARE(keyValueOf(folder + "/manifest", "legacyConfigExisted"), QStringLiteral("1"));
    QCOMPARE(keyValueOf(folder + "/manifest", "targetConfigExisted"), QStringLiteral("0"));
}

void TestDataSchema::existingTargetIsKept()
{
    // Both files exist here, and the one in config wins: it is kept, the legacy text is not merged
    // into it, and both go into the backup.
    QVERIFY(writeBytes(p("orvane.ini"), kLegacy));
    QVERIFY(writeBytes(p("config/orvane.ini"), kTarget));
    DataSchemaOutcome outcome;
    QString error;
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));
    QCOMPARE(readBytes(p("config/orvane.ini")), kTarget);
    QCOMPARE(readBytes(outcome.backupPath + "/legacy-orvane.ini"), kLegacy);
    QCOMPARE(readBytes(outcome.backupPath + "/target-orvane.ini"), kTarget);
    // Nothing was copied, hence the dash, although legacy settings did exist. Recovery therefore
    // has no copy of its own to remove in such a case.
    QCOMPARE(keyValueOf(outcome.backupPath + "/manifest", "migratedConfigSha256"), QStringLiteral("-"));
    QCOMPARE(keyValueOf(outcome.backupPath + "/manifest", "targetConfigExisted"), QStringLiteral("1"));
}

void TestDataSchema::versionOneIsNotMigratedAgain()
{
    QString error;
    QVERIFY(prepare(nullptr, &error));
    // Kept to show that the second start leaves the version file as it was, including the random
    // id.
    const QByteArray version = readBytes(p(".orvane-data-schema"));
    QVERIFY(writeBytes(p("orvane.ini"), kLegacy)); // appears later: no longer migrated
    // A missing folder is made again even at version 1, so creating the folders is not tied to a
    // migration.
    QVERIFY(QDir(p("logs")).removeRecursively());

    DataSchemaOutcome outcome;
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));
    QCOMPARE(describe(outcome), QStringLiteral("1 1 0 0 "));
    QCOMPARE(readBytes(p(".orvane-data-schema")), version);
    QVERIFY(QFileInfo(p("logs")).isDir());
    QVERIFY(!QFileInfo::exists(p("config/orvane.ini")));
    // Still the single backup of the first start; a start without a migration adds none.
    QCOMPARE(folderNames(p(".orvane-data-backups")).size(), 1);
}

void TestDataSchema::versionFileRefusals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("code");

    const QByteArray id = "migrationId=" + kOldId.toLatin1() + "\n";
    const QString invalid = QStringLiteral("ORVANE_DATA_SCHEMA_VERSION_INVALID");
    // The code carries the version found and then the version supported, here 2 and 1. A newer
    // version gets a code of its own, unlike the malformed files below.
    QTest::newRow("version 2") << "formatVersion=1\ndataSchemaVersion=2\n" + id << "ORVANE_DATA_SCHEMA_TOO_NEW:2:1";
    QTest::newRow("version 0") << "formatVersion=1\ndataSchemaVersion=0\n" + id << invalid;
    QTest::newRow("version -1") << "formatVersion=1\ndataSchemaVersion=-1\n" + id << invalid;
    QTest::newRow("version not a number") << "formatVersion=1\ndataSchemaVersion=one\n" + id << invalid;
    // 2147483648 is 2^31, one more than a signed 32-bit integer can hold. It must be refused and
    // not wrap to a negative number.
    QTest::newRow("version above 32 bits") << "formatVersion=1\ndataSchemaVersion=2147483648\n" + id << invalid;
    QTest::newRow("format 2") << "formatVersion=2\ndataSchemaVersion=1\n" + id << invalid;
    QTest::newRow("upper-case id")
        << "formatVersion=1\ndataSchemaVersion=1\nmigrationId=" + kOldId.toUpper().toLatin1() + "\n" << invalid;
    // The known keys are all valid here. An additional key alone makes the file invalid, and the
    // suffix names the reason given by the file reader.
    QTest::newRow("fourth key") << "formatVersion=1\ndataSchemaVersion=1\n" + id + "extra=1\n"
                                << invalid + ":FORMAT_INVALID";
    QTest::newRow("empty") << QByteArray() << invalid + ":SIZE_INVALID";
}

void TestDataSchema::versionFileRefusals()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, code);
    QVERIFY(writeBytes(p(".orvane-data-schema"), content));
    // Legacy settings are present so that a migration started in spite of the bad version file
    // would show up in the snapshot.
    QVERIFY(writeBytes(p("orvane.ini"), kLegacy));
    // Taken after the setup and compared after the call: a refusal may not leave a journal, a
    // folder or any other change behind.
    const auto before = snapshotTree(m_dir->path());
    QString error;
    QVERIFY(!prepare(nullptr, &error));
    QCOMPARE(error, code);
    QCOMPARE(snapshotTree(m_dir->path()), before);
}

void TestDataSchema::unsafeOrUnusableEntries_data()
{
    // The setup word selects a branch in the test function; a new row needs a branch there as
    // well, or it runs on an ordinary empty directory.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("code");
    QTest::newRow("data directory relative") << "relative" << "ORVANE_DATA_SCHEMA_DIRECTORY_INVALID";
    QTest::newRow("data directory missing") << "missing" << "ORVANE_DATA_SCHEMA_DIRECTORY_INVALID";
    QTest::newRow("data directory is a link") << "dirlink" << "ORVANE_DATA_SCHEMA_DIRECTORY_INVALID";
    QTest::newRow("version file is a folder") << "versionfolder" << "ORVANE_DATA_SCHEMA_VERSION_PATH_UNSAFE";
    QTest::newRow("version file is a link") << "versionlink" << "ORVANE_DATA_SCHEMA_VERSION_PATH_UNSAFE";
    QTest::newRow("journal is a folder") << "journalfolder" << "ORVANE_DATA_SCHEMA_RECOVERY_REQUIRED";
    QTest::newRow("journal is a link") << "journallink" << "ORVANE_DATA_SCHEMA_RECOVERY_REQUIRED";
    QTest::newRow("legacy settings are a link") << "legacylink" << "ORVANE_DATA_SCHEMA_PATH_UNSAFE";
    QTest::newRow("config folder is a link") << "configlink" << "ORVANE_DATA_SCHEMA_PATH_UNSAFE";
    QTest::newRow("legacy settings too large") << "legacybig" << "ORVANE_DATA_SCHEMA_FILE_TOO_LARGE";
}

void TestDataSchema::unsafeOrUnusableEntries()
{
    QFETCH(QString, setup);
    QFETCH(QString, code);
    // The links point into this second directory, so that anything written or removed through a
    // link can be seen.
    QTemporaryDir outside;
    QVERIFY(writeBytes(outside.path() + "/file", kTarget));
    // Stays the fixture's directory unless the row is about the data directory itself.
    QString dir = m_dir->path();
    if (setup == "relative")
        dir = QStringLiteral("relative/dir");
    else if (setup == "missing")
        dir = p("missing");
    else if (setup == "dirlink") {
        QVERIFY(QFile::link(outside.path(), p("linked")));
        dir = p("linked");
    } else if (setup == "versionfolder")
        QVERIFY(QDir().mkpath(p(".orvane-data-schema")));
    else if (setup == "versionlink")
        QVERIFY(QFile::link(outside.path() + "/file", p(".orvane-data-schema")));
    else if (setup == "journalfolder")
        QVERIFY(QDir().mkpath(p(".orvane-data-migration")));
    else if (setup == "journallink")
        QVERIFY(QFile::link(outside.path() + "/file", p(".orvane-data-migration")));
    else if (setup == "legacylink")
        QVERIFY(QFile::link(outside.path() + "/file", p("orvane.ini")));
    else if (setup == "configlink") {
        // The linked folder holds a settings file, so following the link would look like an
        // ordinary existing target.
        QVERIFY(writeBytes(outside.path() + "/orvane.ini", kTarget));
        QVERIFY(QFile::link(outside.path(), p("config")));
    } else if (setup == "legacybig")
        QVERIFY(makeSparseFile(p("orvane.ini"), kMaxDataFileSize + 1));

    // Both trees are recorded: one shows changes in the data directory, the other changes made
    // through a link. In the "missing" row the first also shows that the directory was not
    // created.
    const auto before = snapshotTree(m_dir->path());
    const auto outsideBefore = snapshotTree(outside.path());
    DataSchemaOutcome outcome;
    QString error;
    // Called directly and not through prepare(), which would pass the fixture's path and ignore
    // dir.
    QVERIFY(!prepareDataSchema(dir, &outcome, &error));
    QCOMPARE(error, code);
    QCOMPARE(snapshotTree(m_dir->path()), before);
    QCOMPARE(snapshotTree(outside.path()), outsideBefore);
}

void TestDataSchema::unwritableDirectoryChangesNothing()
{
    QVERIFY(writeBytes(p("orvane.ini"), kLegacy));
    const auto before = snapshotTree(m_dir->path());
    FREEZE_OR_SKIP(frozen, m_dir->path());
    QString error;
    QVERIFY(!prepare(nullptr, &error));
    // The journal is the write that fails, so the call has not got as far as the backup or the
    // settings. The part after the colon is the reason given by the file writer.
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_JOURNAL_WRITE_FAILED:OPEN_FAILED"));
    QCOMPARE(snapshotTree(m_dir->path()), before);
}

void TestDataSchema::journalRefusals_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("code");

    const QString invalid = QStringLiteral("ORVANE_DATA_SCHEMA_JOURNAL_INVALID");
    // An unsupported target version is told apart from a damaged journal, which gets the "invalid"
    // code with a suffix.
    QTest::newRow("target version 2") << "targetDataSchemaVersion" << "2"
                                      << "ORVANE_DATA_SCHEMA_RECOVERY_VERSION_UNSUPPORTED";
    QTest::newRow("phase done") << "phase" << "done" << invalid + ":PHASE_INVALID";
    // Phases are compared with their case: "applying" is known, "Applying" is not.
    QTest::newRow("phase in other case") << "phase" << "Applying" << invalid + ":PHASE_INVALID";
    QTest::newRow("upper-case digest") << "migratedConfigSha256" << sha256(kLegacy).toUpper() << invalid + ":DIGEST_INVALID";
    QTest::newRow("short digest") << "migratedConfigSha256" << "abc" << invalid + ":DIGEST_INVALID";
    // A source of 1 with a target of 1 is no migration at all, so equal versions are refused just
    // like a negative source.
    QTest::newRow("source 1, target 1") << "sourceDataSchemaVersion" << "1" << invalid + ":FORMAT_INVALID";
    QTest::newRow("source -1") << "sourceDataSchemaVersion" << "-1" << invalid + ":FORMAT_INVALID";
    QTest::newRow("flag 2") << "legacyConfigExisted" << "2" << invalid + ":FORMAT_INVALID";
    QTest::newRow("format 2") << "formatVersion" << "2" << invalid + ":FORMAT_INVALID";
    QTest::newRow("upper-case id") << "migrationId" << kOldId.toUpper() << invalid + ":FORMAT_INVALID";
    // "version" is not a journal key. In these two rows the journal stays intact and the test
    // writes a version file that contradicts it.
    QTest::newRow("version file of another migration") << "version" << kOtherId << "ORVANE_DATA_SCHEMA_RECOVERY_CONFLICT";
    QTest::newRow("version file of a newer version") << "version" << "2" << "ORVANE_DATA_SCHEMA_RECOVERY_CONFLICT";
}

void TestDataSchema::journalRefusals()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, code);
    // Starts from a journal that recovery would accept, as rollBackRemovesTheCopyAndMigratesAfresh
    // shows, so the refusal is due to the one value changed below.
    const MigrationJournal journal = interruptedLegacyMigration("applying", true);
    if (key == QLatin1String("version")) {
        // A value of 32 characters is taken as the id of another migration at version 1; a shorter
        // one is the version number, written with the id of the journal.
        if (value.size() == 32)
            writeVersionFile(1, value);
        else
            writeVersionFile(value.toInt(), journal.migrationId);
    } else {
        KeyValueEntries entries = journalEntries(journal);
        for (auto &entry : entries) {
            // Replaces the value and leaves the order and number of entries alone, so that the
            // value is the only thing wrong with the journal.
            if (entry.first == key)
                entry.second = value;
        }
        QVERIFY(writeKeyValueFile(p(".orvane-data-migration"), entries, nullptr, "J"));
    }
    const auto before = snapshotTree(m_dir->path());
    QString error;
    QVERIFY(!prepare(nullptr, &error));
    QCOMPARE(error, code);
    QCOMPARE(snapshotTree(m_dir->path()), before);
}

void TestDataSchema::rollBackRemovesTheCopyAndMigratesAfresh()
{
    // No version file exists, so the old migration does not count as done. Its copy is undone
    // first and a new migration then runs within the same call.
    interruptedLegacyMigration("applying", true);
    DataSchemaOutcome outcome;
    QString error;
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));

    const QString newId = keyValueOf(p(".orvane-data-schema"), "migrationId");
    // The interrupted migration is not resumed; the new one gets its own id and its own backup.
    QVERIFY(newId != kOldId);
    QCOMPARE(describe(outcome), "0 1 1 1 " + backup(newId));
    QCOMPARE(readBytes(p("config/orvane.ini")), kLegacy); // made again by the new migration
    QCOMPARE(readBytes(p("orvane.ini")), kLegacy);
    QStringList backups{kOldId, newId};
    backups.sort(); // the new id is random
    // The old backup was complete when the migration stopped, so the rollback keeps it next to the
    // new one.
    QCOMPARE(folderNames(p(".orvane-data-backups")), backups);
    QCOMPARE(readBytes(backup(kOldId) + "/legacy-orvane.ini"), kLegacy);
    // The removed copy is not mistaken for settings of the user's own.
    QVERIFY(!QFileInfo::exists(backup(newId) + "/target-orvane.ini"));
    QCOMPARE(keyValueOf(backup(newId) + "/manifest", "targetConfigExisted"), QStringLiteral("0"));
    QCOMPARE(folderNames(p(".orvane-data-migration-work")), QStringList());
    QVERIFY(!QFileInfo::exists(p(".orvane-data-migration")));
    QCOMPARE(keyValueOf(p(".orvane-data-backups/latest"), "migrationId"), newId);
}

void TestDataSchema::rollBackRefusesEditedSettings()
{
    interruptedLegacyMigration("applying", true);
    // The file no longer matches the digest in the journal, so it may hold changes made since the
    // copy. Removing it would lose them, and the call reports a conflict and leaves everything as
    // it is.
    QVERIFY(writeBytes(p("config/orvane.ini"), kLegacy + "EDITED=1\n"));
    const auto before = snapshotTree(m_dir->path());
    QString error;
    QVERIFY(!prepare(nullptr, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_RECOVERY_CONFLICT"));
    QCOMPARE(snapshotTree(m_dir->path()), before);
}

void TestDataSchema::rollBackKeepsBackupFromBackedUpOn_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("backupKept");
    // In "prepared" the backup may be half written, so it is dropped with the rest. From
    // "backedUp" on it is complete and stays.
    QTest::newRow("prepared") << "prepared" << false;
    QTest::newRow("backedUp") << "backedUp" << true;
    QTest::newRow("applying without copy") << "applying" << true;
}

void TestDataSchema::rollBackKeepsBackupFromBackedUpOn()
{
    QFETCH(QString, phase);
    QFETCH(bool, backupKept);
    // No copy is in config yet, even in the "applying" row. The rollback has to accept that the
    // file it would remove is absent.
    interruptedLegacyMigration(phase, false);
    DataSchemaOutcome outcome;
    QString error;
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));
    QCOMPARE(QFileInfo::exists(backup(kOldId)), backupKept);
    // Two folders are the old backup and that of the fresh migration; one is the fresh backup
    // alone.
    QCOMPARE(folderNames(p(".orvane-data-backups")).size(), backupKept ? 2 : 1);
    QVERIFY(outcome.migrated && outcome.journalCompleted);
    QCOMPARE(readBytes(p("config/orvane.ini")), kLegacy);
}

void TestDataSchema::rollForwardAfterVersionFile_data()
{
    QTest::addColumn<QString>("phase");
    // The version file and not the phase decides: once it is written the migration counts as done,
    // even if the journal still says "applying".
    QTest::newRow("applying") << "applying";
    QTest::newRow("committed") << "committed";
}

void TestDataSchema::rollForwardAfterVersionFile()
{
    QFETCH(QString, phase);
    interruptedLegacyMigration(phase, true);
    // The same id as in the journal ties the two files together; with another id the call reports
    // a conflict.
    writeVersionFile(1, kOldId);
    DataSchemaOutcome outcome;
    QString error;
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));
    // Previous version 1 and migrated 0, since this start migrated nothing itself; the second 1
    // reports that it completed the journal. The path is the backup of the interrupted run.
    QCOMPARE(describe(outcome), "1 1 0 1 " + backup(kOldId));
    // The prepared state contains no "latest" file, so recovery must have written it.
    QCOMPARE(keyValueOf(p(".orvane-data-backups/latest"), "migrationId"), kOldId);
    QCOMPARE(keyValueOf(p(".orvane-data-schema"), "migrationId"), kOldId);
    QCOMPARE(folderNames(p(".orvane-data-migration-work")), QStringList());
    QCOMPARE(folderNames(p(".orvane-data-backups")), QStringList{kOldId});
    QVERIFY(!QFileInfo::exists(p(".orvane-data-migration")));
    QCOMPARE(readBytes(p("config/orvane.ini")), kLegacy);
}

void TestDataSchema::rollBackFailures()
{
    QString error;
    {
        // The braces end the lifetime of "frozen" before the second half, which needs to get past
        // the removal of the copy in config and reach the cleanup.
        interruptedLegacyMigration("applying", true);
        FREEZE_OR_SKIP(frozen, p("config"));
        QVERIFY(!prepare(nullptr, &error));
        QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_RECOVERY_FAILED"));
        // The journal has to outlive a failed rollback, because the next start would otherwise not
        // know that there is something to undo.
        QVERIFY(QFileInfo::exists(p(".orvane-data-migration")));
    }

    // A work root that leads out of the directory is not cleaned up through.
    QTemporaryDir outside;
    // The outside folder has a subfolder with the id of the migration. A cleanup that followed the
    // link would find exactly the path it looks for and delete this file.
    QVERIFY(writeBytes(outside.path() + "/" + kOldId + "/orvane.ini", kTarget));
    QVERIFY(QDir(p(".orvane-data-migration-work")).removeRecursively());
    QVERIFY(QFile::link(outside.path(), p(".orvane-data-migration-work")));
    QVERIFY(!prepare(nullptr, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_CLEANUP_PATH_UNSAFE"));
    QCOMPARE(readBytes(outside.path() + "/" + kOldId + "/orvane.ini"), kTarget);
    // Cleanup comes before the removal of the journal, so the recovery remains pending.
    QVERIFY(QFileInfo::exists(p(".orvane-data-migration")));
}

void TestDataSchema::rollForwardDoesNotWriteThroughALink()
{
    interruptedLegacyMigration("committed", true);
    writeVersionFile(1, kOldId);
    QTemporaryDir outside;
    // The real backup folder makes way for a link to an empty directory. Finishing the migration
    // has to write "latest" into the backup folder, which would now end up outside.
    QVERIFY(QDir(p(".orvane-data-backups")).removeRecursively());
    QVERIFY(QFile::link(outside.path(), p(".orvane-data-backups")));
    QString error;
    QVERIFY(!prepare(nullptr, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_PATH_UNSAFE"));
    // Hidden and System make dot files and broken links count too; by default isEmpty() would
    // overlook a hidden temporary file.
    QVERIFY(QDir(outside.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QVERIFY(QFileInfo::exists(p(".orvane-data-migration")));
}

void TestDataSchema::pruningKeepsThreeNewest()
{
    QStringList ids;
    QString error;
    for (int run = 0; run < 4; ++run) {
        DataSchemaOutcome outcome;
        QVERIFY2(prepare(&outcome, &error), qPrintable(error));
        ids << QFileInfo(outcome.backupPath).fileName();
        // Aged only after the call, so the new backup is the youngest while its own run prunes.
        // The values fall from 36000 for run 0 to 25200 for run 3.
        QVERIFY(ageFolder(outcome.backupPath, 3600 * (10 - run))); // the first is the oldest
        // Without the version file the next round counts as version 0 and migrates again, which
        // adds another backup.
        QVERIFY(QFile::remove(p(".orvane-data-schema")));
    }
    // The fourth run brings the count to four, so the first backup goes and the last three stay.
    // They are sorted because random ids do not follow the order of creation.
    QStringList kept = ids.mid(1);
    kept.sort();
    QCOMPARE(folderNames(p(".orvane-data-backups")), kept);
    QCOMPARE(keyValueOf(p(".orvane-data-backups/latest"), "migrationId"), ids.last());
}

// A migration finished by the next start's recovery prunes like one that ran through.
void TestDataSchema::rollForwardPrunesToo()
{
    // Valid ids, since a folder with any other name would stop the pruning with an error.
    const QStringList older = {QStringLiteral("10000000000000000000000000000001"),
                               QStringLiteral("10000000000000000000000000000002"),
                               QStringLiteral("10000000000000000000000000000003")};
    for (int i = 0; i < older.size(); ++i) {
        QVERIFY(writeBytes(backup(older.at(i)) + "/manifest", "phase=backedUp\n"));
        // Aging follows the write, because adding a file to a folder renews the folder's
        // modification time.
        QVERIFY(ageFolder(backup(older.at(i)), 3600 * (10 - i)));
    }
    interruptedLegacyMigration("applying", true);
    writeVersionFile(1, kOldId);
    DataSchemaOutcome outcome;
    QString error;
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));
    QCOMPARE(describe(outcome), "1 1 0 1 " + backup(kOldId));
    // Three older backups and the one being finished make four; the oldest, ending in 1, is
    // removed.
    QStringList kept = older.mid(1) + QStringList{kOldId};
    kept.sort();
    QCOMPARE(folderNames(p(".orvane-data-backups")), kept);
}

// Temporary files of atomic writes that were cut short (by a kill, a power loss) are
// removed at the next start; nothing else is.
void TestDataSchema::staleTemporaryFilesAreRemoved()
{
    DataSchemaOutcome outcome;
    QString error;
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));
    const QString id = QFileInfo(outcome.backupPath).fileName();
    // Each name is a file that the migration writes itself, in its own place, followed by a dot
    // and exactly six ASCII letters or digits. The work folder of another migration is covered as
    // well.
    const QStringList stale = {".orvane-data-schema.Ab3xYz", ".orvane-data-migration.000000", "orvane.ini.qWeRtY",
                               "config/orvane.ini.k9k9k9", ".orvane-data-backups/latest.ZZZZZZ",
                               ".orvane-data-backups/" + id + "/manifest.a1b2c3",
                               ".orvane-data-backups/" + id + "/legacy-orvane.ini.a1b2c3",
                               ".orvane-data-migration-work/" + kOldId + "/orvane.ini.XyZ123"};
    // Each name breaks one part of that pattern: eight characters, five characters, an unknown
    // file name, a dash in the suffix, and a folder the migration does not write files to.
    const QStringList kept = {"config/orvane.ini.toolong7", "config/orvane.ini.short", "config/notes.Ab3xYz",
                              ".orvane-data-schema.Ab3x-z", "projects/orvane.ini.Ab3xYz"};
    for (const QString &name : stale + kept)
        QVERIFY(writeBytes(p(name), "partial"));
    QTemporaryDir outside;
    QVERIFY(writeBytes(outside.path() + "/target", "keep"));
    // The name fits the pattern, but the entry is a link. Neither the link nor its target may be
    // touched.
    QVERIFY(QFile::link(outside.path() + "/target", p("config/orvane.ini.Lnk123")));

    // This start finds version 1, so the cleanup does not depend on a migration being due.
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));
    for (const QString &name : stale)
        QVERIFY2(!QFileInfo::exists(p(name)), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(p(name)), qPrintable(name));
    QVERIFY(QFileInfo(p("config/orvane.ini.Lnk123")).isSymLink());
    QCOMPARE(readBytes(outside.path() + "/target"), QByteArray("keep"));
    QCOMPARE(keyValueOf(p(".orvane-data-schema"), "migrationId"), id);
}

void TestDataSchema::pruningStopsAtAFolderItMayNotRemove_data()
{
    QTest::addColumn<bool>("foreignName");
    QTest::newRow("folder not named by a migration id") << true;
    QTest::newRow("backup folder holding a link") << false;
}

void TestDataSchema::pruningStopsAtAFolderItMayNotRemove()
{
    QFETCH(bool, foreignName);
    QTemporaryDir outside;
    QVERIFY(writeBytes(outside.path() + "/precious", kTarget));
    // The folder is made the oldest below, which makes it the one that pruning has to remove
    // first.
    const QString oldest = backup(foreignName ? QStringLiteral("keep-me") : kOldId);
    QVERIFY(writeBytes(oldest + "/legacy-orvane.ini", kLegacy));
    if (!foreignName)
        QVERIFY(QFile::link(outside.path() + "/precious", oldest + "/link"));
    QVERIFY(QDir().mkpath(backup(kOtherId)));
    // Three folders exist before the call and the migration adds a fourth, one more than are kept,
    // so pruning has to act.
    QVERIFY(QDir().mkpath(backup("11111111111111111111111111111111")));
    // All ages are set after the folders are filled, since adding the link would make the oldest
    // folder look new again.
    QVERIFY(ageFolder(oldest, 3 * 3600));
    QVERIFY(ageFolder(backup(kOtherId), 2 * 3600));
    QVERIFY(ageFolder(backup("11111111111111111111111111111111"), 3600));

    QString error;
    QVERIFY(!prepare(nullptr, &error)); // ends, does not spin
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_CLEANUP_PATH_UNSAFE"));
    QVERIFY(QFileInfo(oldest).isDir());
    QCOMPARE(readBytes(outside.path() + "/precious"), kTarget);
    // Pruning comes after the journal is removed. Its failure is reported, but it leaves no
    // recovery pending.
    QVERIFY(!QFileInfo::exists(p(".orvane-data-migration")));

    // The migration itself was complete: the next start finds version 1.
    DataSchemaOutcome outcome;
    // All four backups are still there and the call succeeds, so a plain start at version 1 does
    // not run into the folder again.
    QVERIFY2(prepare(&outcome, &error), qPrintable(error));
    QCOMPARE(describe(outcome), QStringLiteral("1 1 0 0 "));
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include belongs here
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDataSchema)
#include "tst_dataschema.moc"
