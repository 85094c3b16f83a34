// The program as a process ended without a user (SIGTERM): a project whose save fails (a
// read-only file, a file-size limit, a full filesystem) is kept in a recovery file of the
// user's own, named on the standard error, and the process ends with a status that says so; a
// save under a file-size limit fails instead of killing the process; a named pipe given as the
// start-up project is refused and the process still ends when asked.
#include "cprojectfile.h"
#include "cprojectwriter.h"
#include "fifoguard.h"
#include "formtype.h"
#include "programprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kStartMs = 30000;
constexpr int kEndMs = 10000;
// A named pipe the program opened is let go after this; the program must have ended before.
constexpr int kGraceMs = 25000;
constexpr qint64 kSizeLimit = 32 * 1024;

// A project of one value window with that title and, to make it large, custom variables.
QString WriteProject(const QString &path, const QString &valueTitle, int customVars = 0)
{
    ProjectData project;
    ProjectForm custom;
    custom.type = FORM_CUSTOM_VARS;
    custom.title = QStringLiteral("自定义变量");
    for (int i = 0; i < customVars; ++i) {
        VarItemInfo item;
        item.name = QStringLiteral("custom_variable_%1").arg(i);
        item.desc = QStringLiteral("a custom variable that makes the project large %1").arg(i);
        item.addr = QStringLiteral("0x2000%1").arg(i, 4, 16, QLatin1Char('0'));
        item.size = QStringLiteral("4");
        item.type = QStringLiteral("int");
        custom.customVars << item;
    }
    project.forms << custom;
    ProjectForm form;
    form.type = FORM_VALUE;
    form.title = valueTitle;
    form.page = 0;
    form.visible = true;
    project.forms << form;
    return CProjectFile::Save(path, CProjectWriter::Write(project), nullptr) ? path : QString();
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program with a limit on the size of the files it writes.
class LimitedProcess : public QProcess
{
public:
    qint64 fileSizeLimit = -1;

protected:
    void setupChildProcess() override
    {
        if (fileSizeLimit < 0)
            return;
        const struct rlimit limit = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
};

// The status of the start when the small filesystem could not be made.
constexpr int kNoSmallFilesystem = 97;

// Starts the program with that project. A program of root runs without its capabilities, so
// that file permissions bind it as they bind any user. With fullFolder set, the program runs in
// a mount namespace of its own in which that folder is a small filesystem holding a copy of the
// project (under the same name), filled to the last byte.
bool Start(QProcess &process, const QString &root, const QString &project, const QString &fullFolder = QString())
{
    process.setProcessEnvironment(IsolatedEnvironment(root));
    process.setWorkingDirectory(root);
    QStringList command;
    if (!fullFolder.isEmpty()) {
        const QString script = QStringLiteral(
                                   "mount -t tmpfs -o size=64k,mode=0700 tmpfs \"$1\" && cp \"$2\" \"$1/\" || exit %1\n"
                                   "dd if=/dev/zero of=\"$1/filler\" bs=4096 >/dev/null 2>&1\n"
                                   "shift 2\nexec \"$@\"")
                                   .arg(kNoSmallFilesystem);
        command << QStringLiteral("unshare") << QStringLiteral("--mount") << QStringLiteral("sh") << QStringLiteral("-c")
                << script << QStringLiteral("sh") << fullFolder << project;
    }
    if (::geteuid() == 0)
        command << QStringLiteral("setpriv") << QStringLiteral("--inh-caps=-all") << QStringLiteral("--bounding-set=-all");
    command << QStringLiteral(ORVANE_PROGRAM)
            << (fullFolder.isEmpty() ? project : fullFolder + QLatin1Char('/') + QFileInfo(project).fileName());
    process.start(command.takeFirst(), command);
    return process.waitForStarted(kStartMs);
}

// SIGTERM, then the end within the time.
bool Terminate(QProcess &process, int withinMs)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    return process.waitForFinished(withinMs);
}

} // namespace

class TestProcessClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void saveFailsAtTermination_data();
    void saveFailsAtTermination();
    void namedPipeAsStartupProject();
};

void TestProcessClose::initTestCase()
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root: setpriv is needed to run the program without root's capabilities");
}

void TestProcessClose::saveFailsAtTermination_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("recovered"); // a recovery file can be written despite the cause
    // Read-only: the program may open the project, and nothing may replace it.
    QTest::newRow("read-only file") << QStringLiteral("read-only") << true;
    // The limit binds the recovery file too: the process must still end, saying both failed.
    QTest::newRow("file-size limit") << QStringLiteral("limit") << false;
    QTest::newRow("full filesystem") << QStringLiteral("full") << true;
}

void TestProcessClose::saveFailsAtTermination()
{
    QFETCH(QString, cause);
    QFETCH(bool, recovered);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Custom variables make the project larger than the file-size limit.
    QString path = WriteProject(root.filePath(QStringLiteral("kept.orvane")), QStringLiteral("保留"),
                                cause == QLatin1String("limit") ? 400 : 0);
    QVERIFY(!path.isEmpty());
    const QByteArray before = FileBytes(path);
    QString fullFolder;
    LimitedProcess process;
    if (cause == QLatin1String("read-only")) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (cause == QLatin1String("limit")) {
        QVERIFY(before.size() > 2 * kSizeLimit);
        process.fileSizeLimit = kSizeLimit;
    } else {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("needs root and unshare to mount a small filesystem for the program alone");
        fullFolder = root.filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(fullFolder));
    }

    QVERIFY2(Start(process, root.path(), path, fullFolder), qPrintable(process.errorString()));
    if (!fullFolder.isEmpty())
        path = fullFolder + QStringLiteral("/kept.orvane");
    QTRY_VERIFY_WITH_TIMEOUT(FirstRecent(root.path()) == path || process.state() != QProcess::Running, kStartMs);
    if (process.state() != QProcess::Running && process.exitCode() == kNoSmallFilesystem)
        QSKIP("no small filesystem could be mounted here");
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(Terminate(process, kEndMs));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() != 0, "the close reported success");
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(error.contains(path), qPrintable(error));
    const QString folder = root.filePath(QStringLiteral("xdg_data_home/orvane/recovery"));
    const QStringList kept = QDir(folder).entryList({QStringLiteral("kept-*.orvane")}, QDir::Files);
    if (!recovered) {
        QVERIFY2(kept.isEmpty(), "a partial recovery file was left");
    } else {
        QCOMPARE(kept.size(), 1);
        const QString recovery = folder + QLatin1Char('/') + kept.first();
        QVERIFY2(error.contains(recovery), qPrintable(error));
        QVERIFY(FileBytes(recovery).contains("保留"));
        QCOMPARE(QFileInfo(recovery).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFileInfo(folder).permissions()
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());
    }
    // The project itself is untouched (the small filesystem went with the process).
    if (fullFolder.isEmpty())
        QCOMPARE(FileBytes(path), before);
}

void TestProcessClose::namedPipeAsStartupProject()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    FifoGuard pipe(root.filePath(QStringLiteral("pipe.orvane")), kGraceMs);
    QVERIFY(pipe.made());

    QProcess process;
    QVERIFY2(Start(process, root.path(), pipe.path()), qPrintable(process.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(MailboxReady(root.path()) || process.state() != QProcess::Running, kStartMs);
    QCOMPARE(process.state(), QProcess::Running);
    // The refusal is up (a box the process waits on); asked to end, it ends.
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(Terminate(process, kEndMs), "the program did not end: it hangs on the named pipe");
    QVERIFY(clock.elapsed() < kEndMs);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

QTEST_MAIN(TestProcessClose)
#include "tst_processclose.moc"
