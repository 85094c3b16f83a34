// The program's start and end: orvane as a process (offscreen, its settings, temporary files
// and single-instance mailbox in a temporary folder), and the real main window in-process.
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "customdockwidget.h"
#include "frmlog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

constexpr int kStartMs = 30000;
constexpr int kEndMs = 30000;

// A process environment of its own: nothing it writes reaches the user's folders, and its
// single-instance mailbox (keyed through the temporary folder) is not another test's.
QProcessEnvironment IsolatedEnvironment(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const QString dir = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QLatin1String(name), dir);
    }
    return env;
}

// The mailbox's key file appears once the application object exists, after the termination
// signals are caught.
bool MailboxReady(const QString &root)
{
    return !QDir(root + QStringLiteral("/tmpdir")).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void processEndsCleanlyOnTermination();
    void processRefusesBadOptions();
    void windowBuildsAndKeepsRefusedClose();
};

void TestStartup::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
}

void TestStartup::processEndsCleanlyOnTermination()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcess process;
    process.setProcessEnvironment(IsolatedEnvironment(root.path()));
    process.setWorkingDirectory(root.path());
    process.start(QStringLiteral(ORVANE_PROGRAM), QStringList());
    QVERIFY2(process.waitForStarted(kStartMs), qPrintable(process.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(MailboxReady(root.path()) || process.state() != QProcess::Running, kStartMs);
    QCOMPARE(process.state(), QProcess::Running);

    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(kEndMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestStartup::processRefusesBadOptions()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcess process;
    process.setProcessEnvironment(IsolatedEnvironment(root.path()));
    process.setWorkingDirectory(root.path());
    process.start(QStringLiteral(ORVANE_PROGRAM),
                  {QStringLiteral("--vyt_ai_embedded"), QStringLiteral("--vyt_ai_native_generation=x")});
    QVERIFY(process.waitForFinished(kEndMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(!process.readAllStandardError().trimmed().isEmpty());
}

void TestStartup::windowBuildsAndKeepsRefusedClose()
{
    MainWindowFixture fixture;
    MainWindow *window = fixture.window();
    QCOMPARE(window->windowTitle(), QStringLiteral("orvane v1.5.0"));
    QVERIFY(window->GetFrmLog());
    QVERIFY(window->GetAnaThread() && window->GetAnaThread()->isRunning());
    QVERIFY(qobject_cast<CustomDockWidget *>(window->GetFrmLog()->parentWidget()));

    fixture.prompter().AnswerButton(QMessageBox::No);
    QVERIFY(!window->close());
    QVERIFY(!window->IsClosed());
    QCOMPARE(fixture.prompter().Messages(), QStringList{QStringLiteral("确认退出程序?")});
    QVERIFY(window->GetAnaThread()->isRunning());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
