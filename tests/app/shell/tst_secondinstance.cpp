// A second start of the program hands its project to the running one and ends: both as real
// processes, offscreen, with their settings and single-instance mailbox in a temporary folder.
// A handed named pipe is refused while the running one keeps answering; two users' programs
// never meet.
#include "cprojectfile.h"
#include "cprojectwriter.h"
#include "fifoguard.h"
#include "formtype.h"
#include "mcptoolclient.h"
#include "programprocess.h"
#include "pubactions.h"
#include "secondinstance.h"
#include "valueproject.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Upper limit for each wait on a process or on what it writes; the waits end as soon as their
// condition holds.
constexpr int kStartMs = 30000;
// A named pipe handed over is let go after this; the running program must answer long before.
constexpr int kGraceMs = 20000;
// How long the running program is questioned after the hand-over.
constexpr int kAnsweringMs = 3000;
// A call held up by the pipe would wait for the grace; one answered at once takes far less,
// however busy the machine.
constexpr int kAnswerMs = kGraceMs / 2;

// Port 0 lets the system pick a free one. The probe stops listening when it goes out of scope,
// which frees the number for the program.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Whether a user other than the owner may pass through every folder from the root down to path.
bool OthersCanPass(const QString &path)
{
    for (QDir dir(path);; ) {
        // For a folder the execute bit is the right to pass through it, so one folder with mode
        // 0700 on the way closes everything below it.
        if (!(QFileInfo(dir.path()).permissions() & QFile::ExeOther))
            return false;
        if (dir.isRoot() || !dir.cdUp())
            return true;
    }
}

// True once a connection succeeds within 200 ms; the connection is dropped again on return. Meant
// to be asked repeatedly while a program starts.
bool Listening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

// The folder is made first because QFile creates files but no folders. Has to run before the
// program starts, so that it finds the settings there.
void WriteSettings(const QString &root, const QString &text)
{
    QDir().mkpath(QFileInfo(SettingsFile(root)).absolutePath());
    QFile file(SettingsFile(root));
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

} // namespace

// The programs meet or miss each other through their environment: processes given the same root
// folder are one user's, and the second start must find the first. The tests watch from outside,
// through exit codes, output, the recent projects in the settings and the answers to tool calls.
class TestSecondInstance : public QObject
{
    Q_OBJECT

private slots:
    void handOverMessages_data();
    void handOverMessages();
    void secondStartOpensItsProjectInTheFirst();
    void handedNamedPipeIsRefusedAndInstanceAnswers();
    void twoUsersInstancesApart();
};

void TestSecondInstance::handOverMessages_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QByteArray>>("messages");
    // The expected path is absolute, because the running program may have another working
    // directory than the one that hands over.
    const QString abs = QDir::current().absoluteFilePath(QStringLiteral("rel/p.orvane"));
    // The first argument is the program's own name, so this start names no project and sends only
    // the connect flag.
    QTest::newRow("nothing") << QStringList{QStringLiteral("orvane")} << QList<QByteArray>{"start=0"};
    // The path comes first and in double quotes, the connect flag last.
    QTest::newRow("project") << QStringList{QStringLiteral("orvane"), QStringLiteral("rel/p.orvane")}
                             << QList<QByteArray>{"path=\"" + abs.toUtf8() + '"', "start=0"};
    // A space in the path stays as it is, and a third argument of "1" asks to connect.
    QTest::newRow("project and connect")
        << QStringList{QStringLiteral("orvane"), QStringLiteral("/a b/p.orvane"), QStringLiteral("1")}
        << QList<QByteArray>{"path=\"/a b/p.orvane\"", "start=1"};
    // Anything but "1" must not connect: "x" gives start=0.
    QTest::newRow("connect not 1") << QStringList{QStringLiteral("orvane"), QStringLiteral("/p"), QStringLiteral("x")}
                                   << QList<QByteArray>{"path=\"/p\"", "start=0"};
}

