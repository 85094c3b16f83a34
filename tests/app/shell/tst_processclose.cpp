// The program as a process ended without a user (SIGTERM): a project whose save fails (a
// read-only file, a file-size limit, a full filesystem, a project the program could not open
// again, a path that became a link to a device, a named pipe or a device node) is kept in a
// recovery file of the user's own that the program opens, named on the standard error, what
// lies at the path is left as it is, and the process ends with a status that says so; a save
// under a file-size limit fails instead of killing the process; a named pipe given as the
// start-up project is refused and the process still ends when asked; a load under way, at a
// question or putting a large project in place, ends at once and leaves its file as it was.
#include "cprojectfile.h"
#include "cprojectparser.h"
#include "cprojectreader.h"
#include "cprojectwriter.h"
#include "fifoguard.h"
#include "functool.h"
#include "formtype.h"
#include "globalparams.h"
#include "mainwindow.h"
#include "programprocess.h"
#include "varitem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The kind of what lies at the path itself (a link is not followed); 0 for nothing.
mode_t KindAt(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// A project file as a user may have written it: the root and its forms, nothing else.
QByteArray ProjectText(const QByteArray &forms)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane appVersion=\"v1.5.0\">\n<forms>\n" + forms
           + "</forms>\n</orvane>\n";
}

// Waits for the file to be opened (inotify); false when it was not within the time.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
    {
        m_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool valid() const { return m_fd >= 0; }
    bool Wait(int withinMs) const
    {
        pollfd waiting = {m_fd, POLLIN, 0};
        return ::poll(&waiting, 1, withinMs) > 0;
    }

private:
    int m_fd = -1;
};

// The main thread of the process waits (state S) and has used no processor time for quietMs:
// it sits in an event loop, here a question's. False when that was not seen within withinMs.
bool WaitForQuietMainThread(qint64 pid, int quietMs, int withinMs)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray last;
    QElapsedTimer quiet;
    while (clock.elapsed() < withinMs) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // After the command's closing parenthesis: state, then utime and stime at fields 12, 13.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const QByteArray now = fields.value(0) + ' ' + fields.value(11) + ' ' + fields.value(12);
        if (fields.value(0) != "S" || now != last) {
            last = now;
            quiet.start();
        } else if (quiet.elapsed() >= quietMs) {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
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

// The statuses of the start when the small filesystem could not be made, or not filled.
constexpr int kNoSmallFilesystem = 97;
constexpr int kNotFull = 98;

// How the program gets a mount namespace of its own: root makes one; any other user makes it
// inside a user namespace of its own, where it may mount. Empty where neither works.
QStringList MountNamespace()
{
    const QStringList command = ::geteuid() == 0
        ? QStringList{QStringLiteral("unshare"), QStringLiteral("--mount")}
        : QStringList{QStringLiteral("unshare"), QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                      QStringLiteral("--mount")};
    if (QStandardPaths::findExecutable(command.first()).isEmpty()
        || QProcess::execute(command.first(), command.mid(1) + QStringList{QStringLiteral("true")}) != 0)
        return {};
    return command;
}

// Starts the program with that project. The program runs without the capabilities of root
// (the system's or its namespace's), so that file permissions bind it as they bind any user.
// With fullFolder set, the program runs in a mount namespace of its own (made by namespace) in
// which that folder is a small filesystem holding a copy of the project (under the same name),
// filled to the last byte.
bool Start(QProcess &process, const QString &root, const QString &project, const QString &fullFolder = QString(),
           const QStringList &mountNamespace = QStringList())
{
    QProcessEnvironment env = IsolatedEnvironment(root);
    // Texts on the standard error in UTF-8, whatever the system's locale.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root);
    QStringList command;
    if (!fullFolder.isEmpty()) {
        const QString script = QStringLiteral(
                                   "mount -t tmpfs -o size=64k,mode=0700 tmpfs \"$1\" && cp \"$2\" \"$1/\" || exit %1\n"
                                   "dd if=/dev/zero of=\"$1/filler\" bs=4096 >/dev/null 2>&1\n"
                                   "[ \"$(stat -f -c %f \"$1\")\" = 0 ] || exit %2\n"
                                   "shift 2\nexec \"$@\"")
                                   .arg(kNoSmallFilesystem)
                                   .arg(kNotFull);
        command << mountNamespace << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh")
                << fullFolder << project;
    }
    // Inside a user namespace the program would be that namespace's root: it drops those
    // capabilities as root's program does.
    if (!fullFolder.isEmpty() && ::geteuid() != 0)
        command << QStringLiteral("setpriv") << QStringLiteral("--inh-caps=-all") << QStringLiteral("--bounding-set=-all");
    command << ProgramCommand({fullFolder.isEmpty() ? project : fullFolder + QLatin1Char('/') + QFileInfo(project).fileName()});
    process.start(command.takeFirst(), command);
    return process.waitForStarted(kStartMs);
}

// SIGTERM, then the end within the time.
bool Terminate(QProcess &process, int withinMs)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    return process.waitForFinished(withinMs);
}

