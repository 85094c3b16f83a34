// A second start of the program hands its project to the running one and ends: both as real
// processes, offscreen, with their settings and single-instance mailbox in a temporary folder.
#include "cprojectfile.h"
#include "cprojectwriter.h"
#include "formtype.h"
#include "pubactions.h"
#include "secondinstance.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int kStartMs = 30000;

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

QString WriteProject(const QString &path, const QString &valueTitle)
{
    ProjectData project;
    ProjectForm form;
    form.type = FORM_VALUE;
    form.title = valueTitle;
    form.visible = true;
    form.page = 0;
    project.forms << form;
    return CProjectFile::Save(path, CProjectWriter::Write(project), nullptr) ? path : QString();
}

// The first recent project in the settings the program keeps somewhere below root.
QString FirstRecent(const QString &root)
{
    QDirIterator it(root, {QStringLiteral("orvane.ini")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return QString();
    CPubActions settings(false);
    return settings.GetStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), QStringList(), it.next()).value(0);
}

} // namespace

class TestSecondInstance : public QObject
{
    Q_OBJECT

private slots:
    void handOverMessages_data();
    void handOverMessages();
    void secondStartOpensItsProjectInTheFirst();
};

void TestSecondInstance::handOverMessages_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QByteArray>>("messages");
    const QString abs = QDir::current().absoluteFilePath(QStringLiteral("rel/p.orvane"));
    QTest::newRow("nothing") << QStringList{QStringLiteral("orvane")} << QList<QByteArray>{"start=0"};
    QTest::newRow("project") << QStringList{QStringLiteral("orvane"), QStringLiteral("rel/p.orvane")}
                             << QList<QByteArray>{"path=\"" + abs.toUtf8() + '"', "start=0"};
    QTest::newRow("project and connect")
        << QStringList{QStringLiteral("orvane"), QStringLiteral("/a b/p.orvane"), QStringLiteral("1")}
        << QList<QByteArray>{"path=\"/a b/p.orvane\"", "start=1"};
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
    const QString first = WriteProject(root.filePath(QStringLiteral("first.orvane")), QStringLiteral("a"));
    const QString second = WriteProject(root.filePath(QStringLiteral("second project.orvane")), QStringLiteral("b"));
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    QProcess running;
    running.setProcessEnvironment(IsolatedEnvironment(root.path()));
    running.setWorkingDirectory(root.path());
    running.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    running.start(QStringLiteral(ORVANE_PROGRAM), {first});
    QVERIFY2(running.waitForStarted(kStartMs), qPrintable(running.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(FirstRecent(root.path()) == first || running.state() != QProcess::Running, kStartMs);
    QCOMPARE(running.state(), QProcess::Running);

    QProcess another;
    another.setProcessEnvironment(IsolatedEnvironment(root.path()));
    another.setWorkingDirectory(root.path());
    another.start(QStringLiteral(ORVANE_PROGRAM), {second});
    QVERIFY(another.waitForFinished(kStartMs));
    QCOMPARE(another.exitStatus(), QProcess::NormalExit);
    QCOMPARE(another.exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(FirstRecent(root.path()), second, kStartMs);
    QCOMPARE(running.state(), QProcess::Running);

    ::kill(pid_t(running.processId()), SIGTERM);
    QVERIFY(running.waitForFinished(kStartMs));
}

QTEST_MAIN(TestSecondInstance)
#include "tst_secondinstance.moc"
