// The program's settings file as a hostile world may leave it, through the program as a
// process: a named pipe, a link to a device or to a named pipe is refused with a message, the
// program starts on its defaults, ends when asked, and leaves what lies there as it was; a
// path swapped between a regular file and a named pipe while the program reads it never
// stops the program; a key the MCP service demands but cannot store is named with the place
// it would be kept in.
#include "programprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int kStartMs = 30000;
constexpr int kEndMs = 10000;

// What lies at a path: its kind, device number and inode (the path itself, links not
// followed, or what it leads to).
QByteArray Identity(const QString &path, bool follow)
{
    struct stat info = {};
    const QByteArray name = QFile::encodeName(path);
    if ((follow ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0)
        return QByteArray("missing");
    return QByteArray::number(info.st_mode, 8) + ' ' + QByteArray::number(quint64(info.st_rdev)) + ' '
           + QByteArray::number(quint64(info.st_ino)) + ' ' + QByteArray::number(qint64(info.st_size));
}

// Starts the program offscreen without arguments, its folders below root (made by
// IsolatedEnvironment).
bool Start(QProcess &process, const QString &root, const QProcessEnvironment &env)
{
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root);
    QStringList command = ProgramCommand({});
    process.start(command.takeFirst(), command);
    return process.waitForStarted(kStartMs);
}

// The standard error so far, kept across reads.
QString ErrorText(QProcess &process, QString &seen)
{
    seen += QString::fromLocal8Bit(process.readAllStandardError());
    return seen;
}

bool Terminate(QProcess &process)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    return process.waitForFinished(kEndMs);
}

// Exchanges two paths, over and over, until it ends.
class Swapper
{
public:
    Swapper(const QString &a, const QString &b) : m_a(QFile::encodeName(a)), m_b(QFile::encodeName(b))
    {
        m_thread = std::thread([this] {
            while (!m_stop)
                m_ok = ::renameat2(AT_FDCWD, m_a.constData(), AT_FDCWD, m_b.constData(), RENAME_EXCHANGE) == 0 && m_ok;
        });
    }
    ~Swapper()
    {
        m_stop = true;
        m_thread.join();
    }
    Swapper(const Swapper &) = delete;
    Swapper &operator=(const Swapper &) = delete;

    bool ok() const { return m_ok; }

private:
    const QByteArray m_a;
    const QByteArray m_b;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ok{true};
    std::thread m_thread;
};

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedSettingsFile_data();
    void refusedSettingsFile();
    void swappedSettingsFileNeverStopsTheProgram();
    void keyThatCannotBeStoredIsNamed();
};

void TestSettingsFile::initTestCase()
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root: setpriv is needed to run the program without root's capabilities");
}

void TestSettingsFile::refusedSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << QStringLiteral("pipe");
    QTest::newRow("link to a device") << QStringLiteral("device");
    QTest::newRow("link to a named pipe") << QStringLiteral("linked pipe");
}

void TestSettingsFile::refusedSettingsFile()
{
    QFETCH(QString, kind);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString settings = SettingsFile(root.path());
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    const QByteArray settingsName = QFile::encodeName(settings);
    QString target;
    if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(settingsName.constData(), 0600), 0);
        target = settings;
    } else if (kind == QLatin1String("device")) {
        // A device node of the test's own where it may make one: were it replaced, no device
        // of the system would be lost.
        target = root.filePath(QStringLiteral("null-device"));
        if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            target = QStringLiteral("/dev/null");
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), settingsName.constData()), 0);
    } else {
        target = root.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), settingsName.constData()), 0);
    }
    const QByteArray pathBefore = Identity(settings, false);
    const QByteArray targetBefore = Identity(target, true);

    QProcess process;
    QVERIFY2(Start(process, root.path(), IsolatedEnvironment(root.path())), qPrintable(process.errorString()));
    // Refused with a message that names the file and what it is, and the program goes on.
    QString error;
    QTRY_VERIFY_WITH_TIMEOUT(ErrorText(process, error).contains(QStringLiteral("设置文件未使用"))
                                 || process.state() != QProcess::Running,
                             kStartMs);
    QVERIFY2(error.contains(settings)
                 && error.contains(kind == QLatin1String("device") ? QStringLiteral("设备") : QStringLiteral("命名管道")),
             qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(MailboxReady(root.path()) || process.state() != QProcess::Running, kStartMs);
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY2(Terminate(process), "the program did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    // Nothing was written through the path or in its place.
    QCOMPARE(Identity(settings, false), pathBefore);
    QCOMPARE(Identity(target, true), targetBefore);
}

void TestSettingsFile::swappedSettingsFileNeverStopsTheProgram()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString settings = SettingsFile(root.path());
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[MCP]\nENA=0\n");
    }
    const QString other = root.filePath(QStringLiteral("other"));
    QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);

    QProcess process;
    QString error;
    {
        // The settings file is a regular file one moment and a named pipe the next, all
        // through the start.
        const QProcessEnvironment env = IsolatedEnvironment(root.path());
        Swapper swapper(settings, other);
        QVERIFY2(Start(process, root.path(), env), qPrintable(process.errorString()));
        // The update check comes after the project, the last step of the start that reads
        // the settings.
        QTRY_VERIFY_WITH_TIMEOUT(ErrorText(process, error).contains(QStringLiteral("update check"))
                                     || process.state() != QProcess::Running,
                                 kStartMs);
        QVERIFY(swapper.ok());
    }
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY2(Terminate(process), "the program did not end: it hangs in the settings file");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
}

void TestSettingsFile::keyThatCannotBeStoredIsNamed()
{
    // The user's data folder, where the settings file would be made, cannot be written.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QProcessEnvironment env = IsolatedEnvironment(root.path());
    const QString data = root.filePath(QStringLiteral("xdg_data_home"));
    QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));

    QProcess process;
    QVERIFY2(Start(process, root.path(), env), qPrintable(process.errorString()));
    QString error;
    QTRY_VERIFY_WITH_TIMEOUT(ErrorText(process, error).contains(QStringLiteral("APIKEY"))
                                 || process.state() != QProcess::Running,
                             kStartMs);
    QVERIFY2(error.contains(QStringLiteral("未能保存")) && error.contains(SettingsFile(root.path())), qPrintable(error));
    QVERIFY2(Terminate(process), "the program did not end");
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!QFileInfo::exists(SettingsFile(root.path())));
}

QTEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