// Starts the program with the project, waits until it has opened it and ends it with SIGTERM;
// false when it did not open the project or did not end.
bool OpenThenTerminate(QProcess &process, const QString &root, const QString &path)
{
    if (!Start(process, root, path))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (FirstRecent(root) != path && process.state() == QProcess::Running && clock.elapsed() < kStartMs)
        QTest::qWait(50);
    return process.state() == QProcess::Running && FirstRecent(root) == path && Terminate(process, kEndMs);
}

} // namespace

class TestProcessClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void saveFailsAtTermination_data();
    void saveFailsAtTermination();
    void saveFailsOnAFullFilesystem();
    void namedPipeAsStartupProject();
    void projectThatWouldNotOpenIsNotSaved();
    void terminationEndsALoad_data();
    void terminationEndsALoad();
    void pageNeverShownKeepsItsLayout_data();
    void pageNeverShownKeepsItsLayout();
    void unknownContentSurvivesTheSave();
    void projectSwappedForWhatIsNotAFile_data();
    void projectSwappedForWhatIsNotAFile();

private:
    void SaveFails(const QString &cause, bool recovered);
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
}

void TestProcessClose::saveFailsAtTermination()
{
    QFETCH(QString, cause);
    QFETCH(bool, recovered);
    SaveFails(cause, recovered);
}

// Apart from the other causes: it needs a mount namespace, which not every system grants.
void TestProcessClose::saveFailsOnAFullFilesystem()
{
    SaveFails(QStringLiteral("full"), true);
}

void TestProcessClose::SaveFails(const QString &cause, bool recovered)
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Custom variables make the project larger than the file-size limit.
    QString path = WriteProject(root.filePath(QStringLiteral("kept.orvane")), QStringLiteral("保留"),
                                cause == QLatin1String("limit") ? 400 : 0);
    QVERIFY(!path.isEmpty());
    const QByteArray before = FileBytes(path);
    QString fullFolder;
    QStringList mountNamespace;
    LimitedProcess process;
    if (cause == QLatin1String("read-only")) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (cause == QLatin1String("limit")) {
        QVERIFY(before.size() > 2 * kSizeLimit);
        process.fileSizeLimit = kSizeLimit;
    } else {
        mountNamespace = MountNamespace();
        if (mountNamespace.isEmpty())
            QSKIP("no mount namespace can be made here (unshare missing, or user namespaces not granted)");
        fullFolder = root.filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(fullFolder));
    }

    QVERIFY2(Start(process, root.path(), path, fullFolder, mountNamespace), qPrintable(process.errorString()));
    if (!fullFolder.isEmpty())
        path = fullFolder + QStringLiteral("/kept.orvane");
    QTRY_VERIFY_WITH_TIMEOUT(FirstRecent(root.path()) == path || process.state() != QProcess::Running, kStartMs);
    if (process.state() != QProcess::Running && process.exitCode() == kNoSmallFilesystem)
        QSKIP("no small filesystem could be mounted here");
    QVERIFY2(process.state() == QProcess::Running || process.exitCode() != kNotFull,
             "the small filesystem had room left after it was filled");
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(Terminate(process, kEndMs));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() != 0, "the close reported success");
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(error.contains(path), qPrintable(error));
    // The limit is named, not an unknown error.
    if (cause == QLatin1String("limit"))
        QVERIFY2(error.contains(QStringLiteral("RLIMIT_FSIZE, %1").arg(kSizeLimit)), qPrintable(error));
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

