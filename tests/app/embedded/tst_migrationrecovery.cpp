// A real child process runs the start-up schema preparation and is killed after each change
// it makes on disk; the next start must reach a consistent version 1 with nothing lost.

#include "datadirfixture.h"
#include "datafiles.h"
#include "dataschema.h"
#include "keyvaluefile.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// The API key differs between the two files, so a byte comparison shows whether the settings in
// use came from the legacy file or from the current one. The second section marks the legacy
// content as well.
const QByteArray kLegacy = "[MCP]\nAPIKEY=legacy-secret\n[UDP]\nENA=1\n";
const QByteArray kTarget = "[MCP]\nAPIKEY=target-secret\n";
// Listed from the oldest to the newest; makeFixture() ages the folders in this order, and the
// pruning check expects the first id to go.
const QStringList kOlderBackups = {QStringLiteral("10000000000000000000000000000001"),
                                   QStringLiteral("10000000000000000000000000000002"),
                                   QStringLiteral("10000000000000000000000000000003")};

// What the data directory holds before the first start. checkRecovered() takes the same value
// again, because the correct result depends on what was there at the beginning.
struct Fixture
{
    bool legacy = false;
    bool target = false;
    bool olderBackups = false;
};

// Builds the starting directory. Calling it again on another directory gives the same content,
// which lets a change number from one run be used as a stopping point in another.
void makeFixture(const QString &dir, const Fixture &fixture)
{
    if (fixture.legacy)
        writeBytes(dir + "/orvane.ini", kLegacy);
    if (fixture.target)
        writeBytes(dir + "/config/orvane.ini", kTarget);
    if (fixture.olderBackups) {
        for (int i = 0; i < kOlderBackups.size(); ++i) {
            const QString folder = dir + "/.orvane-data-backups/" + kOlderBackups.at(i);
            MigrationJournal journal;
            journal.migrationId = kOlderBackups.at(i);
            journal.phase = QStringLiteral("backedUp");
            QDir().mkpath(folder);
            writeKeyValueFile(folder + "/manifest", journalEntries(journal), nullptr, "M");
            // The age argument falls from 36000 for the first id to 28800 for the third, which
            // makes the first one the oldest.
            ageFolder(folder, 3600 * (10 - i));
        }
    }
}

struct ChildRun
{
    QStringList changedPaths;
    bool killed = false;
    QString done;
};

// Runs the migration child; it is killed right after change number stopAt (0: never).
ChildRun runChild(const QString &dir, int stopAt)
{
    // If the child does not start, the run stays empty: killed is false and done has no text, so
    // the checks in the callers fail instead of passing by accident.
    ChildRun run;
    HelperChild child;
    if (!child.start({QStringLiteral("migrate"), dir, QString::number(stopAt)}))
        return run;
    // An empty line ends the loop, so a child that stops talking without DONE or STOPPED leaves
    // both results unset.
    for (QString line = child.nextLine(); !line.isEmpty(); line = child.nextLine()) {
        if (line.startsWith(QLatin1String("STEP "))) {
            // Takes everything from the third word on, so a path with spaces stays whole: "STEP 3
            // /tmp/a b" gives "/tmp/a b".
            run.changedPaths << line.section(QLatin1Char(' '), 2);
        } else if (line == QLatin1String("STOPPED")) {
            // The kill comes after the STEP lines read so far, so the paths collected up to here
            // tell which change was the last.
            child.kill();
            run.killed = true;
            break;
        } else if (line.startsWith(QLatin1String("DONE "))) {
            run.done = line;
            child.finish();
            break;
        }
    }
    return run;
}

