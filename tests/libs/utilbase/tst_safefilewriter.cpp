// The one rule every writer of the program follows: only a regular file (or nothing) is
// replaced, a link only when the user chose the path, never what is not a regular file at its
// end; the reason is said, what lay at the path is left as it was, and no temporary file stays
// behind. Also when the target is swapped between the look and the rename.
#include "safefilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so tests compare
// with non-empty content. Call it only where a regular file is expected: opening a named pipe for
// reading would block until a writer came.
QByteArray Bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes in place with plain QFile, independent of the class under test, to prepare what lies at a
// path beforehand. The file is closed when the function returns.
bool Write(const QString &path, const QByteArray &bytes)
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

// The permission bits without the file type. Unlike KindAt this follows a link, so for a link it
// gives the mode of the file at its end; 0 if there is nothing to ask.
mode_t ModeOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

// Each test works in a fresh folder from init(), puts something at a path, lets CSafeFileWriter
// act on it and then compares kind, mode and content with what was there before. Others() finally
// shows whether a stray file was left in the folder.
class tst_SafeFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void targets_data();
    void targets();
    void swappedBeforeTheRename_data();
    void swappedBeforeTheRename();
    void newOnlyAndOwnerOnly();
    void appendFollowsTheSameRule();

private:
    QString Path(const QString &name) const { return m_dir->filePath(name); }
    // The folder's entries besides those named.
    QStringList Others(const QStringList &expected) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_SafeFileWriter::init()
{
    // Replacing the pointer also deletes the previous test's folder with its content, so names
    // such as "target" can be used again.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

QStringList tst_SafeFileWriter::Others(const QStringList &expected) const
{
    // Hidden is needed to see temporary files whose names begin with a dot, and System to see
    // pipes, devices and links that point nowhere, which QDir leaves out otherwise.
    QStringList others = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : expected)
        others.removeAll(name);
    return others;
}

void tst_SafeFileWriter::targets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("chosen");  // the user chose the path: FollowLinks
    QTest::addColumn<QString>("refusal"); // empty: written
    QTest::newRow("nothing there") << "missing" << false << QString();
    QTest::newRow("regular file") << "regular" << false << QString();
    QTest::newRow("link to a file, the user's path") << "link" << true << QString();
    // The same layout on disk as in the row before; only the missing FollowLinks turns the write
    // into a refusal.
    QTest::newRow("link to a file, the program's name") << "link" << false << QStringLiteral("符号链接");
    QTest::newRow("link that points nowhere") << "dangling" << true << QStringLiteral("不存在");
    QTest::newRow("named pipe") << "fifo" << true << QStringLiteral("命名管道");
    // Following the link is allowed here, but what lies at its end is judged too, so the reason
    // names the pipe and not the link.
    QTest::newRow("link to a named pipe") << "link to fifo" << true << QStringLiteral("命名管道");
    QTest::newRow("link to /dev/null") << "link to device" << true << QStringLiteral("设备");
    QTest::newRow("device node in the folder") << "device" << true << QStringLiteral("设备");
    QTest::newRow("folder") << "folder" << true << QStringLiteral("文件夹");
    // A rename needs write permission on the folder, not on the file it replaces, so the writer
    // must check the file's own mode to refuse this one.
    QTest::newRow("read-only file") << "read-only" << false << QStringLiteral("无法写入");
}