void TestProcessClose::projectThatWouldNotOpenIsNotSaved()
{
    // Custom variables written by hand with their name only: the file opens, but the program
    // writes each with all its fields, and that many fields are more than it opens.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const int count = CProjectParser::MAX_ATTRIBUTES / VarItemInfo::FIELD_COUNT + 100;
    QVERIFY(count < CProjectParser::MAX_ELEMENTS - 100);
    QByteArray vars;
    for (int i = 0; i < count; ++i)
        vars += "<var name=\"v" + QByteArray::number(i) + "\"/>\n";
    const QByteArray text = ProjectText("<form type=\"1\" title=\"自定义变量\">\n" + vars
                                        + "</form>\n<form type=\"7\" title=\"保留\" page=\"0\" visible=\"1\"/>\n");
    const QString path = root.filePath(QStringLiteral("many.orvane"));
    QVERIFY(WriteBytes(path, text));

    QProcess process;
    QVERIFY2(OpenThenTerminate(process, root.path(), path), qPrintable(process.errorString()));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), int(MainWindow::EXIT_NOT_SAVED));
    QCOMPARE(FileBytes(path), text);
    // The reason is the bound the file would break, and the project is in a recovery file.
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(error.contains(path) && error.contains(QString::number(CProjectParser::MAX_ATTRIBUTES)), qPrintable(error));
    const QString folder = root.filePath(QStringLiteral("xdg_data_home/orvane/recovery"));
    const QStringList kept = QDir(folder).entryList({QStringLiteral("many-*.orvane")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(error.contains(folder + QLatin1Char('/') + kept.first()), qPrintable(error));
    // The recovery file is one the program opens: the variables without their empty fields.
    const QByteArray recovered = FileBytes(folder + QLatin1Char('/') + kept.first());
    QVERIFY(recovered.contains("<var name=\"v1\"/>"));
    QString unreadable;
    QVERIFY2(CProjectReader::CheckReadable(recovered, &unreadable), qPrintable(unreadable));
}

void TestProcessClose::terminationEndsALoad_data()
{
    QTest::addColumn<bool>("question");
    // A console that copies its lines to a file outside the project's folder asks first.
    QTest::newRow("at a question of the load") << true;
    // Thousands of windows take seconds to put in place; the signal comes as they begin.
    QTest::newRow("while a large project is put in place") << false;
}

void TestProcessClose::terminationEndsALoad()
{
    QFETCH(bool, question);
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    QVERIFY(root.isValid() && elsewhere.isValid());
    const QString model = root.filePath(QStringLiteral("firmware.map"));
    QVERIFY(WriteBytes(model, "g_counter 0x20000000 Data 4 main.o\n"));
    QByteArray forms = "<form type=\"2\" title=\"代码变量\" mapFile=\"" + model.toUtf8() + "\"/>\n";
    if (question) {
        forms += "<form type=\"4\" title=\"RTT终端\" page=\"0\" visible=\"1\" sync2File=\"1\" syncFilePath=\""
                 + elsewhere.filePath(QStringLiteral("console.txt")).toUtf8() + "\"/>\n";
    }
    for (int i = 0; i < CProjectReader::MAX_FORMS - 10; ++i) {
        forms += "<form type=\"7\" title=\"数值" + QByteArray::number(i) + "\" page=\"" + QByteArray::number(i % 4)
                 + "\" visible=\"1\"><var name=\"g_counter\"/></form>\n";
    }
    const QByteArray text = ProjectText(forms);
    const QString path = root.filePath(QStringLiteral("large.orvane"));
    QVERIFY(WriteBytes(path, text));
    OpenWatch modelOpened(model);
    QVERIFY(modelOpened.valid());

    QProcess process;
    QVERIFY2(Start(process, root.path(), path), qPrintable(process.errorString()));
    // The model file is read while the windows are put in place, before the console's.
    QVERIFY2(modelOpened.Wait(kStartMs), "the load never read the model file");
    if (question)
        QVERIFY2(WaitForQuietMainThread(process.processId(), 500, kStartMs), "the question never came up");
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY2(Terminate(process, kEndMs), "the program did not end during its load");

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The load did not go on to its end, and nothing was written over its file.
    QVERIFY(FirstRecent(root.path()) != path);
    QCOMPARE(FileBytes(path), text);
    QVERIFY(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("console.txt"))));
}