// Empty when the directory, started once more, is at version 1 with every settings file
// and backup intact; otherwise what is wrong.
QString checkRecovered(const QString &dir, const Fixture &fixture)
{
    // This start runs inside the test process and is not interrupted; it is the recovery under
    // test.
    DataSchemaOutcome outcome;
    QString error;
    if (!prepareDataSchema(dir, &outcome, &error))
        return "start failed: " + error;
    if (outcome.currentVersion != 1)
        return QStringLiteral("version %1 after the start").arg(outcome.currentVersion);
    if (QFileInfo::exists(dir + "/.orvane-data-migration"))
        return QStringLiteral("journal left");
    if (!folderNames(dir + "/.orvane-data-migration-work").isEmpty())
        return QStringLiteral("work folder left");
    for (const char *folder : {"config", "projects", "logs", "cache", "vyt-data"}) {
        if (!QFileInfo(dir + "/" + folder).isDir())
            return QStringLiteral("layout folder missing: ") + folder;
    }
    if (fixture.legacy && readBytes(dir + "/orvane.ini") != kLegacy)
        return QStringLiteral("legacy settings changed");
    // A settings file that already existed wins over the legacy one: both present gives kTarget,
    // legacy alone gives kLegacy, and neither gives no file. The existence check below is needed
    // because empty bytes alone do not tell an empty file from an absent one.
    const QByteArray expectedTarget = fixture.target ? kTarget : fixture.legacy ? kLegacy : QByteArray();
    if (readBytes(dir + "/config/orvane.ini") != expectedTarget
        || QFileInfo::exists(dir + "/config/orvane.ini") != (fixture.target || fixture.legacy))
        return QStringLiteral("settings file wrong");

    // One id has to tie the version file, the latest entry and the backup folder together; a
    // recovery that mixed two attempts would break this link.
    const QString id = keyValueOf(dir + "/.orvane-data-schema", "migrationId");
    const QString backups = dir + "/.orvane-data-backups";
    if (keyValueOf(backups + "/latest", "migrationId") != id)
        return QStringLiteral("latest does not name the migration of the version file");
    if (fixture.legacy && readBytes(backups + "/" + id + "/legacy-orvane.ini") != kLegacy)
        return QStringLiteral("legacy backup missing");
    // Must exist exactly when the user had a current settings file. After a kill that follows the
    // copy of the legacy settings, the file in config is the migration's own work, and backing it
    // up would pass it off as the user's.
    if (QFileInfo::exists(backups + "/" + id + "/target-orvane.ini") != fixture.target
        || (fixture.target && readBytes(backups + "/" + id + "/target-orvane.ini") != kTarget))
        return QStringLiteral("target backup wrong: a copy made by the migration was taken as the user's");
    // Covers the older folders too; makeFixture() gives them a manifest with the same phase.
    for (const QString &folder : folderNames(backups)) {
        if (keyValueOf(backups + "/" + folder + "/manifest", "phase") != QLatin1String("backedUp"))
            return "backup folder without a complete manifest: " + folder;
    }
    if (folderNames(backups).size() > 3)
        return QStringLiteral("%1 backup folders kept, not three").arg(folderNames(backups).size());

    // Once consistent, a start changes nothing.
    if (!prepareDataSchema(dir, &outcome, &error) || outcome.migrated || outcome.journalCompleted)
        return "second start not idle: " + error;
    return QString();
}

} // namespace

// Lets the test data table carry the type as a column. The macro has to stand at global scope,
// after the type is complete.
Q_DECLARE_METATYPE(Fixture)

class TestMigrationRecovery : public QObject
{
    Q_OBJECT

private slots:
    void killedAfterEveryChange_data();
    void killedAfterEveryChange();
    void killedAgainDuringRecovery();
};

// The braces give legacy, target and olderBackups in that order.
void TestMigrationRecovery::killedAfterEveryChange_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::newRow("empty directory") << Fixture{};
    QTest::newRow("legacy settings") << Fixture{true, false, false};
    QTest::newRow("legacy and current settings") << Fixture{true, true, false};
    QTest::newRow("three older backups to prune") << Fixture{true, false, true};
}

