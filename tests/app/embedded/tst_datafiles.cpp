/*
 * Checks the file helpers behind the data folder: creating its layout, inspecting, writing,
 * copying, flushing and hashing files, and checking free space. Most helpers return a bool and put
 * a text code in the error string, so a failing case checks both the result and the exact code.
 * Each test builds its files in a new temporary folder. Failure cases also look at what is left on
 * disk, since a failed step must neither damage the old file nor write through a link to a place
 * outside.
 */
#include "datadirfixture.h"
#include "datafiles.h"

#include <QCryptographicHash>
#include <QStorageInfo>
#include <QTest>

#include <limits>

class TestDataFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void layoutIsCreatedOwnerOnly();
    void layoutStopsAtTheFirstBlockedFolder();
    void folderRefusesLinksAndFiles_data();
    void folderRefusesLinksAndFiles();
    void folderCreationFailure();

    void inspect_data();
    void inspect();

    void atomicWriteReplacesOwnerOnly();
    void atomicWriteFailures();
    void atomicCopy();
    void atomicCopyFailuresKeepTheDestination();
    void flushOfMissingFile();

    void digest_data();
    void digest();
    void digestFailureLeavesDigest();

    void freeSpace();
    void lowerHex_data();
    void lowerHex();

private:
    // Names may hold several levels, as in path("a/b/c"); nothing is created here.
    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }
    QScopedPointer<QTemporaryDir> m_dir;
};

// Runs before each test and each data row, so the rows can all use the same file name without
// meeting each other's files.
void TestDataFiles::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestDataFiles::layoutIsCreatedOwnerOnly()
{
    QString error;
    QVERIFY2(ensureDataLayout(m_dir->path(), &error), qPrintable(error));
    for (const char *name : {"config", "projects", "logs", "cache", "vyt-data"}) {
        QVERIFY2(QFileInfo(path(name)).isDir(), name);
        QCOMPARE(modeOf(path(name)), 0700);
    }
    // Folders that already exist are accepted, so the layout can be ensured again on a folder in
    // use.
    QVERIFY(ensureDataLayout(m_dir->path(), &error)); // again: nothing to do

    QVERIFY(ensureDataFolder(path("a/b/c"), &error));
    // Missing parents are made on the way, and the topmost gets mode 0700 as well, not just the
    // last one.
    QCOMPARE(modeOf(path("a")), 0700);
    QCOMPARE(modeOf(path("a/b/c")), 0700);
}