void TestProcessClose::pageNeverShownKeepsItsLayout_data()
{
    QTest::addColumn<QByteArray>("layout"); // the second page's saved dock state
    QTest::newRow("with a layout of its own") << QByteArray("AAAA/wAAAAD9AAAAAQAAAAIAAAPoAAAB9PwCAAAAAfsAAAAK");
    QTest::newRow("without a layout") << QByteArray();
}

void TestProcessClose::pageNeverShownKeepsItsLayout()
{
    // The second page, with a trigger window, is not shown before the close saves the project.
    QFETCH(QByteArray, layout);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane appVersion=\"v1.5.0\">\n"
        "<tabs curPage=\"0\"><tab title=\"标签页0\" checked=\"1\"/>"
        "<tab title=\"触发页\" geometry=\"\" state=\"" + layout + "\" checked=\"1\"/></tabs>\n"
        "<forms>\n<form type=\"7\" title=\"数值0\" page=\"0\" visible=\"1\"/>\n"
        "<form type=\"9\" title=\"触发0\" page=\"1\" visible=\"1\" interval=\"10\" num=\"100\"/>\n</forms>\n</orvane>\n";
    const QString path = root.filePath(QStringLiteral("pages.orvane"));
    QVERIFY(WriteBytes(path, text));

    QProcess process;
    QVERIFY2(OpenThenTerminate(process, root.path(), path), qPrintable(process.errorString()));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    ProjectData saved;
    QString error;
    QVERIFY2(CProjectReader::Read(FileBytes(path), GlobalParams(), saved, &error), qPrintable(error));
    QCOMPARE(saved.tabs.pages.size(), 2);
    QCOMPARE(saved.tabs.pages.at(1).state, QString::fromLatin1(layout));
    QVERIFY(!saved.tabs.pages.at(0).state.isEmpty());
}

void TestProcessClose::unknownContentSurvivesTheSave()
{
    // What a later version (or a tool of the user's) put into the file, saved by the close.
    const QByteArray form =
        "<form type=\"99\" title=\"future\">\n"
        "            <!-- a comment, <with> markup -->\n"
        "            <?future instruction?>\n"
        "            <note><![CDATA[ <raw> & text ]]></note>\n"
        "            <blank>   </blank>\n"
        "\n"
        "        </form>";
    const QByteArray child = "<future a=\"1\"><!-- its own --></future>";
    const QByteArray section = "<plugins version=\"2\">\n        <plugin name=\"p\"/>\n    </plugins>";
    const QByteArray text = ProjectText("        <form type=\"7\" title=\"数值0\" page=\"0\" visible=\"1\" future=\"1 &amp; 2\">\n"
                                        "            <var name=\"g_a\" future=\"row\"/>\n"
                                        "            " + child + "\n"
                                        "        </form>\n"
                                        "        " + form + "\n")
                                .replace("</orvane>", "    " + section + "\n</orvane>");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString path = root.filePath(QStringLiteral("future.orvane"));
    QVERIFY(WriteBytes(path, text));

    QProcess process;
    QVERIFY2(OpenThenTerminate(process, root.path(), path), qPrintable(process.errorString()));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    const QByteArray saved = FileBytes(path);
    QVERIFY2(saved != text, "the close did not save");
    for (const QByteArray &kept : {form, child, section})
        QVERIFY2(saved.contains(kept), saved.constData());
    const QString savedText = QString::fromUtf8(saved);
    for (const char *pattern : {"<form type=\"7\" title=\"数值0\"[^>]* future=\"1 &amp; 2\">",
                                "<var name=\"g_a\"[^>]* future=\"row\"/>"})
        QVERIFY2(savedText.contains(QRegularExpression(QString::fromUtf8(pattern))), pattern);
}

