// The model file as the program as a process meets it: one that grows while the program reads
// it (a 64 MiB ELF appended to all through the start and its reloads) is refused with a text
// that says so, and one of 2 GiB is refused before it is read with a text naming the bound;
// the program takes no more memory than the bound allows, never aborts, and ends when asked.
#include "programprocess.h"
#include "symreader.h"
#include "wideproject.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <unistd.h>

namespace {

constexpr int kStartMs = 30000;
constexpr int kEndMs = 10000;
constexpr qint64 kGrowingBase = qint64(64) << 20;
// The appender stops at this much more, so the disk is not filled by a program that never reads.
constexpr qint64 kGrowthCap = qint64(96) << 20;

// A project whose code-variable tab names the model file, reloaded without a question when the
// file changes.
bool WriteProject(const QString &path, const QString &model)
{
    QFile file(path);
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane appVersion=\"v1.5.0\">\n"
                            "<params><param name=\"checkAxf\" value=\"1\"/></params>\n<forms>\n"
                            "<form type=\"2\" title=\"代码变量\" mapFile=\"" + model.toUtf8() + "\"/>\n"
                            "<form type=\"7\" title=\"数值0\" page=\"0\" visible=\"1\"/>\n</forms>\n</orvane>\n";
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

bool Start(QProcess &process, const QString &root, const QString &project)
{
    return StartIsolated(process, root, {project}, kStartMs);
}

bool Terminate(QProcess &process)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    return process.waitForFinished(kEndMs);
}

// Appends to a file without pause until it ends (or the cap is reached).
class Appender
{
public:
    explicit Appender(const QString &path) : m_path(path)
    {
        m_thread = std::thread([this] {
            QFile file(m_path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                return;
            const QByteArray block(16 * 1024, '\0');
            for (qint64 added = 0; !m_stop && added < kGrowthCap; added += block.size()) {
                file.write(block);
                file.flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~Appender()
    {
        m_stop = true;
        m_thread.join();
    }
    Appender(const Appender &) = delete;
    Appender &operator=(const Appender &) = delete;

private:
    const QString m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestProcessModelFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedModelFile_data();
    void refusedModelFile();
};

void TestProcessModelFile::initTestCase()
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root: setpriv is needed to run the program without root's capabilities");
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
        QSKIP("gcc is needed to make the model file");
}

void TestProcessModelFile::refusedModelFile_data()
{
    QTest::addColumn<bool>("growing");
    QTest::addColumn<QString>("said"); // what the refusal names
    QTest::addColumn<qint64>("mostKb"); // the peak resident size allowed
    QTest::newRow("grown while read") << true << QStringLiteral("变大")
                                      << (kGrowingBase + kGrowthCap + (qint64(512) << 20)) / 1024;
    QTest::newRow("2 GiB") << false << QString::number(SymReader::kMaxFileBytes) << (qint64(512) << 20) / 1024;
}

void TestProcessModelFile::refusedModelFile()
{
    QFETCH(bool, growing);
    QFETCH(QString, said);
    QFETCH(qint64, mostKb);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QString error;
    const QString model = WideProject::CompileModelFile(root.path(), QStringLiteral("firmware.elf"), 4, 50, &error);
    QVERIFY2(!model.isEmpty(), qPrintable(error));
    {
        // Bytes after the last section change nothing of what the ELF holds; sparse, they
        // cost no disk.
        QFile file(model);
        QVERIFY(file.resize(growing ? kGrowingBase : (qint64(2) << 30)));
    }
    const QString project = root.filePath(QStringLiteral("model.orvane"));
    QVERIFY(WriteProject(project, model));

    std::unique_ptr<Appender> appender;
    if (growing)
        appender.reset(new Appender(model));
    QProcess process;
    QVERIFY2(Start(process, root.path(), project), qPrintable(process.errorString()));
    QString seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen += QString::fromUtf8(process.readAllStandardError())).contains(said)
                                 || process.state() != QProcess::Running,
                             kStartMs);
    QCOMPARE(process.state(), QProcess::Running);
    const qint64 peak = ProcessMemoryKb(process.processId(), "VmHWM");
    appender.reset();
    QVERIFY2(seen.contains(model), qPrintable(seen));
    QVERIFY2(peak > 0 && peak < mostKb, qPrintable(QStringLiteral("peak %1 kB, at most %2 kB").arg(peak).arg(mostKb)));

    QVERIFY2(Terminate(process), "the program did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
}

QTEST_MAIN(TestProcessModelFile)
#include "tst_processmodelfile.moc"