void TestMigrationRecovery::killedAfterEveryChange()
{
    QFETCH(Fixture, fixture);

    QTemporaryDir probe;
    makeFixture(probe.path(), fixture);
    const ChildRun full = runChild(probe.path(), 0);
    QVERIFY2(full.done.startsWith(QLatin1String("DONE 1 - 0 1 1 1")), qPrintable(full.done));
    // The pattern is anchored at the end, so paths in the neighbouring work folder, whose name
    // starts the same way, are not counted.
    const int journalChanges = full.changedPaths.filter(QRegularExpression("/\\.orvane-data-migration$")).size();
    QCOMPARE(journalChanges, 5); // four phases written, then removed
    // Proves that the run reaches the pruning of the oldest backup, so the loop below also kills
    // the child after that change.
    if (fixture.olderBackups)
        QVERIFY(full.changedPaths.contains(probe.path() + "/.orvane-data-backups/" + kOlderBackups.first()));

    // Change numbers start at 1 while the path list starts at 0, hence the stopAt - 1 below. A
    // fresh directory for each stop keeps one kill from influencing the next.
    for (int stopAt = 1; stopAt <= full.changedPaths.size(); ++stopAt) {
        QTemporaryDir dir;
        makeFixture(dir.path(), fixture);
        const ChildRun run = runChild(dir.path(), stopAt);
        QVERIFY2(run.killed, qPrintable(QStringLiteral("not stopped at change %1").arg(stopAt)));
        const QString problem = checkRecovered(dir.path(), fixture);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("killed after change %1 (%2): %3")
                                                   .arg(stopAt)
                                                   .arg(run.changedPaths.value(stopAt - 1), problem)));
    }
}

// Kills the migration, kills the recovery that follows, and then expects the third start to put
// everything right.
void TestMigrationRecovery::killedAgainDuringRecovery()
{
    const Fixture fixture{true, false, false};
    QTemporaryDir probe;
    makeFixture(probe.path(), fixture);
    const QStringList changed = runChild(probe.path(), 0).changedPaths;

    // The state a recovery starts from is set by the journal's phase, the version file and
    // the settings copy: stop after each change of one of them.
    const QStringList decisive = {probe.path() + "/.orvane-data-migration",
                                  probe.path() + "/.orvane-data-schema",
                                  probe.path() + "/config/orvane.ini"};
    int recoveriesInterrupted = 0;
    for (int first = 1; first <= changed.size(); ++first) {
        if (!decisive.contains(changed.at(first - 1)))
            continue;
        // How many changes the recovery makes before the fresh start, up to the journal's removal.
        QTemporaryDir measure;
        makeFixture(measure.path(), fixture);
        QVERIFY(runChild(measure.path(), first).killed);
        // The second start in the same directory runs to its end, so the list holds the changes of
        // the recovery followed by those of the fresh start.
        const QStringList recoveryPaths = runChild(measure.path(), 0).changedPaths;
        // indexOf() gives -1 when the journal is not touched again, which makes this 0 and skips
        // the inner loop; an index of 3 gives 4 changes.
        const int recoveryChanges = recoveryPaths.indexOf(measure.path() + "/.orvane-data-migration") + 1;
        // A stop after the journal's removal adds 0, since there is nothing left to recover.
        recoveriesInterrupted += recoveryChanges > 0 ? 1 : 0;

        for (int second = 1; second <= recoveryChanges; ++second) {
            QTemporaryDir dir;
            makeFixture(dir.path(), fixture);
            QVERIFY(runChild(dir.path(), first).killed);
            // The numbering starts again at 1 in the new child process, so this counts changes of
            // the recovery alone.
            QVERIFY(runChild(dir.path(), second).killed);
            const QString problem = checkRecovered(dir.path(), fixture);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("killed after change %1, then after "
                                                                  "recovery change %2: %3")
                                                       .arg(first)
                                                       .arg(second)
                                                       .arg(problem)));
        }
    }
    // Four journal phases, the version file and the settings copy leave a journal behind.
    QCOMPARE(recoveriesInterrupted, 6);
}

QTEST_GUILESS_MAIN(TestMigrationRecovery)
#include "tst_migrationrecovery.moc"
