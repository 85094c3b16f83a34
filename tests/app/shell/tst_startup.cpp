// The program's start and end: orvane as a process (offscreen, its settings, temporary files
// and single-instance mailbox in a temporary folder), and the real main window in-process.
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "customdockwidget.h"
#include "frmlog.h"
#include "programprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

// Both limits are upper bounds, not delays: the waits return as soon as their condition holds. A
// start can use kStartMs twice, once for waitForStarted and once for the mailbox poll.
constexpr int kStartMs = 30000;
constexpr int kEndMs = 30000;

} // namespace

// The process tests launch the built program in a fresh temporary folder that is both its
// environment's root and its working directory, and judge it from outside by exit status, exit
// code, error output and files. A fresh folder per test function or data row keeps one run's
// mailbox out of the next. The last test builds the window inside the test's own process instead,
// so it can look at objects and the running thread.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void processEndsCleanlyOnTermination();
    void processRefusesBadOptions_data();
    void processRefusesBadOptions();
    void processWithoutADisplaySaysSo_data();
    void processWithoutADisplaySaysSo();
    void secondStartHandsOverAndRestartIsNotRefused();
    void windowBuildsAndKeepsRefusedClose();
};

void TestStartup::initTestCase()
{
    // Qt Test calls this once before the other slots, so the paths are set before the in-process
    // window is built. The child processes get theirs from IsolatedEnvironment.
    MainWindowFixture::EnableTestPaths();
}

void TestStartup::processEndsCleanlyOnTermination()
{
    // Declared before the process and so destroyed after it: when a check fails and returns early,
    // QProcess's destructor kills the child before its folder is deleted.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcess process;
    process.setProcessEnvironment(IsolatedEnvironment(root.path()));
    process.setWorkingDirectory(root.path());
    process.start(QStringLiteral(ORVANE_PROGRAM), QStringList());
    QVERIFY2(process.waitForStarted(kStartMs), qPrintable(process.errorString()));
    // The mailbox is the sign that startup has got far enough for the signal. The second condition
    // ends the poll at once if the program dies early, and the comparison below then tells the two
    // outcomes apart.
    QTRY_VERIFY_WITH_TIMEOUT(MailboxReady(root.path()) || process.state() != QProcess::Running, kStartMs);
    QCOMPARE(process.state(), QProcess::Running);

    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(kEndMs));
    // A process that dies from SIGTERM's default action is reported as CrashExit. NormalExit with
    // code 0 therefore shows that the program caught the signal and shut down in its regular way.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestStartup::processRefusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // An empty logLine means that no embedded log may exist after the run.
    QTest::addColumn<QString>("logLine");
    const QString session = QStringLiteral("--vyt_ai_native_session=0b5d8a52-3f4e-4a8b-9f61-2a1f6c3d9e70");
    // A full set of embedded options. The rows that use it add just a data directory, so the
    // refusal they expect is about that directory and not about a missing option.
    const QStringList identity{QStringLiteral("--vyt_ai_embedded"), session,
                               QStringLiteral("--vyt_ai_native_generation=1"), QStringLiteral("--vyt_ai_native_protocol=1"),
                               QStringLiteral("--vyt_ai_data_schema_version=1"), QStringLiteral("--vyt_ai_native_pipe=orvane-test")};
    QTest::newRow("malformed, normal mode") << QStringList{QStringLiteral("--vyt_ai_native_generation=x")}
                                            << QStringLiteral("Embedded generation is invalid") << QString();
    QTest::newRow("unsupported, normal mode") << QStringList{QStringLiteral("--vyt_ai_native_other=1")}
                                              << QStringLiteral("Embedded launch contains an unsupported native option")
                                              << QString();
    QTest::newRow("relative data directory")
        << (identity + QStringList{QStringLiteral("--data-dir=relative/dir")})
        << QStringLiteral("Embedded data directory must be absolute")
        << QStringLiteral("Embedded startup failed at parse_arguments: Embedded data directory must be absolute");
    QTest::newRow("data directory is a file")
        << (identity + QStringList{QStringLiteral("--data-dir=<file>")})
        << QStringLiteral("Unable to create the embedded data directory")
        << QStringLiteral("Embedded startup failed at prepare_data_directory: Unable to create the embedded data directory");
}