void TestProcessClose::projectSwappedForWhatIsNotAFile_data()
{
    QTest::addColumn<QString>("swap");
    QTest::addColumn<uint>("kind"); // what the save meets at the end of the path
    QTest::newRow("link to /dev/null") << QStringLiteral("link to /dev/null") << uint(S_IFCHR);
    QTest::newRow("link to a device node in the test's folder") << QStringLiteral("link to a node") << uint(S_IFCHR);
    QTest::newRow("named pipe") << QStringLiteral("named pipe") << uint(S_IFIFO);
    QTest::newRow("device node") << QStringLiteral("device node") << uint(S_IFCHR);
}

void TestProcessClose::projectSwappedForWhatIsNotAFile()
{
    // After the load, the project's path becomes something that is not a project file; the
    // close without a user (SIGTERM) must leave it as it is, say why, and keep the project in
    // a recovery file.
    QFETCH(QString, swap);
    QFETCH(uint, kind);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString path = WriteProject(root.filePath(QStringLiteral("kept.orvane")), QStringLiteral("保留"));
    QVERIFY(!path.isEmpty());
    const QString node = root.filePath(QStringLiteral("null"));
    // The same device as /dev/null, made where only root may make one.
    if (swap.contains(QLatin1String("node"))
        && ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("no device node can be made here (root only)");

    QProcess process;
    QVERIFY2(Start(process, root.path(), path), qPrintable(process.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(FirstRecent(root.path()) == path || process.state() != QProcess::Running, kStartMs);
    QCOMPARE(process.state(), QProcess::Running);

    QVERIFY(QFile::remove(path));
    if (swap == QLatin1String("link to /dev/null"))
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    else if (swap == QLatin1String("link to a node"))
        QVERIFY(QFile::link(node, path));
    else if (swap == QLatin1String("named pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QCOMPARE(::rename(QFile::encodeName(node).constData(), QFile::encodeName(path).constData()), 0);
    const mode_t before = KindAt(path);
    QVERIFY(Terminate(process, kEndMs));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), int(MainWindow::EXIT_NOT_SAVED));
    // The node is what it was, and so is what a link leads to.
    QCOMPARE(KindAt(path), before);
    QCOMPARE(uint(KindAt(QFileInfo(path).canonicalFilePath())), kind);
    QCOMPARE(KindAt(QStringLiteral("/dev/null")), mode_t(S_IFCHR));
    // The reason names the path and what lies there.
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(error.contains(path) && error.contains(FuncTool::FileKindText(kind)), qPrintable(error));
    const QString folder = root.filePath(QStringLiteral("xdg_data_home/orvane/recovery"));
    const QStringList kept = QDir(folder).entryList({QStringLiteral("kept-*.orvane")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString recovery = folder + QLatin1Char('/') + kept.first();
    QVERIFY2(error.contains(recovery), qPrintable(error));
    QVERIFY(FileBytes(recovery).contains("保留"));
}

QTEST_MAIN(TestProcessClose)
#include "tst_processclose.moc"