void TestSecondInstance::handOverMessages()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<QByteArray>, messages);
    QCOMPARE(HandOverMessages(arguments), messages);
}

void TestSecondInstance::secondStartOpensItsProjectInTheFirst()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString first = WriteValueProject(root.filePath(QStringLiteral("first.orvane")), QStringLiteral("a"));
    // The message carries the path after "path="; one with "=" of its own arrives whole.
    const QString second = WriteValueProject(root.filePath(QStringLiteral("second project=2.orvane")), QStringLiteral("b"));
    // An empty path means the project could not be written.
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    QProcess running;
    // The second process below gets the same root, which is what lets it find this one.
    running.setProcessEnvironment(IsolatedEnvironment(root.path()));
    running.setWorkingDirectory(root.path());
    // The program's error output goes straight to the test's own, where it helps explain a
    // failure.
    running.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    running.start(QStringLiteral(ORVANE_PROGRAM), {first});
    QVERIFY2(running.waitForStarted(kStartMs), qPrintable(running.errorString()));
    // The project at the head of the recent list is the sign that it was opened. A program that
    // ended early also stops the wait, and the next check tells the two cases apart.
    QTRY_VERIFY_WITH_TIMEOUT(FirstRecent(root.path()) == first || running.state() != QProcess::Running, kStartMs);
    QCOMPARE(running.state(), QProcess::Running);

    QProcess another;
    another.setProcessEnvironment(IsolatedEnvironment(root.path()));
    another.setWorkingDirectory(root.path());
    another.start(QStringLiteral(ORVANE_PROGRAM), {second});
    // It has to end by itself; a start that found no running program would stay open and run into
    // the limit.
    QVERIFY(another.waitForFinished(kStartMs));
    QCOMPARE(another.exitStatus(), QProcess::NormalExit);
    QCOMPARE(another.exitCode(), 0);
    // The hand-over says so, and warns of nothing.
    QVERIFY(another.readAllStandardOutput().contains("handed to it"));
    QVERIFY(!another.readAllStandardError().contains("Unable to create"));

    // The path was given to a process that has already ended, so its place at the head of the list
    // shows that the running one opened it.
    QTRY_COMPARE_WITH_TIMEOUT(FirstRecent(root.path()), second, kStartMs);
    QCOMPARE(running.state(), QProcess::Running);

    ::kill(pid_t(running.processId()), SIGTERM);
    QVERIFY(running.waitForFinished(kStartMs));
}