void TestStartup::processRefusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QString, logLine);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QFile file(root.filePath(QStringLiteral("plain-file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Rows without the placeholder pass through unchanged.
    arguments.replaceInStrings(QStringLiteral("<file>"), file.fileName());

    QProcess process;
    process.setProcessEnvironment(IsolatedEnvironment(root.path()));
    process.setWorkingDirectory(root.path());
    process.start(QStringLiteral(ORVANE_PROGRAM), arguments);
    // There is no separate wait for the start: waitForFinished also covers a process that is still
    // starting.
    QVERIFY(process.waitForFinished(kEndMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The tests tell three endings apart by code: 0 for a normal end, 1 for no display, 2 for
    // refused options.
    QCOMPARE(process.exitCode(), 2);
    // The whole error output is compared, so one additional warning line would fail the row.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()).trimmed(), error);

    // The embedded log lies in a folder of the user's own, never in the shared temporary folder.
    const QString logDir = root.filePath(QStringLiteral("xdg_cache_home/vyt_ai"));
    QFile log(logDir + QStringLiteral("/orvane-embedded.log"));
    if (logLine.isEmpty()) {
        QVERIFY(!log.exists());
        return;
    }
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Only the two ends of the log are fixed; what stands between the level prefix and the message
    // is left open. Trimming drops the final line break before the comparison.
    QVERIFY2(text.startsWith(QLatin1String("[ERROR] - ")) && text.trimmed().endsWith(logLine), qPrintable(text));
    // The mask keeps four bits, read and enter for group and others. A folder with mode 0700
    // leaves none of them and passes, while 0755 leaves all four.
    QCOMPARE(QFile::permissions(logDir) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(QDir(root.filePath(QStringLiteral("tmpdir"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestStartup::processWithoutADisplaySaysSo_data()
{
    QTest::addColumn<QString>("display"); // "" for none
    QTest::newRow("no display") << QString();
    QTest::newRow("display not reachable") << QStringLiteral(":59999");
}

// Started outside a desktop, the program says what it needs and ends with status 1.
void TestStartup::processWithoutADisplaySaysSo()
{
    QFETCH(QString, display);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcessEnvironment env = IsolatedEnvironment(root.path());
    // With an offscreen platform set, Qt would start without any display, so the platform choice
    // has to go along with both display variables.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    // The first row thus tests a missing variable, the second a variable whose display can't be
    // opened.
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root.path());
    process.start(QStringLiteral(ORVANE_PROGRAM), QStringList());
    QVERIFY2(process.waitForStarted(kStartMs), qPrintable(process.errorString()));
    QVERIFY(process.waitForFinished(kEndMs));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    // Qt's own answer to an unusable platform is qFatal, which aborts and would show as CrashExit.
    // A normal exit with code 1 means the program ended by its own decision.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(errors.contains(QStringLiteral("needs a display")), qPrintable(errors));
}

void TestStartup::secondStartHandsOverAndRestartIsNotRefused()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Every start in this test shares one environment, and so one mailbox. That is what lets the
    // second process find the first.
    const QProcessEnvironment env = IsolatedEnvironment(root.path());
    // The helpers return bool because QVERIFY contains a plain return and can't be used in a
    // function that gives a value. The callers do the verifying.
    auto start = [&](QProcess &process, const QStringList &arguments) {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(root.path());
        process.start(QStringLiteral(ORVANE_PROGRAM), arguments);
        return process.waitForStarted(kStartMs);
    };
    auto stop = [](QProcess &process) {
        ::kill(pid_t(process.processId()), SIGTERM);
        return process.waitForFinished(kEndMs) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    };

    // The second round repeats the start in the same folder, so anything the first round left
    // behind that looked like a running instance would show up here.
    for (int round = 0; round < 2; ++round) {
        // The first start holds the mailbox; a second one hands its command line over and ends.
        QProcess first;
        QVERIFY(start(first, {}));
        // The second process must not start before this holds, or both could take themselves for
        // the first.
        QTRY_VERIFY_WITH_TIMEOUT(MailboxReady(root.path()) || first.state() != QProcess::Running, kStartMs);
        QProcess second;
        QVERIFY(start(second, {root.filePath(QStringLiteral("none.orvane")), QStringLiteral("0")}));
        QVERIFY(second.waitForFinished(kEndMs));
        QCOMPARE(second.exitCode(), 0);
        // Handing over must leave the first instance running; the message tells which round
        // failed.
        QVERIFY2(first.state() == QProcess::Running, qPrintable(QStringLiteral("round %1").arg(round)));
        // After a normal end the next start is a first start again.
        QVERIFY(stop(first));
    }
}

void TestStartup::windowBuildsAndKeepsRefusedClose()
{
    MainWindowFixture fixture;
    MainWindow *window = fixture.window();
    QCOMPARE(window->windowTitle(), QStringLiteral("orvane v1.5.0"));
    QVERIFY(window->GetFrmLog());
    QVERIFY(window->GetAnaThread() && window->GetAnaThread()->isRunning());
    QVERIFY(qobject_cast<CustomDockWidget *>(window->GetFrmLog()->parentWidget()));

    // The answer is queued before close(), because close() asks its question and needs the answer
    // before it returns.
    fixture.prompter().AnswerButton(QMessageBox::No);
    QVERIFY(!window->close());
    // After a "No" the window must be as usable as before: not marked closed, and with its
    // analysis thread still running, which is checked last.
    QVERIFY(!window->IsClosed());
    QCOMPARE(fixture.prompter().Messages(), QStringList{QStringLiteral("确认退出程序?")});
    QVERIFY(window->GetAnaThread()->isRunning());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