void tst_SafeFileWriter::targets()
{
    QFETCH(QString, kind);
    QFETCH(bool, chosen);
    QFETCH(QString, refusal);
    const QString target = Path(QStringLiteral("target"));
    const QString other = Path(QStringLiteral("other"));
    // The names that may be in the folder at the end; anything else counts as left behind.
    QStringList entries{QStringLiteral("target")};
    if (kind == QLatin1String("regular") || kind == QLatin1String("read-only")) {
        QVERIFY(Write(target, "before"));
        // The regular file gets mode 0640. Its group-read bit shows whether the old mode is
        // carried over, since a replacement created as 0600 would differ.
        QVERIFY(QFile::setPermissions(target, kind == QLatin1String("read-only")
                                                  ? QFile::ReadOwner
                                                  : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        // Root passes this access check in spite of the mode, and then the refusal the row expects
        // cannot be tested.
        if (kind == QLatin1String("read-only") && ::access(QFile::encodeName(target).constData(), W_OK) == 0)
            QSKIP("this user writes into read-only files (root)");
    } else if (kind == QLatin1String("link") || kind == QLatin1String("dangling")) {
        // For "dangling" the other file is not created, so the link made next points to a missing
        // name.
        if (kind == QLatin1String("link"))
            QVERIFY(Write(other, "before"));
        QVERIFY(QFile::link(other, target));
        entries << QStringLiteral("other");
    } else if (kind == QLatin1String("fifo") || kind == QLatin1String("link to fifo")) {
        // The pipe lies either at the target itself or at the other name, with the target then
        // linking to it.
        const QString fifo = kind == QLatin1String("fifo") ? target : other;
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (fifo == other) {
            QVERIFY(QFile::link(other, target));
            entries << QStringLiteral("other");
        }
    } else if (kind == QLatin1String("link to device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), target));
    } else if (kind == QLatin1String("device")) {
        if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("no device node can be made here (root only)");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    }
    // Taken before the write, to compare with afterwards. For a link the kind is that of the link,
    // while the mode is that of the file it leads to.
    const mode_t kindBefore = KindAt(target);
    const mode_t modeBefore = ModeOf(target);
    // Where the content is expected: behind a link it is the other file, in the remaining cases
    // the target itself.
    const QString end = kind == QLatin1String("link") ? other : target;

    QString error;
    const bool written = CSafeFileWriter::WriteFile(
        target, "after", chosen ? CSafeFileWriter::FollowLinks : CSafeFileWriter::NoOption, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(Bytes(end), QByteArray("after"));
        // A link stays a link (its file was replaced); an existing file keeps its mode.
        QCOMPARE(KindAt(target), kind == QLatin1String("missing") ? mode_t(S_IFREG) : kindBefore);
        // A missing file had no mode to keep; modeBefore is 0 then and would not match.
        if (kind != QLatin1String("missing"))
            QCOMPARE(ModeOf(end), modeBefore);
    } else {
        QVERIFY(!written);
        // The message must give the reason and also the path as the caller passed it, even when
        // the obstacle lies at the end of a link.
        QVERIFY2(error.contains(refusal) && error.contains(target), qPrintable(error));
        QCOMPARE(KindAt(target), kindBefore);
        if (kind == QLatin1String("link") || kind == QLatin1String("read-only"))
            QCOMPARE(Bytes(end), QByteArray("before"));
        // A refused write must not create the file that the link names.
        if (kind == QLatin1String("dangling"))
            QVERIFY(!QFileInfo::exists(other));
        // Matters when the test runs as root, who could really replace /dev/null by a rename.
        if (kind == QLatin1String("link to device"))
            QCOMPARE(KindAt(QStringLiteral("/dev/null")), mode_t(S_IFCHR));
    }
    QCOMPARE(Others(entries), QStringList());
}

void tst_SafeFileWriter::swappedBeforeTheRename_data()
{
    QTest::addColumn<bool>("pipe"); // else a folder
    QTest::addColumn<QString>("swapped");
    QTest::newRow("named pipe") << true << QStringLiteral("命名管道");
    QTest::newRow("folder") << false << QStringLiteral("文件夹");
}

void tst_SafeFileWriter::swappedBeforeTheRename()
{
    // The target was a file when the write began and is something else when it ends.
    QFETCH(bool, pipe);
    QFETCH(QString, swapped);
    const QString target = Path(QStringLiteral("target"));
    QVERIFY(Write(target, "before"));
    // The write is split into Open, Write and Commit so that the target can be changed in between;
    // WriteFile would leave no room for that.
    CSafeFileWriter writer(target, CSafeFileWriter::FollowLinks);
    QString error;
    QVERIFY2(writer.Open(&error), qPrintable(error));
    QVERIFY(writer.Write("after"));
    QVERIFY(QFile::remove(target));
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkpath(target));
    const mode_t kindBefore = KindAt(target);

    // Commit has to look at the target again. A rename onto a folder fails by itself, but one onto
    // a pipe would succeed and silently replace it.
    QVERIFY(!writer.Commit(&error));
    QVERIFY2(error.contains(swapped) && error.contains(target), qPrintable(error));
    QCOMPARE(KindAt(target), kindBefore);
    // The writer still exists at this point, so the failed Commit itself must have removed the
    // temporary file, not the destructor.
    QCOMPARE(Others({QStringLiteral("target")}), QStringList());
}

void tst_SafeFileWriter::newOnlyAndOwnerOnly()
{
    const QString path = Path(QStringLiteral("kept"));
    const CSafeFileWriter::Options options = CSafeFileWriter::NewOnly | CSafeFileWriter::OwnerOnly;
    QString error;
    QVERIFY2(CSafeFileWriter::WriteFile(path, "first", options, &error), qPrintable(error));
    QCOMPARE(ModeOf(path), mode_t(0600));
    // The same call as before, but now the path is taken, so NewOnly refuses it and the first
    // content stays.
    QVERIFY(!CSafeFileWriter::WriteFile(path, "second", options, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(Bytes(path), QByteArray("first"));

    // Owner-only narrows a file that was wider.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // Without NewOnly the existing file is replaced. Its mode was 0604 and must become 0600,
    // whereas a write without OwnerOnly keeps the old mode.
    QVERIFY2(CSafeFileWriter::WriteFile(path, "third", CSafeFileWriter::OwnerOnly, &error), qPrintable(error));
    QCOMPARE(ModeOf(path), mode_t(0600));
    QCOMPARE(Others({QStringLiteral("kept")}), QStringList());
}

void tst_SafeFileWriter::appendFollowsTheSameRule()
{
    const QString fifo = Path(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString file = Path(QStringLiteral("file"));
    QVERIFY(Write(file, "a"));
    const QString link = Path(QStringLiteral("link"));
    QVERIFY(QFile::link(file, link));

    QFile out;
    QString error;
    // The pipe has to be recognised before it is opened: a plain open for writing blocks as long
    // as nobody reads from it.
    QVERIFY(!CSafeFileWriter::OpenForAppend(out, fifo, CSafeFileWriter::FollowLinks, &error));
    QVERIFY2(error.contains(QStringLiteral("命名管道")), qPrintable(error));
    QVERIFY(!CSafeFileWriter::OpenForAppend(out, link, CSafeFileWriter::NoOption, &error));
    QVERIFY2(error.contains(QStringLiteral("符号链接")), qPrintable(error));
    // The same QFile is passed again after two refusals, so a refused call must leave it fit for
    // another open.
    QVERIFY2(CSafeFileWriter::OpenForAppend(out, link, CSafeFileWriter::FollowLinks, &error), qPrintable(error));
    QCOMPARE(out.write("b"), qint64(1));
    out.close();
    // The old "a" is still in front, so the file behind the link was extended and not cut or
    // replaced. The close() before this puts the buffered byte on disk.
    QCOMPARE(Bytes(file), QByteArray("ab"));
}

QTEST_GUILESS_MAIN(tst_SafeFileWriter)
#include "tst_safefilewriter.moc"
