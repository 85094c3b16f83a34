// The program as a process, as an MCP agent meets it: the service answers while a start-up
// refusal box waits for a user nobody is (offscreen), and save-seq-ticket onto a ticket name
// that is a link to a device, a device node, a named pipe or a link out of the tickets folder
// is refused with the reason, leaving what lies there as it was.
#include "mcptoolclient.h"
#include "programprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using C = McpToolClient;

namespace {

// Milliseconds allowed for a single wait at the start. The refusal or the opened project and then
// the service are waited for separately, so one test may use this time more than once.
constexpr int kStartMs = 30000;
// Milliseconds between SIGTERM and the forced kill in the destructor.
constexpr int kEndMs = 10000;

// Listening on port 0 lets the system choose a port. The probe closes on return, which leaves the
// number for the program to bind.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Creates the parent folders first, so callers can name a file in a folder that does not exist
// yet, such as project/p.orvane. A short write counts as failure.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file gives empty bytes, so a comparison with expected text fails instead of
// passing by accident.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat does not follow a link, so a link to /dev/null gives S_IFLNK and not S_IFCHR. The
// permission bits are masked off, and 0 means that nothing is there.
mode_t KindAt(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// The program with its MCP service on port (no key asked) and the project as its argument.
class AgentProgram
{
public:
    AgentProgram(const QString &root, const QString &project) : m_port(FreePort())
    {
        // The settings must be on disk before the process starts, as they tell it which port to
        // serve. m_port is already set by the initializer list.
        WriteBytes(SettingsFile(root), "[MCP]\nENA=1\nPORT=" + QByteArray::number(m_port) + "\nAUTH=0\n");
        StartIsolated(m_process, root, {project}, kStartMs);
    }
    // In the tests the temporary folder is declared before this object and so is destroyed after
    // it: the process has ended by the time its folder is removed.
    ~AgentProgram()
    {
        // An ended process has the id 0, and kill with 0 would signal the test's own process
        // group.
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGTERM);
            if (!m_process.waitForFinished(kEndMs))
                m_process.kill();
        }
    }

    // A session with the service, once it answers; false when it did not within the time.
    bool Open(C &client)
    {
        QElapsedTimer clock;
        clock.start();
        // Gives up early once the process has ended, as no later attempt could succeed.
        while (clock.elapsed() < kStartMs && m_process.state() != QProcess::NotRunning) {
            if (client.Open(m_port))
                return true;
            // Waits with the event loop running, so that QProcess can notice the end of the
            // process between attempts.
            QTest::qWait(100);
        }
        return false;
    }
    QProcess &Process() { return m_process; }

private:
    const quint16 m_port;
    QProcess m_process;
};

// A project of one value window.
QString WriteProject(const QString &path)
{
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane appVersion=\"v1.5.0\">\n<forms>\n"
                            "<form type=\"7\" title=\"数值0\" page=\"0\" visible=\"1\"/>\n</forms>\n</orvane>\n";
    // An empty string reports the failed write; callers check for it before they start the
    // program.
    return WriteBytes(path, text) ? path : QString();
}

} // namespace

// Each test prepares a temporary root, starts the real program on it through AgentProgram, and
// talks to its service with the MCP client. What counts is the JSON answer, the program's standard
// error and what is on disk afterwards. The process runs apart from the test, so each step waits
// for a visible sign of progress, or for the end of the process, before it goes on.
class TestProcessAgent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serviceAnswersWhileAStartBoxIsOpen();
    void ticketSaveOntoWhatIsNotATicket_data();
    void ticketSaveOntoWhatIsNotATicket();
};

void TestProcessAgent::initTestCase()
{
    // Only a test run as root needs setpriv. A skip in initTestCase skips all the tests of the
    // class.
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root: setpriv is needed to run the program without root's capabilities");
}

void TestProcessAgent::serviceAnswersWhileAStartBoxIsOpen()
{
    // A damaged start-up project: its refusal is a box that nobody closes.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString project = root.filePath(QStringLiteral("damaged.orvane"));
    // The form element is never closed, so this is not well-formed XML.
    QVERIFY(WriteBytes(project, "<orvane><forms><form type=\"7\" title=\"坏\"></forms>"));
    AgentProgram program(root.path(), project);
    // The refusal is said, and its box goes up.
    QString error;
    // Each read drains the pipe, so the pieces are added up until the project's path appears in
    // them. The wait also ends when the process does, and the state check below then fails at once
    // instead of after the full time.
    QTRY_VERIFY_WITH_TIMEOUT((error += QString::fromUtf8(program.Process().readAllStandardError())).contains(project)
                                 || program.Process().state() != QProcess::Running,
                             kStartMs);
    QCOMPARE(program.Process().state(), QProcess::Running);
    C client;
    QVERIFY2(program.Open(client), "the MCP service never answered");
    // A result to a plain query shows that requests are handled, not only that connections are
    // accepted, while the box is up.
    const QJsonObject answer = client.Call(QStringLiteral("get-axf-path"));
    QVERIFY2(answer.contains(QStringLiteral("result")), qPrintable(C::ErrorText(answer)));
}

