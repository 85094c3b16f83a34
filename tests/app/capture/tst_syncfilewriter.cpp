// The console's sync writer on real files: lines appended with CR LF in the locale's
// encoding, flushed on the timer and on close, rotation at the size limit, a backup that cannot
// be made keeping every line, open and write failures reported, the thread started and stopped.
#include "syncfileworker.h"
#include "syncfilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <csignal>
#include <sys/resource.h>

namespace {

// While it lives, the process may write no byte to a file: its file-size limit is 0 and the
// limit's signal is ignored, so that every write fails with an error.
class NoFileSpace
{
public:
    NoFileSpace()
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        struct rlimit none = m_old;
        none.rlim_cur = 0;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &none) == 0;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~NoFileSpace()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    NoFileSpace(const NoFileSpace &) = delete;
    NoFileSpace &operator=(const NoFileSpace &) = delete;
    bool ok() const { return m_ok; }

private:
    struct rlimit m_old = {};
    bool m_ok = false;
    void (*m_oldHandler)(int) = SIG_DFL;
};

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "line 0001" .. as the file holds them: each 11 bytes with its CR LF.
QString Line(int n)
{
    return QStringLiteral("line %1").arg(n, 4, 10, QLatin1Char('0'));
}

QByteArray Lines(int first, int last)
{
    QByteArray bytes;
    for (int n = first; n <= last; ++n)
        bytes += Line(n).toLatin1() + "\r\n";
    return bytes;
}

QStringList Backups(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QLatin1String(".*.bak")}, QDir::Files, QDir::Name);
}

} // namespace

class tst_SyncFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linesAppendAndCloseFlushes();
    void flushTimerWritesWhileOpen();
    void destructionFlushes();
    void sameFileTwiceStaysOpen();
    void switchingFiles();
    void rotationAtTheSizeLimit();
    void failedBackupKeepsEveryLine();
    void openFailureIsReported();
    void writeFailuresStopAtTheLimit();

private:
    void SetMaxFileSize(qint64 size);
    void SetFlushInterval(int ms);

    QTemporaryDir *m_dir = nullptr;
    SyncFileWriter *m_writer = nullptr;
    QString m_path;
};

void tst_SyncFileWriter::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("console.log"));
    m_writer = new SyncFileWriter;
}