void TestSecondInstance::handedNamedPipeIsRefusedAndInstanceAnswers()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The name serves as a marker: it is looked for in the text of get-forms to tell that this
    // project is the one open.
    const QString project = WriteValueProject(root.filePath(QStringLiteral("running.orvane")), QStringLiteral("运行中"));
    FifoGuard pipe(root.filePath(QStringLiteral("pipe.orvane")), kGraceMs);
    QVERIFY(pipe.made());
    const QProcessEnvironment env = IsolatedEnvironment(root.path());
    const quint16 port = FreePort();
    // Written before the start, since the test talks to the program over this port.
    WriteSettings(root.path(), QStringLiteral("[MCP]\nENA=1\nPORT=%1\nAUTH=0\n").arg(port));

    QProcess running;
    running.setProcessEnvironment(env);
    running.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    running.start(QStringLiteral(ORVANE_PROGRAM), {project});
    QVERIFY2(running.waitForStarted(kStartMs), qPrintable(running.errorString()));
    // Ends early if the program dies, so that the next check reports that instead of a long wait.
    QTRY_VERIFY_WITH_TIMEOUT(Listening(port) || running.state() != QProcess::Running, kStartMs);
    QCOMPARE(running.state(), QProcess::Running);
    McpToolClient mcp;
    QVERIFY(mcp.Open(port));
    // Agents are answered from before the start opens its project: the hand-over comes once it
    // has opened it.
    QTRY_VERIFY_WITH_TIMEOUT(McpToolClient::Text(mcp.Call(QStringLiteral("get-forms"))).contains(QStringLiteral("运行中")),
                             kStartMs);

    QProcess another;
    another.setProcessEnvironment(env);
    another.start(QStringLiteral(ORVANE_PROGRAM), {pipe.path()});
    QVERIFY(another.waitForFinished(kStartMs));
    // The second start succeeds even with a pipe: it only passes the path on, and refusing it is
    // left to the running one.
    QCOMPARE(another.exitCode(), 0);

    // The running one refuses the pipe at once (its reason in a box): for some seconds after
    // the hand-over every call is answered at once, and its project is still the one it had.
    QElapsedTimer window;
    window.start();
    // One call about every 100 ms for three seconds, so at most about thirty. An answer held up by
    // the pipe shows in whichever call meets it.
    while (window.elapsed() < kAnsweringMs) {
        QElapsedTimer call;
        call.start();
        const QJsonObject forms = mcp.Call(QStringLiteral("get-forms"));
        // The limit is half the grace, 10000 ms: far above a slow answer, yet well below a call
        // that waits for the pipe to be let go.
        QVERIFY2(call.elapsed() < kAnswerMs, qPrintable(QString::number(call.elapsed())));
        QVERIFY2(McpToolClient::Text(forms).contains(QStringLiteral("运行中")), qPrintable(McpToolClient::Text(forms)));
        QTest::qWait(100);
    }

    ::kill(pid_t(running.processId()), SIGTERM);
    QVERIFY(running.waitForFinished(kStartMs));
    // A process killed by the signal itself would count as a crash exit, so this also shows that
    // the program handles SIGTERM and closes in order.
    QCOMPARE(running.exitStatus(), QProcess::NormalExit);
}

