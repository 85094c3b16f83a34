/*
 * Runs UpdateInter against a shell script that is installed as vytupdate.exe beside the test
 * program. The script prints a verdict together with the arguments it received, UpdateInter passes
 * the outcome to FinishUpdate, and the subclass here turns that into a signal a spy can wait for.
 * The updater's path is shared by all tests, so the file is removed around each one and every test
 * that needs it installs it again.
 */
#include "modalanswer.h"
#include "pubactions.h"
#include "updateinter.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The answer is a verdict, a "$" and a message. The third argument picks the case: "fail" gives a
// failure, "quiet" an output without any "$", and everything else success with the four arguments
// joined by "|". An argument that was split or changed on its way shows up in that list.
const char *const kScript =
    "#!/bin/sh\n"
    "case \"$3\" in\n"
    "  fail) printf 'fail$no network' ;;\n"
    "  quiet) printf 'no verdict here' ;;\n"
    "  *) printf 'success$%s|%s|%s|%s$' \"$1\" \"$2\" \"$3\" \"$4\" ;;\n"
    "esac\n";

bool InstallScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(body);
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Replaces what the base class does at the end of a check, so the outcome is only reported through
// the signal.
class RecordingUpdate : public UpdateInter
{
    Q_OBJECT

public:
    using UpdateInter::UpdateInter;
    void FinishUpdate(bool success, const QString &message) override
    {
        emit sigFinished(success, message);
    }

signals:
    void sigFinished(bool success, const QString &message);
};

class TestUpdateInter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_updater;

private slots:
    void initTestCase() { m_updater = QCoreApplication::applicationDirPath() + "/vytupdate.exe"; }
    // Each function starts without an updater beside the program (the functions that need one
    // install it), and none stays there after it.
    void init() { QFile::remove(m_updater); }
    void cleanup() { QFile::remove(m_updater); }

    // An updater in the current directory is not used: only the program's folder counts.
    void missingUpdater()
    {
        // The decoy script in the current directory creates this file if it is ever run.
        const QString marker = m_dir.filePath("started");
        QVERIFY(InstallScript(m_dir.filePath("vytupdate.exe"),
                              "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n"));
        const QString oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));

        QWidget parent;
        RecordingUpdate inter(&parent);
        QString warning;
        // Must be arranged before CheckUpdate, as a modal message box would otherwise hold the
        // test up. The text comes back as title and message joined by "|".
        CloseNextMessageBox(warning);
        inter.CheckUpdate("orvane.exe", m_dir.filePath("u.ini"), "x", true);
        // Restored before the checks, because a failing QCOMPARE leaves the function at once and
        // the current directory belongs to the whole process.
        QDir::setCurrent(oldCwd);
        QCOMPARE(warning, QStringLiteral("错误|vytupdate.exe 未找到，无法检查更新!"));
        QVERIFY(!inter.findChild<QProcess *>());
        QVERIFY(!QFile::exists(marker));
    }

    void verdict_data()
    {
        // For a success the message is the script's list of arguments: program, address, third
        // argument and the flag as 1 or 0. An ini file without an address must yield the default
        // one.
        QTest::addColumn<QString>("iniUrl");
        QTest::addColumn<QString>("third");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("default address")
            << "" << "v1.5" << true << true
            << "orvane.exe|http://update.orvane.example:8085/api/files/orvane.json|v1.5|1";
        QTest::newRow("address from ini, no shell")
            << "http://10.0.0.5:8085/api/files/x.json" << "a b;touch pwned" << false << true
            << "orvane.exe|http://10.0.0.5:8085/api/files/x.json|a b;touch pwned|0";
        QTest::newRow("failure") << "" << "fail" << false << false << "no network";
    }
    void verdict()
    {
        QFETCH(QString, iniUrl);
        QFETCH(QString, third);
        QFETCH(bool, flag);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QVERIFY(InstallScript(m_updater, kScript));
        const QString ini = m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag()));
        if (!iniUrl.isEmpty()) {
            CPubActions pub;
            pub.WriteString("UPDATE", "URL", iniUrl, ini);
        }
        const QString oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));

        RecordingUpdate inter;
        // The updater runs as a separate process and answers later through the event loop, so the
        // spy is connected before the start and then waited on for up to 5 seconds.
        QSignalSpy spy(&inter, &RecordingUpdate::sigFinished);
        inter.CheckUpdate("orvane.exe", ini, third, flag);
        QVERIFY(spy.wait(5000));
        QDir::setCurrent(oldCwd);
        QCOMPARE(spy.first().at(0).toBool(), success);
        QCOMPARE(spy.first().at(1).toString(), message);
        // A shell would have cut "a b;touch pwned" at the semicolon and created this file in the
        // current directory, which was m_dir during the check.
        QVERIFY(!QFile::exists(m_dir.filePath("pwned")));
    }

    void outputWithoutVerdict()
    {
        QVERIFY(InstallScript(m_updater, kScript));
        RecordingUpdate inter;
        QSignalSpy spy(&inter, &RecordingUpdate::sigFinished);
        inter.CheckUpdate("orvane.exe", m_dir.filePath("q.ini"), "quiet", false);
        auto *process = inter.findChild<QProcess *>();
        QVERIFY(process);
        // The process is waited for directly, since no verdict is expected to wait for. Connecting
        // after the start loses nothing: finished is delivered from the event loop, which runs
        // again only in wait(). The overload has to be named because Qt 5 has two finished
        // signals.
        QSignalSpy done(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        QVERIFY(done.wait(5000));
        // Delivers calls that are still queued, so a late verdict would be counted below.
        QCoreApplication::processEvents();
        QCOMPARE(spy.size(), 0);
    }
};

QTEST_MAIN(TestUpdateInter)
#include "tst_updateinter.moc"