void TestProcessAgent::ticketSaveOntoWhatIsNotATicket_data()
{
    // The kind selects what is put at the ticket's path. Its wording matters: every kind
    // containing "node" also makes the test create a device node.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("link to /dev/null") << QStringLiteral("link to /dev/null") << QStringLiteral("符号链接");
    QTest::newRow("link to a device node in the test's folder") << QStringLiteral("link to a node")
                                                                << QStringLiteral("符号链接");
    QTest::newRow("device node") << QStringLiteral("device node") << QStringLiteral("设备");
    QTest::newRow("named pipe") << QStringLiteral("named pipe") << QStringLiteral("命名管道");
    QTest::newRow("link to a file outside the tickets folder") << QStringLiteral("link out")
                                                               << QStringLiteral("符号链接");
}

void TestProcessAgent::ticketSaveOntoWhatIsNotATicket()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString project = WriteProject(root.filePath(QStringLiteral("project/p.orvane")));
    QVERIFY(!project.isEmpty());
    const QString tickets = root.filePath(QStringLiteral("project/tickets"));
    QVERIFY(QDir().mkpath(tickets));
    // The name "x" given to the tool below stands for this file: the extension is not part of the
    // name.
    const QString ticket = tickets + QStringLiteral("/x.ticket");
    const QString node = root.filePath(QStringLiteral("null"));
    const QString outside = root.filePath(QStringLiteral("outside.txt"));
    QVERIFY(WriteBytes(outside, "the user's own file"));
    // 1, 3 are the device numbers of /dev/null on Linux. Making the node needs privileges, so the
    // two node cases are skipped where it fails, and the others do not try.
    if (kind.contains(QLatin1String("node")) && ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("no device node can be made here (root only)");
    // The device node is moved into place with rename, so its first path is empty afterwards; in
    // the link cases the node stays where it was made.
    if (kind == QLatin1String("link to /dev/null"))
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), ticket));
    else if (kind == QLatin1String("link to a node"))
        QVERIFY(QFile::link(node, ticket));
    else if (kind == QLatin1String("device node"))
        QCOMPARE(::rename(QFile::encodeName(node).constData(), QFile::encodeName(ticket).constData()), 0);
    else if (kind == QLatin1String("named pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(ticket).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(outside, ticket));
    // Taken before the program starts, so that it records what the test itself made.
    const mode_t before = KindAt(ticket);

    AgentProgram program(root.path(), project);
    // The project becoming the first recent entry shows that it has been opened; its folder is the
    // one the ticket goes into. If the process ended instead, Open below returns false without
    // waiting.
    QTRY_VERIFY_WITH_TIMEOUT(FirstRecent(root.path()) == project || program.Process().state() != QProcess::Running,
                             kStartMs);
    C client;
    QVERIFY2(program.Open(client), "the MCP service never answered");
    // The same steps are used for both saves. As the save under "y" succeeds, the refusal of "x"
    // cannot come from the steps.
    const QJsonArray steps{QJsonObject{{QStringLiteral("desc"), QStringLiteral("step")},
                                       {QStringLiteral("actType"), QStringLiteral("描述")}}};
    const QJsonObject answer = client.Call(QStringLiteral("save-seq-ticket"),
                                           Args({{QStringLiteral("name"), QStringLiteral("x")},
                                                 {QStringLiteral("steps"), steps}}));
    // A refusal may arrive as a protocol error or as a result marked isError, so both texts are
    // joined and either form is accepted.
    const QString error = C::ErrorText(answer) + C::Text(answer);
    QVERIFY2(!answer.contains(QStringLiteral("result"))
                 || answer.value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool(),
             qPrintable(error));
    QVERIFY2(error.contains(reason) && error.contains(QStringLiteral("x.ticket")), qPrintable(error));

    // Nothing was replaced or written through.
    QCOMPARE(KindAt(ticket), before);
    QCOMPARE(KindAt(QStringLiteral("/dev/null")), mode_t(S_IFCHR));
    // After the rename the device node lies at the ticket's path; for the link it is still at its
    // own.
    if (kind.contains(QLatin1String("node")))
        QCOMPARE(KindAt(kind == QLatin1String("device node") ? ticket : node), mode_t(S_IFCHR));
    // Catches a save that followed the link and wrote into its target.
    QCOMPARE(FileBytes(outside), QByteArray("the user's own file"));
    // QDir::System is needed to list pipes and device nodes, and Hidden would show a leftover
    // temporary file with a dot name.
    QCOMPARE(QDir(tickets).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("x.ticket")});

    // A name that is free is saved as ever.
    const QJsonObject saved = client.Call(QStringLiteral("save-seq-ticket"),
                                          Args({{QStringLiteral("name"), QStringLiteral("y")},
                                                {QStringLiteral("steps"), steps}}));
    QVERIFY2(saved.contains(QStringLiteral("result")), qPrintable(C::ErrorText(saved)));
    // The answer alone is not enough: the file must be in the tickets folder with ticket markup in
    // it.
    QVERIFY(FileBytes(tickets + QStringLiteral("/y.ticket")).contains("<ticket"));
}

QTEST_MAIN(TestProcessAgent)
#include "tst_processagent.moc"