void TestSecondInstance::twoUsersInstancesApart()
{
    // Changing the owner of files and starting a process as another user both need root.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root and setpriv to start the program as another user; the key derivation is "
              "tested in utilbase_tst_singleapplication");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Only the folders above are asked about here; the temporary folder itself is created for its
    // owner alone and is opened in the next step.
    if (!OthersCanPass(QFileInfo(root.path()).path()))
        QSKIP("the temporary folder is closed to other users (a private TMPDIR)");
    // Amounts to mode 0755: others may enter and read, but only the owner may write.
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                           | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    // Both users share one temporary folder, as they share /tmp.
    const QString shared = root.filePath(QStringLiteral("shared-tmp"));
    QVERIFY(QDir().mkpath(shared));
    // Anyone may create files here, and the sticky bit keeps each user from removing those of the
    // other, as in the usual /tmp.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    // The same number stands as text in the setpriv arguments below; the two must agree, or the
    // files would belong to someone else than the process.
    const uid_t other = 65534;

    // An empty wrapper marks the user the test itself runs as; the helpers below go by that to
    // choose owner and way of starting.
    struct User
    {
        QString root;
        QProcessEnvironment env;
        QStringList wrapper; // how its processes start
    };
    auto makeUser = [&](const QString &name, bool asOther) {
        User user;
        user.root = root.filePath(name);
        QDir().mkpath(user.root);
        user.env = IsolatedEnvironment(user.root);
        // Replaces the temporary folder of the isolated environment, so that only the user, not
        // the folder, keeps the two programs apart.
        user.env.insert(QStringLiteral("TMPDIR"), shared);
        if (asOther) {
            // Everything created so far belongs to root, so the folder and what is in it are given
            // to the other user, who could not write there otherwise.
            QDirIterator it(user.root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            ::chown(QFile::encodeName(user.root).constData(), other, other);
            while (it.hasNext())
                ::chown(QFile::encodeName(it.next()).constData(), other, other);
            // Clearing the groups drops root's supplementary ones, which the process would
            // otherwise keep.
            user.wrapper = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                       QStringLiteral("--clear-groups")};
        }
        return user;
    };
    const User first = makeUser(QStringLiteral("first"), false);
    const User second = makeUser(QStringLiteral("second"), true);
    // The test writes the file as root and then hands it to the user concerned, so that this
    // user's program can also save it.
    auto project = [](const User &user, const QString &name) {
        const QString path = WriteValueProject(user.root + QLatin1Char('/') + name, name);
        ::chown(QFile::encodeName(path).constData(), user.wrapper.isEmpty() ? 0 : other, user.wrapper.isEmpty() ? 0 : other);
        return path;
    };
    // Through setpriv the program's path and the project follow the options; setpriv changes the
    // user and then becomes the program.
    auto start = [](QProcess &process, const User &user, const QString &path) {
        process.setProcessEnvironment(user.env);
        process.setWorkingDirectory(user.root);
        if (user.wrapper.isEmpty())
            process.start(QStringLiteral(ORVANE_PROGRAM), {path});
        else
            process.start(QStringLiteral("setpriv"), user.wrapper + QStringList{QStringLiteral(ORVANE_PROGRAM), path});
        return process.waitForStarted(kStartMs);
    };

    QProcess firstRunning;
    QProcess secondRunning;
    const QString firstProject = project(first, QStringLiteral("first.orvane"));
    const QString secondProject = project(second, QStringLiteral("second.orvane"));
    QVERIFY(start(firstRunning, first, firstProject));
    // The first program has to be up before the second starts, otherwise the two would have no
    // chance to meet.
    QTRY_VERIFY_WITH_TIMEOUT(FirstRecent(first.root) == firstProject, kStartMs);
    QVERIFY(start(secondRunning, second, secondProject));
    QTRY_VERIFY_WITH_TIMEOUT(FirstRecent(second.root) == secondProject || secondRunning.state() != QProcess::Running,
                             kStartMs);
    // Had it taken the other user's program for its own, it would have handed over its project and
    // ended.
    QCOMPARE(secondRunning.state(), QProcess::Running);
    QVERIFY2(!secondRunning.readAllStandardError().contains("Unable to create"), "the second user has no guard");

    // Each user's second start reaches that user's program, and only that one.
    for (const User *user : {&second, &first}) {
        const QString handed = project(*user, QStringLiteral("handed.orvane"));
        QProcess again;
        QVERIFY(start(again, *user, handed));
        QVERIFY2(again.waitForFinished(kStartMs), "the second start did not hand over and end");
        QCOMPARE(again.exitCode(), 0);
        QVERIFY(again.readAllStandardOutput().contains("handed to it"));
        QElapsedTimer waited;
        waited.start();
        // A loop of its own instead of QTRY_COMPARE, because that would return on a timeout before
        // the programs' output could be shown.
        while (FirstRecent(user->root) != handed && waited.elapsed() < kStartMs)
            QTest::qWait(50);
        if (FirstRecent(user->root) != handed) {
            // What the programs said (a refused save, a dialog they opened) shows beside the failure.
            for (QProcess *process : {&firstRunning, &secondRunning})
                qWarning().noquote() << process->readAllStandardError();
        }
        QCOMPARE(FirstRecent(user->root), handed);
    }
    // The second user went first in the loop, so this looks again after the first user's
    // hand-over: a project that had reached the wrong program would now head this list.
    QCOMPARE(FirstRecent(second.root), second.root + QStringLiteral("/handed.orvane"));
    QCOMPARE(firstRunning.state(), QProcess::Running);
    QCOMPARE(secondRunning.state(), QProcess::Running);

    // Both are ended and waited for before the temporary folder they use is removed.
    for (QProcess *process : {&firstRunning, &secondRunning}) {
        ::kill(pid_t(process->processId()), SIGTERM);
        QVERIFY(process->waitForFinished(kStartMs));
    }
}

QTEST_MAIN(TestSecondInstance)
#include "tst_secondinstance.moc"