void tst_SyncFileWriter::cleanup()
{
    delete m_writer;
    m_writer = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

void tst_SyncFileWriter::SetMaxFileSize(qint64 size)
{
    QMetaObject::invokeMethod(m_writer->Worker(), "doSetMaxFileSize", Qt::QueuedConnection, Q_ARG(qint64, size));
}

void tst_SyncFileWriter::SetFlushInterval(int ms)
{
    QMetaObject::invokeMethod(m_writer->Worker(), "doSetFlushInterval", Qt::QueuedConnection, Q_ARG(int, ms));
}

void tst_SyncFileWriter::linesAppendAndCloseFlushes()
{
    {
        QFile earlier(m_path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }
    QVERIFY(!m_writer->IsThreadRunning());
    m_writer->Open(m_path);
    QVERIFY(m_writer->IsOpen());
    QVERIFY(m_writer->IsThreadRunning());
    const QString chinese = QStringLiteral("[接收] 温度 = 25");
    m_writer->WriteLine(QStringLiteral("[命令] read-var t"));
    m_writer->WriteLine(chinese);
    // Close returns once the lines are in the file; the earlier content stays.
    m_writer->Close();
    QVERIFY(!m_writer->IsOpen());
    QVERIFY(!m_writer->IsThreadRunning());
    const QTextCodec *locale = QTextCodec::codecForLocale();
    QCOMPARE(ReadAll(m_path), "earlier\r\n" + locale->fromUnicode(QStringLiteral("[命令] read-var t")) + "\r\n"
                                  + locale->fromUnicode(chinese) + "\r\n");

    // Lines while closed go nowhere; opening again restarts the thread and appends.
    m_writer->WriteLine(QStringLiteral("dropped"));
    m_writer->Open(m_path);
    QVERIFY(m_writer->IsThreadRunning());
    m_writer->WriteLine(QStringLiteral("again"));
    m_writer->Close();
    QVERIFY(ReadAll(m_path).endsWith("25\r\nagain\r\n"));
}

void tst_SyncFileWriter::flushTimerWritesWhileOpen()
{
    m_writer->Open(m_path);
    m_writer->WriteLine(Line(1));
    QTRY_COMPARE_WITH_TIMEOUT(ReadAll(m_path), Lines(1, 1), 5000);
    m_writer->WriteLine(Line(2));
    QTRY_COMPARE_WITH_TIMEOUT(ReadAll(m_path), Lines(1, 2), 5000);
}

void tst_SyncFileWriter::destructionFlushes()
{
    m_writer->Open(m_path);
    for (int n = 1; n <= 20; ++n)
        m_writer->WriteLine(Line(n));
    delete m_writer;
    m_writer = nullptr;
    QCOMPARE(ReadAll(m_path), Lines(1, 20));
}

void tst_SyncFileWriter::sameFileTwiceStaysOpen()
{
    m_writer->Open(m_path);
    m_writer->WriteLine(Line(1));
    QTRY_COMPARE_WITH_TIMEOUT(ReadAll(m_path), Lines(1, 1), 5000);
    // The file goes away under the open writer: an open of the same path that reopened it
    // would make a new file; the writer keeps writing to the one it has.
    QVERIFY(QFile::remove(m_path));
    m_writer->Open(m_path);
    m_writer->WriteLine(Line(2));
    m_writer->Close();
    QVERIFY(!QFile::exists(m_path));
}

void tst_SyncFileWriter::switchingFiles()
{
    const QString other = m_dir->filePath(QStringLiteral("other.log"));
    m_writer->Open(m_path);
    m_writer->WriteLine(Line(1));
    m_writer->Open(other);
    QCOMPARE(m_writer->Path(), other);
    m_writer->WriteLine(Line(2));
    m_writer->Close();
    QCOMPARE(ReadAll(m_path), Lines(1, 1));
    QCOMPARE(ReadAll(other), Lines(2, 2));
}

void tst_SyncFileWriter::rotationAtTheSizeLimit()
{
    QSignalSpy errors(m_writer, &SyncFileWriter::writeError);
    SetMaxFileSize(1000);
    m_writer->Open(m_path);
    // The check comes every 100 lines: line 100 finds 1100 bytes and moves them aside.
    for (int n = 1; n <= 150; ++n)
        m_writer->WriteLine(Line(n));
    m_writer->Close();
    const QStringList backups = Backups(m_path);
    QCOMPARE(backups.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^console\\.log\\.\\d{8}_\\d{6}\\.bak$")).match(backups.first()).hasMatch(),
             qPrintable(backups.first()));
    QCOMPARE(ReadAll(m_dir->filePath(backups.first())), Lines(1, 100));
    // Line 150 is no check; the new file holds the rest.
    QCOMPARE(ReadAll(m_path), Lines(101, 150));
    QCoreApplication::processEvents();
    QCOMPARE(errors.count(), 0);
}

void tst_SyncFileWriter::failedBackupKeepsEveryLine()
{
    // Every backup name of the next two minutes is taken, so each rename fails.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList blockers;
    for (int s = -2; s <= 120; ++s) {
        const QString name = SyncFileWorker::BackupName(m_path, now.addSecs(s));
        QVERIFY(QDir().mkpath(name));
        blockers << name;
    }
    QSignalSpy errors(m_writer, &SyncFileWriter::writeError);
    SetMaxFileSize(1000);
    m_writer->Open(m_path);
    for (int n = 1; n <= 250; ++n)
        m_writer->WriteLine(Line(n));
    m_writer->Close();
    // Nothing lost, nothing truncated; one report for the run of failures (at lines 100 and
    // 200).
    QCOMPARE(ReadAll(m_path), Lines(1, 250));
    QVERIFY(Backups(m_path).isEmpty());
    QTRY_COMPARE(errors.count(), 1);
    QVERIFY2(errors.first().first().toString().startsWith(QStringLiteral("同步输出文件备份失败")),
             qPrintable(errors.first().first().toString()));

    // Once a backup can be made, the next check moves everything aside.
    for (const QString &name : qAsConst(blockers))
        QVERIFY(QDir().rmdir(name));
    m_writer->Open(m_path);
    for (int n = 251; n <= 350; ++n)
        m_writer->WriteLine(Line(n));
    m_writer->WriteLine(Line(351));
    m_writer->Close();
    const QStringList backups = Backups(m_path);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(ReadAll(m_dir->filePath(backups.first())), Lines(1, 350));
    QCOMPARE(ReadAll(m_path), Lines(351, 351));
    QCoreApplication::processEvents();
    QCOMPARE(errors.count(), 1);
}

void tst_SyncFileWriter::openFailureIsReported()
{
    QSignalSpy failed(m_writer, &SyncFileWriter::fileOpenFailed);
    const QString missing = m_dir->filePath(QStringLiteral("no/such/folder/console.log"));
    m_writer->Open(missing);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
    QVERIFY(!failed.first().first().toString().isEmpty());
    // The writer still counts as open; its lines are dropped.
    QVERIFY(m_writer->IsOpen());
    m_writer->WriteLine(Line(1));
    // A good path afterwards works.
    m_writer->Open(m_path);
    m_writer->WriteLine(Line(2));
    m_writer->Close();
    QCOMPARE(ReadAll(m_path), Lines(2, 2));
    QCOMPARE(failed.count(), 1);
}

void tst_SyncFileWriter::writeFailuresStopAtTheLimit()
{
    NoFileSpace noSpace;
    QVERIFY(noSpace.ok());
    QSignalSpy errors(m_writer, &SyncFileWriter::writeError);
    SetFlushInterval(10);
    m_writer->Open(m_path);
    m_writer->WriteLine(Line(1));
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 2, 10000);
    QCOMPARE(errors.at(0).first().toString(), QStringLiteral("同步输出文件写入失败，请检查磁盘空间或文件权限"));
    QCOMPARE(errors.at(1).first().toString(), QStringLiteral("同步输出文件连续写入失败，已自动停止"));
    // The file was closed: later lines make no more failures.
    m_writer->WriteLine(Line(2));
    QTest::qWait(200);
    QCOMPARE(errors.count(), 2);
}

QTEST_MAIN(tst_SyncFileWriter)
#include "tst_syncfilewriter.moc"