void TestDataFiles::layoutStopsAtTheFirstBlockedFolder()
{
    // "logs" is blocked while "config" and "projects" come before it and "cache" and "vyt-data"
    // after it. The first two therefore exist after the failure and the last two do not: folders
    // already made are not taken back.
    QVERIFY(writeBytes(path("logs"), "not a folder"));
    QString error;
    QVERIFY(!ensureDataLayout(m_dir->path(), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_PATH_UNSAFE"));
    QVERIFY(QFileInfo(path("config")).isDir());
    QVERIFY(QFileInfo(path("projects")).isDir());
    QVERIFY(!QFileInfo::exists(path("cache")));
    QVERIFY(!QFileInfo::exists(path("vyt-data")));
}

void TestDataFiles::folderRefusesLinksAndFiles_data()
{
    QTest::addColumn<QString>("kind");
    // A check that follows links would see an ordinary folder here, so the link itself has to be
    // looked at.
    QTest::newRow("link to a real folder") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("regular file") << "file";
}

void TestDataFiles::folderRefusesLinksAndFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir outside;
    const QString config = path("config");
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(outside.path(), config));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(outside.path() + "/gone", config));
    else
        QVERIFY(writeBytes(config, "x"));
    QString error;
    QVERIFY(!ensureDataFolder(config, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_PATH_UNSAFE"));
    // The layout passes on the code of the folder that failed, unchanged.
    QVERIFY(!ensureDataLayout(m_dir->path(), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_PATH_UNSAFE"));
    // Creating the folder through the dangling link would have made this path outside the data
    // folder.
    QVERIFY(!QFileInfo::exists(outside.path() + "/gone"));
}

void TestDataFiles::folderCreationFailure()
{
    QString error;
    QVERIFY(writeBytes(path("file"), "x"));
    // Here the parent is the regular file, while "sub" itself does not exist. That is a failed
    // creation, not an unsafe path.
    QVERIFY(!ensureDataFolder(path("file/sub"), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_DIRECTORY_CREATE_FAILED"));

    // The folder has to exist before it is frozen; the layout then fails when it tries to add its
    // subfolders.
    QVERIFY(QDir().mkpath(path("frozen")));
    FREEZE_OR_SKIP(frozen, path("frozen"));
    QVERIFY(!ensureDataLayout(path("frozen"), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_DIRECTORY_CREATE_FAILED"));
}

void TestDataFiles::inspect_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code"); // empty: success
    QTest::addColumn<bool>("exists");
    QTest::addColumn<qint64>("size");

    const QString unsafe = QStringLiteral("ORVANE_DATA_SCHEMA_PATH_UNSAFE");
    // A missing file is a success with exists false, so a caller has to look at the flag and not
    // just at the result.
    QTest::newRow("missing") << "missing" << QString() << false << qint64(0);
    QTest::newRow("empty file") << "empty" << QString() << true << qint64(0);
    // The limit is inclusive: a file of exactly kMaxDataFileSize passes with its full size, and
    // one byte more is refused with the size given as 0.
    QTest::newRow("16 MiB") << "max" << QString() << true << kMaxDataFileSize;
    QTest::newRow("16 MiB + 1") << "over" << "ORVANE_DATA_SCHEMA_FILE_TOO_LARGE" << true << qint64(0);
    // Something unsafe at the path still counts as existing, so a caller cannot take it for a free
    // name.
    QTest::newRow("folder") << "folder" << unsafe << true << qint64(0);
    QTest::newRow("link to a file") << "link" << unsafe << true << qint64(0);
    QTest::newRow("dangling link") << "dangling" << unsafe << true << qint64(0);
    // Opening a fifo for reading normally waits for a writer, so a helper that opened it before
    // checking its type could hang here.
    QTest::newRow("fifo") << "fifo" << unsafe << true << qint64(0);
}

void TestDataFiles::inspect()
{
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(bool, exists);
    QFETCH(qint64, size);

    const QString file = path("orvane.ini");
    if (kind == QLatin1String("empty"))
        QVERIFY(writeBytes(file, QByteArray()));
    else if (kind == QLatin1String("max"))
        QVERIFY(makeSparseFile(file, kMaxDataFileSize));
    else if (kind == QLatin1String("over"))
        QVERIFY(makeSparseFile(file, kMaxDataFileSize + 1));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(file));
    else if (kind == QLatin1String("link")) {
        QVERIFY(writeBytes(path("real"), "abc"));
        QVERIFY(QFile::link(path("real"), file));
    } else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(path("gone"), file));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);

    // Both start with wrong values, so the function has to set them even when it fails. In the row
    // "16 MiB + 1" they start as false and -1 and must end as true and 0.
    bool present = !exists;
    qint64 bytes = -1;
    QString error;
    // An empty code in the row stands for success, so the result and the error text are checked
    // against the same column.
    QCOMPARE(inspectRegularFile(file, &present, &bytes, &error), code.isEmpty());
    QCOMPARE(error, code);
    QCOMPARE(present, exists);
    QCOMPARE(bytes, size);
}

void TestDataFiles::atomicWriteReplacesOwnerOnly()
{
    const QString file = path("orvane.ini");
    // The old text is longer than the new one, so an overwrite in place without truncating would
    // leave a tail behind.
    QVERIFY(writeBytes(file, "old content that is longer"));
    // Others may read the old file. The mode 0600 below shows that the replacement does not take
    // over its permissions.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QString error;
    QVERIFY2(writeFileAtomically(file, "[MCP]\nAPIKEY=secret\n", &error, "P"), qPrintable(error));
    QCOMPARE(readBytes(file), QByteArray("[MCP]\nAPIKEY=secret\n"));
    QCOMPARE(modeOf(file), 0600);
    QVERIFY(writeFileAtomically(path("new"), QByteArray(), &error, "P"));
    QCOMPARE(modeOf(path("new")), 0600);
    // The two are orvane.ini and new. Hidden files are counted too, so a temporary with a leading
    // dot would show up.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left
}

void TestDataFiles::atomicWriteFailures()
{
    const QString prefix = QStringLiteral("ORVANE_DATA_SCHEMA_VERSION_WRITE_FAILED");
    QString error;
    QVERIFY(writeBytes(path("file"), "x"));
    // The parent is a regular file, so nothing can be opened there. The code is the caller's
    // prefix followed by the step that failed.
    QVERIFY(!writeFileAtomically(path("file/inside"), "y", &error, prefix));
    QCOMPARE(error, prefix + ":OPEN_FAILED");

    // A link in place of the target is not written through.
    QTemporaryDir outside;
    const QString outsideFile = outside.path() + "/target";
    QVERIFY(writeBytes(outsideFile, "outside"));
    QVERIFY(QFile::link(outsideFile, path("linked")));
    QVERIFY(!writeFileAtomically(path("linked"), "y", &error, prefix));
    QCOMPARE(error, prefix + ":OPEN_FAILED");
    QCOMPARE(readBytes(outsideFile), QByteArray("outside"));

    QVERIFY(QDir().mkpath(path("frozen")));
    // The old file is put in place before the freeze. Replacing it needs rights on the folder and
    // not only on the file, and the old content must survive the refusal.
    QVERIFY(writeBytes(path("frozen/.orvane-data-schema"), "before"));
    FREEZE_OR_SKIP(frozen, path("frozen"));
    QVERIFY(!writeFileAtomically(path("frozen/.orvane-data-schema"), "after", &error, prefix));
    QCOMPARE(error, prefix + ":OPEN_FAILED");
    QCOMPARE(readBytes(path("frozen/.orvane-data-schema")), QByteArray("before"));
}

void TestDataFiles::atomicCopy()
{
    // The 5000 lines come to 48890 bytes (70 + 720 + 8100 + 40000 for one to four digits). No two
    // lines are alike, so a lost, repeated or misplaced chunk changes the result.
    QByteArray content;
    for (int i = 0; i < 5000; ++i)
        content += "line " + QByteArray::number(i) + "\n"; // several chunks
    QVERIFY(writeBytes(path("source"), content));
    // The source is readable by others, but the copy must still come out as 0600.
    QFile::setPermissions(path("source"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QString error;
    QVERIFY2(copyFileAtomically(path("source"), path("copy"), &error), qPrintable(error));
    QCOMPARE(readBytes(path("copy")), content);
    QCOMPARE(modeOf(path("copy")), 0600);

    QVERIFY(writeBytes(path("empty"), QByteArray()));
    // The destination still holds the 48890 bytes from above. An empty source must replace them
    // with an empty file and not be taken for a failed read.
    QVERIFY(copyFileAtomically(path("empty"), path("copy"), &error));
    QVERIFY(QFileInfo(path("copy")).isFile());
    QCOMPARE(QFileInfo(path("copy")).size(), qint64(0));
}

void TestDataFiles::atomicCopyFailuresKeepTheDestination()
{
    QString error;
    QVERIFY(writeBytes(path("dest"), "kept"));
    QVERIFY(!copyFileAtomically(path("missing"), path("dest"), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_FILE_READ_FAILED"));

    // One byte over the limit is enough for a refusal. The destination is read after both failed
    // copies, so neither may have touched it.
    QVERIFY(makeSparseFile(path("big"), kMaxDataFileSize + 1));
    QVERIFY(!copyFileAtomically(path("big"), path("dest"), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_FILE_TOO_LARGE"));
    QCOMPARE(readBytes(path("dest")), QByteArray("kept"));

    QVERIFY(writeBytes(path("source"), "new"));
    QTemporaryDir outside;
    QVERIFY(writeBytes(outside.path() + "/target", "outside"));
    QVERIFY(QFile::link(outside.path() + "/target", path("linked")));
    // A link as the destination is refused and not followed, so the file it points to keeps its
    // text.
    QVERIFY(!copyFileAtomically(path("source"), path("linked"), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_FILE_WRITE_FAILED"));
    QCOMPARE(readBytes(outside.path() + "/target"), QByteArray("outside"));

    QVERIFY(QDir().mkpath(path("frozen")));
    FREEZE_OR_SKIP(frozen, path("frozen"));
    QVERIFY(!copyFileAtomically(path("source"), path("frozen/copy"), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_FILE_WRITE_FAILED"));
    // Hidden and system entries are included, so a temporary left by the failed copy would be
    // noticed.
    QVERIFY(QDir(path("frozen")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

void TestDataFiles::flushOfMissingFile()
{
    QString error;
    // The third argument becomes the start of the code, so a caller can tell which of its own
    // steps failed to flush.
    QVERIFY(!flushFileToDisk(path("missing"), &error, "ORVANE_DATA_SCHEMA_JOURNAL_WRITE_FAILED"));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_JOURNAL_WRITE_FAILED:FLUSH_OPEN_FAILED"));
    QVERIFY(writeBytes(path("present"), "x"));
    QVERIFY(flushFileToDisk(path("present"), &error, "P"));
}

void TestDataFiles::digest_data()
{
    QTest::addColumn<qint64>("sparseSize"); // -1: use the content
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // a digest, or a code

    // This digest and the next are the well-known SHA-256 values of no bytes and of "abc", so
    // these rows do not depend on Qt's own hashing.
    QTest::newRow("empty") << qint64(-1) << QByteArray()
                           << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << qint64(-1) << QByteArray("abc")
                         << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // Unwritten parts of a sparse file read as zero bytes, so the expected digest is that of as
    // many zeros. A file of exactly the limit is still hashed.
    QTest::newRow("16 MiB")
        << kMaxDataFileSize << QByteArray()
        << QString::fromLatin1(QCryptographicHash::hash(QByteArray(int(kMaxDataFileSize), '\0'),
                                                        QCryptographicHash::Sha256).toHex());
    QTest::newRow("16 MiB + 1") << kMaxDataFileSize + 1 << QByteArray() << "ORVANE_DATA_SCHEMA_FILE_TOO_LARGE";
}

void TestDataFiles::digest()
{
    QFETCH(qint64, sparseSize);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString file = path("orvane.ini");
    // A negative size selects the content column; zero or more makes a file of that size.
    QVERIFY(sparseSize < 0 ? writeBytes(file, content) : makeSparseFile(file, sparseSize));
    QString digest;
    QString error;
    const bool ok = fileSha256Hex(file, &digest, &error);
    // One column serves both outcomes, as a code can never look like a digest of 64 hex digits.
    QCOMPARE(ok ? digest : error, expected);
}

void TestDataFiles::digestFailureLeavesDigest()
{
    // The old text shows that a failure leaves the caller's digest alone instead of clearing it.
    QString digest = QStringLiteral("kept");
    QString error;
    QVERIFY(!fileSha256Hex(path("missing"), &digest, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_FILE_READ_FAILED"));
    QCOMPARE(digest, QStringLiteral("kept"));
}

void TestDataFiles::freeSpace()
{
    QString error;
    // The need is twice the first number plus the second plus a fixed 8650752, here 2000 + 500 +
    // 8650752 = 8653252 bytes.
    QVERIFY2(checkFreeSpace(m_dir->path(), 1000, 500, &error), qPrintable(error));

    // Far more than any disk: the code carries the required and the available bytes.
    const qint64 huge = qint64(1) << 60;
    // Twice 2^60 is 2^61 and still fits in a qint64, so this fails for lack of space and not by
    // overflow.
    QVERIFY(!checkFreeSpace(m_dir->path(), huge, 500, &error));
    const QStringList parts = error.split(QLatin1Char(':'));
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(0), QStringLiteral("ORVANE_DATA_SCHEMA_SPACE_INSUFFICIENT"));
    QCOMPARE(parts.at(1), QString::number(2 * huge + 500 + 8650752));
    bool ok = false;
    const qint64 available = parts.at(2).toLongLong(&ok);
    QVERIFY(ok && available >= 0 && available < 2 * huge);

    const qint64 largest = std::numeric_limits<qint64>::max();
    // A negative size gets the overflow code as well.
    QVERIFY(!checkFreeSpace(m_dir->path(), -1, 0, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_SPACE_OVERFLOW"));
    // Doubling largest / 2 gives largest - 1, which still fits; adding the fixed 8650752 is what
    // goes past the end.
    QVERIFY(!checkFreeSpace(m_dir->path(), largest / 2, 0, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_SPACE_OVERFLOW"));
    // The sum would be largest + 1, the smallest that no longer fits. It must be caught before
    // adding, since signed overflow is undefined.
    QVERIFY(!checkFreeSpace(m_dir->path(), 0, largest - 8650752 + 1, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_SPACE_OVERFLOW"));

    // Even a request for 0 bytes asks the disk, so a path that does not exist is reported as a
    // failed query.
    QVERIFY(!checkFreeSpace(path("missing/deeper"), 0, 0, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_SPACE_QUERY_FAILED"));
}

void TestDataFiles::lowerHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("expected");
    QTest::newRow("32 digits") << "0123456789abcdef0123456789abcdef" << 32 << true;
    // Each wrong row differs from the valid text in one way only: one capital letter, one digit
    // fewer or more, or one letter outside a to f.
    QTest::newRow("upper-case digit") << "0123456789abcdeF0123456789abcdef" << 32 << false;
    QTest::newRow("one short") << "0123456789abcdef0123456789abcde" << 32 << false;
    QTest::newRow("one long") << "0123456789abcdef0123456789abcdef0" << 32 << false;
    QTest::newRow("not hex") << "g123456789abcdef0123456789abcdef" << 32 << false;
    // The length must match exactly, so empty text passes for 0 and fails for 64.
    QTest::newRow("empty for 0") << "" << 0 << true;
    QTest::newRow("empty for 64") << "" << 64 << false;
}

void TestDataFiles::lowerHex()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(bool, expected);
    QCOMPARE(isLowerHexText(text, length), expected);
}

QTEST_GUILESS_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
