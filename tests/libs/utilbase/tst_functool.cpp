/*
 * Exercises FuncTool's static helpers, and TolmDir::MKDir, through Qt Test: number and path
 * parsing, version order, checksums, file and folder copies, delays, processes and environment
 * lookups. Slots ending in _data fill tables, and the slot with the same stem runs once per row
 * and fetches the columns by name. init() gives each row a fresh temporary folder and path()
 * builds names inside it, so rows do not see each other's files. The data folder override, the
 * environment, the current folder and the file size limit belong to the whole process: cleanup()
 * resets the override, and the tests that change the others put them back themselves.
 */
#include "functool.h"
#include "tolmdir.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <csignal>
#include <sys/resource.h>

namespace {

// Fixtures are written with plain QFile so that they do not depend on the helpers under test. The
// parent folder must exist, old contents are replaced, and a short write returns false because the
// count is compared with the size.
bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The values run 3, 10, 17 and so on modulo 251. Since 251 is prime, the pattern does not line up
// with blocks whose size is a power of two, so swapped or repeated blocks change a hash. The fixed
// digests for "big" in fileHashes() depend on this formula.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) % 251);
    return bytes;
}

// Keeps the order of the input, because fileInfoListOrder() checks the order as well as the names.
QStringList relativeNames(const QList<QFileInfo> &infos, const QString &root)
{
    QStringList names;
    for (const QFileInfo &info : infos)
        names << QDir(root).relativeFilePath(info.filePath());
    return names;
}

// Limits the size of files this process may write while it lives.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Crossing the limit raises SIGXFSZ, whose default action ends the process. Once it is
        // ignored, the write fails with an error instead, which is what the test wants to see.
        // This has to come before the limit is lowered.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes up first, so at no point is the low limit
    // active while the signal could end the process.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    // Holds the soft and the hard limit as found, and serves as the template for the lowered one.
    rlimit m_saved;
    void (*m_handler)(int);
};

} // namespace

// The runner finds tests through the meta-object, so a test must stay a private slot to be run.
// The names init and cleanup are reserved by Qt Test for the calls around each row.
class tst_FuncTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void string2UInt_data();
    void string2UInt();
    void adjustPath_data();
    void adjustPath();
    void vytDirOverride_data();
    void vytDirOverride();
    void dataDirs();
    void splitPath_data();
    void splitPath();
    void cutAndSection_data();
    void cutAndSection();
    void versions_data();
    void versions();
    void hexTexts();
    void gbk();

    void crcWords_data();
    void crcWords();
    void fileHashes();
    void writeAndReadFiles();
    void writeFailureIsReported();
    void fileInfoListOrder();
    void copyFile_data();
    void copyFile();
    void copyDir();
    void clearDir();
    void repairPngs();

    void comboIndex();
    void delays();
    void processes();
    void ping();
    void toolChainFolders();

private:
    // Created in init() and deleted in cleanup(), hence valid only while a row runs.
    QTemporaryDir *m_dir = nullptr;
    // Only builds the name and creates nothing. The name must be relative, as QTemporaryDir
    // refuses absolute ones.
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void tst_FuncTool::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void tst_FuncTool::cleanup()
{
    // The override outlives the row inside FuncTool. It is cleared before the folder goes, so that
    // the next row does not start with a path to a deleted folder.
    FuncTool::SetVYTDirOverride(QString());
    // Deleting the object also removes the folder and all that the row wrote there.
    delete m_dir;
    m_dir = nullptr;
}

// The first rows cover the accepted forms, the rest the refused ones. Refused text gives 0, the
// same as a real zero, so a caller cannot tell the two apart from the result.
void tst_FuncTool::string2UInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("expected");

    // Blanks are trimmed and the prefix may be in either case: 1f is 1 * 16 + 15 = 31.
    QTest::newRow("hex upper prefix and blanks") << " 0X1f " << quint32(31);
    QTest::newRow("hex") << "0xDEADbeef" << quint32(0xDEADBEEF);
    QTest::newRow("binary") << "0b101" << quint32(5);
    QTest::newRow("binary upper prefix") << "0B11" << quint32(3);
    // The largest value that fits, 2^32 - 1; the "beyond 32 bits" row is one higher.
    QTest::newRow("decimal") << "4294967295" << quint32(4294967295u);
    // A valid start is not enough: the result is 0 and not 12. The bad binary digit further down
    // likewise gives 0 and not 2.
    QTest::newRow("trailing letters") << "12abc" << quint32(0);
    QTest::newRow("empty") << "" << quint32(0);
    QTest::newRow("blanks only") << "   " << quint32(0);
    QTest::newRow("beyond 32 bits") << "4294967296" << quint32(0);
    QTest::newRow("hex beyond 32 bits") << "0x100000000" << quint32(0);
    // A wrapped -1 would come out as 4294967295, so the sign has to be refused.
    QTest::newRow("negative") << "-1" << quint32(0);
    QTest::newRow("bad binary digit") << "0b102" << quint32(0);
    QTest::newRow("prefix only") << "0x" << quint32(0);
}

void tst_FuncTool::string2UInt()
{
    QFETCH(QString, text);
    QFETCH(quint32, expected);
    QCOMPARE(FuncTool::String2UInt(text), expected);
}

void tst_FuncTool::adjustPath_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("backslashes") << "C:\\a\\b" << "C:/a/b/";
    QTest::newRow("already ends in slash") << "/x/y/" << "/x/y/";
    // Adding a slash to an empty path would turn it into the root folder, so it must stay empty.
    QTest::newRow("empty stays empty") << "" << "";
}

void tst_FuncTool::adjustPath()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // AdjustPath edits its argument in place, so the fetched input doubles as the result.
    FuncTool::AdjustPath(input);
    QCOMPARE(input, expected);
}

void tst_FuncTool::vytDirOverride_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("expected"); // relative to the temporary folder; "" = default

    QTest::newRow("dot-dot cleaned") << "data/x/../y" << "data/y/";
    QTest::newRow("trailing slash kept") << "data/z/" << "data/z/";
    // "." and an empty text both mean no override, and the test passes them on as they are.
    QTest::newRow("dot clears") << "." << "";
    QTest::newRow("empty clears") << "" << "";
}

void tst_FuncTool::vytDirOverride()
{
    QFETCH(QString, override);
    QFETCH(QString, expected);

    // Sets an earlier override first, so the clearing rows prove that a value is dropped and not
    // merely that none was set.
    FuncTool::SetVYTDirOverride(path(QStringLiteral("old")));
    // path() would turn "." or an empty text into the temporary folder, and the clearing case
    // would never be reached.
    const bool relative = override != QLatin1String(".") && !override.isEmpty();
    FuncTool::SetVYTDirOverride(relative ? path(override) : override);

    const QString dir = FuncTool::GetVYTDir();
    // Without an override the folder is vyt-data beside the test program. It lies outside the
    // temporary folder, so cleanup() does not remove it.
    if (expected.isEmpty())
        QCOMPARE(dir, QCoreApplication::applicationDirPath() + QStringLiteral("/vyt-data/"));
    else
        QCOMPARE(dir, m_dir->path() + QLatin1Char('/') + expected);
    // For the relative rows nothing in this test makes the folder, so it has to be created by the
    // helpers themselves.
    QVERIFY(QFileInfo(dir).isDir());
}

void tst_FuncTool::dataDirs()
{
    FuncTool::SetVYTDirOverride(path(QStringLiteral("vyt")));
    const QString base = m_dir->path() + QStringLiteral("/vyt/");

    QCOMPARE(FuncTool::GetDataDir(QStringLiteral("logs")), base + QStringLiteral("logs/"));
    QCOMPARE(FuncTool::GetDataDir(MODULE_ORVANE), base + QStringLiteral("orvane/"));
    // A number that is no known module still gets a folder, under a fixed name, rather than an
    // empty path.
    QCOMPARE(FuncTool::GetDataDir(enumModuleID(99)), base + QStringLiteral("Unknown module/"));
    // Asking for a data folder also creates it; the test only ever asked for its name.
    QVERIFY(QFileInfo(base + QStringLiteral("orvane")).isDir());
    QVERIFY(FuncTool::GetAppDataDir().endsWith(QLatin1Char('/')));

    QVERIFY(TolmDir::MKDir(path(QStringLiteral("a/b/c"))));
    QVERIFY(QFileInfo(path(QStringLiteral("a/b/c"))).isDir());
    // Repeating the call on an existing folder counts as success, while a plain file of that name,
    // below, counts as failure.
    QVERIFY(TolmDir::MKDir(path(QStringLiteral("a/b/c"))));
    QVERIFY(writeRaw(path(QStringLiteral("file")), "x"));
    QVERIFY(!TolmDir::MKDir(path(QStringLiteral("file"))));
}

void tst_FuncTool::splitPath_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");

    QTest::newRow("windows path") << "C:\\a\\b.txt" << true << "C:/a/" << "b.txt";
    QTest::newRow("folder only") << "/x/y/" << true << "/x/y/" << "";
    QTest::newRow("name only") << "file.bin" << true << "" << "file.bin";
    // Empty input returns false and must leave both outputs alone, which the word "unchanged"
    // shows.
    QTest::newRow("empty") << "" << false << "unchanged" << "unchanged";
}

void tst_FuncTool::splitPath()
{
    QFETCH(QString, input);
    QFETCH(bool, ok);
    QFETCH(QString, folder);
    QFETCH(QString, name);

    // The outputs start with a marker, so "set to empty", as for the folder in the "name only"
    // row, can be told from "not touched".
    QString gotFolder = QStringLiteral("unchanged");
    QString gotName = QStringLiteral("unchanged");
    QCOMPARE(FuncTool::SplitPath(input, gotFolder, gotName), ok);
    QCOMPARE(gotFolder, folder);
    QCOMPARE(gotName, name);
}

// For the n-th separator, cut is the text up to and including it, and section is what follows, up
// to the first blank.
void tst_FuncTool::cutAndSection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("section");

    // The second comma is at index 3, so cut takes the four characters "a,b," and section starts
    // at index 4 with "c".
    QTest::newRow("second comma") << "a,b,c" << "," << 2 << "a,b," << "c";
    QTest::newRow("first comma") << "a,b,c" << "," << 1 << "a," << "b,c";
    // With only two commas, a search for the third gives the whole text as cut and nothing as
    // section.
    QTest::newRow("missing occurrence") << "a,b,c" << "," << 3 << "a,b,c" << "";
    QTest::newRow("section stops at blank") << "id=7 name=x" << "=" << 1 << "id=" << "7";
    // Occurrence 0 stands for the start of the text: nothing is cut, and the section runs from the
    // first character to the blank.
    QTest::newRow("section from start") << "first second" << "," << 0 << "" << "first";
    // Only one character is stepped over, whatever the separator's length. The second "::" begins
    // at index 4, so cut ends after index 4 and section starts at index 5, on the second colon.
    QTest::newRow("two-character separator") << "k::v::w" << "::" << 2 << "k::v:" << ":w";
}

void tst_FuncTool::cutAndSection()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(int, n);
    QFETCH(QString, cut);
    QFETCH(QString, section);

    QCOMPARE(FuncTool::CutString(text, separator, n), cut);
    QCOMPARE(FuncTool::SectionData(text, separator, n), section);
}

void tst_FuncTool::versions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("greaterOrEqual");

    // The leading V is dropped, the common parts 1 and 2 are equal, and then the version with more
    // parts counts as newer.
    QTest::newRow("prefix and extra part") << "V1.2.0" << "1.2" << true;
    // Parts compare as numbers: 2 is below 10, though as text "1.2" would sort after "1.10".
    QTest::newRow("numeric, not text, order") << "1.2" << "1.10" << false;
    QTest::newRow("newer") << "1.10" << "1.9" << true;
    QTest::newRow("equal texts") << "v1.5.0" << "1.5.0" << true;
    // Both sides have the parts 1 and 2, but the texts differ. Equality needs equal texts once the
    // prefix is gone, so the answer is false.
    QTest::newRow("leading zero, same parts") << "1.02" << "1.2" << false;
    QTest::newRow("fewer parts") << "1.2" << "1.2.0" << false;
    // The colon disappears without splitting the number: "1:3" becomes 13, which is above 12.
    QTest::newRow("colon removed") << "1:3" << "12" << true;
    // "beta" reads as 0, so the parts match 1.0 while the texts differ, and the result is false as
    // in the leading zero row.
    QTest::newRow("non-number part reads 0") << "1.beta" << "1.0" << false;
    QTest::newRow("older major") << "0.9.9" << "1.0" << false;
}

void tst_FuncTool::versions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, greaterOrEqual);
    QCOMPARE(FuncTool::GreaterOrEqualVer(a, b), greaterOrEqual);
}

void tst_FuncTool::hexTexts()
{
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end. Each byte is followed by a blank, the last one included.
    QCOMPARE(FuncTool::Byte2HexString(QByteArray("\x00\xab\x7f", 3)), QStringLiteral("00 ab 7f "));
    QCOMPARE(FuncTool::Byte2HexString(QByteArray()), QString());
    // HexStr pads to eight digits and uses upper case, unlike the byte dump above.
    QCOMPARE(FuncTool::HexStr(0xabc), QStringLiteral("0x00000ABC"));
    QCOMPARE(FuncTool::HexStr(0xFFFFFFFF), QStringLiteral("0xFFFFFFFF"));
}

void tst_FuncTool::gbk()
{
    const QString chinese = QString::fromUtf8("中文A");
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // \xC4 escape.
    const QByteArray gbkBytes("\xD6\xD0\xCE\xC4" "A");

    QCOMPARE(FuncTool::UTF82GBKStr(chinese), gbkBytes);
    // This variant returns a QString with one character per GBK byte, so toLatin1() gives the
    // bytes back.
    QCOMPARE(FuncTool::UTF82GBK(chinese).toLatin1(), gbkBytes);
    QCOMPARE(FuncTool::GBK2UTF8(gbkBytes), chinese);
    // Decoding stops at the first zero byte, so the tail is dropped.
    QCOMPARE(FuncTool::GBK2UTF8(gbkBytes + QByteArray("\0tail", 5)), chinese);
    QCOMPARE(FuncTool::UTF82Unicode(chinese.toUtf8()), chinese);
}

void tst_FuncTool::crcWords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("size");
    QTest::addColumn<quint32>("expected");

    // Expected values from an independent bytewise CRC-32/MPEG-2 over the big-endian words.
    QTest::newRow("one word") << QByteArray("\x78\x56\x34\x12", 4) << 0u << 0xDF8A8A2Bu;
    // Bytes are grouped in fours with the lowest byte first: 01 02 03 04 becomes the word
    // 0x04030201, which then goes into the CRC from its high byte down.
    QTest::newRow("two words") << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8) << 0u << 0xA3141BDAu;
    // With size 0 only whole words count, so of six bytes the last two are left out.
    QTest::newRow("trailing bytes ignored") << QByteArray("\x01\x02\x03\x04\x05\x06", 6) << 0u << 0x1DABE74Fu;
    // The same six bytes as in the row before, but a size of 16 brings in padding up to four
    // words, so the result differs.
    QTest::newRow("padded to size") << QByteArray("\x01\x02\x03\x04\x05\x06", 6) << 16u << 0x48F51985u;
    // A size smaller than the data does not shorten it: the value equals that of the "two words"
    // row.
    QTest::newRow("size below byte count") << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8) << 4u << 0xA3141BDAu;
    // Nothing is fed in, so the CRC's start value comes back.
    QTest::newRow("no words") << QByteArray() << 0u << 0xFFFFFFFFu;
}

void tst_FuncTool::crcWords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, size);
    QFETCH(quint32, expected);

    QCOMPARE(FuncTool::CalcBytesCRCNum(bytes, size), expected);

    const QString file = path(QStringLiteral("crc.bin"));
    QVERIFY(writeRaw(file, bytes));
    // An empty file gives 0, unlike an empty byte array, which gives the start value 0xFFFFFFFF.
    QCOMPARE(FuncTool::CalcFileCRCNum(file, size), bytes.isEmpty() ? 0u : expected);
    QCOMPARE(FuncTool::CalcFileCRC(file, size), QString::asprintf("%08X", bytes.isEmpty() ? 0u : expected));
}

void tst_FuncTool::fileHashes()
{
    const quint32 word = 0x04030201;
    const quint32 padded[4] = {word, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // One word expanded to four must equal the plain CRC over that word followed by three words of
    // 0xFFFFFFFF.
    QCOMPARE(FuncTool::crc32_st_expand(&word, 1, 4), FuncTool::crc32_st(padded, 4));
    // A target count of 2 below the four words present changes nothing; all four are still
    // counted.
    QCOMPARE(FuncTool::crc32_st_expand(padded, 4, 2), FuncTool::crc32_st(padded, 4));

    // One input with both expected digests. The name is also the file's name, which the CRC check
    // after the loop relies on for "big".
    struct Case
    {
        const char *name;
        QByteArray bytes;
        quint32 xxhash;
        QString md5;
    };
    // Spans three read blocks of the xxHash and many of the MD5.
    const QByteArray big = patternBytes(150000);
    const Case cases[] = {
        {"empty", QByteArray(), 0x02CC5D05u, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")},
        {"abc", QByteArray("abc"), 0x32D153FFu, QStringLiteral("900150983cd24fb0d6963f7d28e17f72")},
        {"big", big, 0xBC3BE7E7u, QStringLiteral("2efae8e3cb4a4a7c4cee8fe7c41261a8")},
    };
    for (const Case &c : cases) {
        const QString file = path(QString::fromLatin1(c.name));
        QVERIFY(writeRaw(file, c.bytes));
        QCOMPARE(FuncTool::MakeXxHash32(file), c.xxhash);
        QCOMPARE(FuncTool::MakeMd5(file), c.md5);
    }
    // 150000 bytes are exactly 37500 words, so no trailing bytes are left out here.
    QCOMPARE(FuncTool::CalcFileCRCNum(path(QStringLiteral("big")), 0), 0x2367FC98u);

    // A missing file is reported only through the value returned: 0 or an empty result. For the
    // two hashes that differs from an empty file, whose digests are in the table above.
    const QString missing = path(QStringLiteral("missing"));
    QCOMPARE(FuncTool::MakeXxHash32(missing), 0u);
    QCOMPARE(FuncTool::MakeMd5(missing), QString());
    QCOMPARE(FuncTool::CalcFileCRCNum(missing, 16), 0u);
    QCOMPARE(FuncTool::ReadFile(missing), QByteArray());
}

void tst_FuncTool::writeAndReadFiles()
{
    const QString nested = path(QStringLiteral("deep/er/text.txt"));
    QVERIFY(FuncTool::WriteFile(nested, QStringLiteral("line1\nline2")));
    QCOMPARE(FuncTool::ReadFile(nested), QByteArray("line1\nline2"));
    // The mask keeps just these four bits: the owner may read and write, and neither group nor
    // others may read.
    QCOMPARE(QFileInfo(nested).permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The text ends at its first zero character; existing contents are replaced.
    QVERIFY(FuncTool::WriteFile(nested, QString::fromUtf8("中\0rest", 8)));
    // The written text is in the local 8-bit encoding and holds only the first character. The
    // explicit length of 8 (3 + 1 + 4 bytes) was needed to get the zero into the string at all.
    QCOMPARE(FuncTool::ReadFile(nested), QString::fromUtf8("中").toLocal8Bit());

    // The byte array variant must keep a zero byte, where the text variant stops.
    const QByteArray binary("\x00\x01\xff", 3);
    QVERIFY(FuncTool::WriteFile(path(QStringLiteral("bin/b.dat")), binary));
    QCOMPARE(FuncTool::ReadFile(path(QStringLiteral("bin/b.dat"))), binary);

    // A folder in place of the file cannot be opened.
    QVERIFY(QDir().mkpath(path(QStringLiteral("isdir"))));
    QVERIFY(!FuncTool::WriteFile(path(QStringLiteral("isdir")), binary));
    // The last part of the path is taken as a file name, so new/sub is the folder to be created.
    QVERIFY(FuncTool::CheckFileDir(path(QStringLiteral("new/sub/file"))));
    QVERIFY(QFileInfo(path(QStringLiteral("new/sub"))).isDir());
}

void tst_FuncTool::writeFailureIsReported()
{
    const QByteArray bytes = patternBytes(8192);
    const QString written = path(QStringLiteral("limited.bin"));
    const QString copied = path(QStringLiteral("copied.bin"));
    // Written before the limit applies, since 8192 bytes would not fit under 1024.
    QVERIFY(writeRaw(path(QStringLiteral("source.bin")), bytes));
    QString error;
    {
        // The inner scope confines the low limit to the two calls below; a failing check that
        // returns early lifts it as well.
        FileSizeLimit limit(1024);
        QVERIFY(!FuncTool::WriteFile(written, bytes));
        QVERIFY(!FuncTool::CopyFile(path(QStringLiteral("source.bin")), copied, error, false));
    }
    QVERIFY2(error.startsWith(QStringLiteral("写目标文件失败")), qPrintable(error));
    // With the limit lifted, the same target can be written in full, so the failed attempt leaves
    // nothing in the way.
    QVERIFY(FuncTool::WriteFile(written, bytes));
    QCOMPARE(FuncTool::ReadFile(written), bytes);
}

void tst_FuncTool::fileInfoListOrder()
{
    const QString root = path(QStringLiteral("tree"));
    // Upper and lower case are mixed on purpose: by character code "Sub" would come before
    // "alpha", while the expected order ignores case.
    for (const char *name : {"b.txt", "A.txt", "c.txt", "Sub/z.txt", "Sub/Y.txt", "Sub/deeper/x.txt", "alpha/q.txt"}) {
        QVERIFY(FuncTool::WriteFile(root + QLatin1Char('/') + QLatin1String(name), QByteArray("x")));
    }
    // Neither link may show up in the lists. Following linkdir would list the files of Sub a
    // second time.
    QVERIFY(QFile::link(root + QStringLiteral("/b.txt"), root + QStringLiteral("/link.txt")));
    QVERIFY(QFile::link(root + QStringLiteral("/Sub"), root + QStringLiteral("/linkdir")));

    QCOMPARE(relativeNames(FuncTool::GetFileInfoList(root, false), root),
             QStringList({"A.txt", "b.txt", "c.txt"}));
    // A folder's own files come first, then its subfolders in order, each treated the same way:
    // Sub/z.txt therefore precedes Sub/deeper/x.txt.
    QCOMPARE(relativeNames(FuncTool::GetFileInfoList(root, true), root),
             QStringList({"A.txt", "b.txt", "c.txt", "alpha/q.txt", "Sub/Y.txt", "Sub/z.txt", "Sub/deeper/x.txt"}));
}

void tst_FuncTool::copyFile_data()
{
    QTest::addColumn<QByteArray>("existing"); // target contents before, or null for none
    QTest::addColumn<bool>("compare");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new target") << QByteArray() << false << true << QByteArray("source!");
    // Both texts have 7 bytes. Without a comparison, equal size is enough to keep the old target
    // and still report success.
    QTest::newRow("same size counts as up to date") << QByteArray("target!") << false << true << QByteArray("target!");
    // With comparison the contents decide, so a target of the same size is replaced.
    QTest::newRow("same size, compared and different") << QByteArray("target!") << true << true << QByteArray("source!");
    QTest::newRow("same contents compared") << QByteArray("source!") << true << true << QByteArray("source!");
    QTest::newRow("other size replaced") << QByteArray("longer target") << false << true << QByteArray("source!");
}

void tst_FuncTool::copyFile()
{
    QFETCH(QByteArray, existing);
    QFETCH(bool, compare);
    QFETCH(bool, ok);
    QFETCH(QByteArray, after);

    const QString source = path(QStringLiteral("src.txt"));
    const QString target = path(QStringLiteral("out/sub/dst.txt"));
    QVERIFY(writeRaw(source, "source!"));
    // Tests for null and not for empty, because null marks "no target yet". In that case out/sub
    // is missing too, and CopyFile has to create it.
    if (!existing.isNull()) {
        QVERIFY(QDir().mkpath(path(QStringLiteral("out/sub"))));
        QVERIFY(writeRaw(target, existing));
    }
    QString error;
    QCOMPARE(FuncTool::CopyFile(source, target, error, compare), ok);
    // On success the error text must stay empty, even when nothing had to be copied.
    QCOMPARE(error, QString());
    QCOMPARE(FuncTool::ReadFile(target), after);
}

void tst_FuncTool::copyDir()
{
    const QString source = path(QStringLiteral("src"));
    const QString target = path(QStringLiteral("dst"));
    QVERIFY(FuncTool::WriteFile(source + QStringLiteral("/a.txt"), QByteArray("a")));
    QVERIFY(FuncTool::WriteFile(source + QStringLiteral("/.hidden"), QByteArray("h")));
    QVERIFY(FuncTool::WriteFile(source + QStringLiteral("/sub/b.txt"), QByteArray("bb")));
    QVERIFY(FuncTool::WriteFile(source + QStringLiteral("/sub/deep/c.txt"), QByteArray("ccc")));
    QVERIFY(QFile::link(source + QStringLiteral("/a.txt"), source + QStringLiteral("/link.txt")));

    QString error;
    QVERIFY(FuncTool::CopyDir(source, target, error, false));
    QCOMPARE(error, QString());
    QCOMPARE(FuncTool::ReadFile(target + QStringLiteral("/a.txt")), QByteArray("a"));
    QCOMPARE(FuncTool::ReadFile(target + QStringLiteral("/.hidden")), QByteArray("h"));
    QCOMPARE(FuncTool::ReadFile(target + QStringLiteral("/sub/deep/c.txt")), QByteArray("ccc"));
    // Links in the source are skipped and not followed, while hidden files are copied.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/link.txt")));

    // A file that cannot be written fails the whole copy, after the others were copied.
    const QString blocked = path(QStringLiteral("blocked"));
    // A folder named a.txt takes the place of the target file, so that single file cannot be
    // written.
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/a.txt")));
    QVERIFY(!FuncTool::CopyDir(source, blocked, error, false));
    QVERIFY2(error.startsWith(QStringLiteral("写目标文件失败")), qPrintable(error));
    // The copy goes on past a failed file, so a caller that gets false must expect a partly filled
    // target.
    QCOMPARE(FuncTool::ReadFile(blocked + QStringLiteral("/sub/b.txt")), QByteArray("bb"));

    // Cleared so that the next message cannot be one left over from the failure above.
    error.clear();
    QVERIFY(!FuncTool::CopyDir(path(QStringLiteral("none")), target, error, false));
    QCOMPARE(error, QStringLiteral("源目录不存在"));
    // The message is looked up at the time of the call, so installing a translator changes the
    // text of the same error.
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/utilbase_en.qm")));
    QCoreApplication::installTranslator(&english);
    FuncTool::CopyDir(path(QStringLiteral("none")), target, error, false);
    // Removed at once, because the messages checked below are expected in Chinese again.
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(error, QStringLiteral("The source folder does not exist"));

    // The target's folder cannot be created where a file stands.
    QVERIFY(writeRaw(path(QStringLiteral("plain")), "x"));
    QVERIFY(!FuncTool::CopyDir(source, path(QStringLiteral("plain/inside")), error, false));
    QCOMPARE(error, QStringLiteral("目标目录创建失败."));
    QVERIFY(!FuncTool::CopyFile(source + QStringLiteral("/a.txt"), path(QStringLiteral("plain/inside/a.txt")), error, false));
    QCOMPARE(error, QStringLiteral("目标目录创建失败."));
    QVERIFY(!FuncTool::CopyFile(path(QStringLiteral("none.txt")), path(QStringLiteral("n.txt")), error, false));
    QVERIFY2(error.startsWith(QStringLiteral("读源文件失败")), qPrintable(error));

    // A target without a folder part lands in the current folder, not in a new folder.
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process. The result is kept in a variable and the
    // folder restored before it is checked, because a failing QVERIFY returns at once.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const bool copied = FuncTool::CopyFile(source + QStringLiteral("/a.txt"), QStringLiteral("here.txt"), error, false);
    QDir::setCurrent(before);
    QVERIFY(copied);
    QVERIFY(QFileInfo(path(QStringLiteral("here.txt"))).isFile());
}

void tst_FuncTool::clearDir()
{
    const QString root = path(QStringLiteral("clear"));
    QVERIFY(FuncTool::WriteFile(root + QStringLiteral("/x/y.txt"), QByteArray("y")));
    // The folder itself goes too, not just its contents.
    QVERIFY(FuncTool::ClearDir(root));
    QVERIFY(!QFileInfo::exists(root));

    // An empty path would name the current folder: refused.
    QVERIFY(writeRaw(path(QStringLiteral("keep.txt")), "k"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // As in copyDir(), the current folder is restored before the result is checked.
    const bool cleared = FuncTool::ClearDir(QString());
    QDir::setCurrent(before);
    QVERIFY(!cleared);
    QVERIFY(QFileInfo::exists(path(QStringLiteral("keep.txt"))));
}

// Four files could pass for PNGs, yet the expected count is 1. A change that takes in upper-case
// endings, subfolders or files that do not load would show up as a higher number.
void tst_FuncTool::repairPngs()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path(QStringLiteral("good.png")), "PNG"));
    QVERIFY(image.save(path(QStringLiteral("upper.PNG")), "PNG"));
    QVERIFY(writeRaw(path(QStringLiteral("broken.png")), "not an image"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("sub"))));
    QVERIFY(image.save(path(QStringLiteral("sub/nested.png")), "PNG"));

    QCOMPARE(FuncTool::RepairPngs(m_dir->path()), 1);
    QImage reloaded(path(QStringLiteral("good.png")));
    QCOMPARE(reloaded.pixelColor(1, 1), QColor(Qt::red));
    // A file that cannot be read as an image must keep its bytes.
    QCOMPARE(FuncTool::ReadFile(path(QStringLiteral("broken.png"))), QByteArray("not an image"));
}

void tst_FuncTool::comboIndex()
{
    QComboBox combo;
    combo.addItem(QStringLiteral("one"), 1);
    combo.addItem(QStringLiteral("two"), 2);
    // The repeated entry shows which match wins: data 2 sits at index 1 and 2, and the last one is
    // selected.
    combo.addItem(QStringLiteral("two"), 2);
    combo.addItem(QStringLiteral("three"), 3);

    FuncTool::SetComboIndex(&combo, 2);
    QCOMPARE(combo.currentIndex(), 2);
    // A value that is not found leaves the selection where it was.
    FuncTool::SetComboIndex(&combo, 9);
    QCOMPARE(combo.currentIndex(), 2);
    // A string argument is matched against the item text, a number against the item data.
    FuncTool::SetComboIndex(&combo, QStringLiteral("one"));
    QCOMPARE(combo.currentIndex(), 0);
    FuncTool::SetComboIndex(&combo, QStringLiteral("two"));
    QCOMPARE(combo.currentIndex(), 2);
    FuncTool::SetComboIndex(&combo, QStringLiteral("none"));
    QCOMPARE(combo.currentIndex(), 2);
    // A null box must be tolerated; getting past this call is the whole check.
    FuncTool::SetComboIndex(nullptr, 1);
}

void tst_FuncTool::delays()
{
    for (const bool ui : {false, true}) {
        bool ran = false;
        // A queued call runs only when events are processed, so ran proves that the delay keeps
        // the event loop going instead of blocking the thread.
        QMetaObject::invokeMethod(this, [&ran] { ran = true; }, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        if (ui)
            FuncTool::DoDelayUI(120);
        else
            FuncTool::DoDelay(120);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(ran, ui ? "DoDelayUI" : "DoDelay");
        // DoDelay may end up to 10 ms early, DoDelayUI may not. The upper bound is wide so that a
        // busy machine does not fail the test.
        QVERIFY2(elapsed >= (ui ? 120 : 110) && elapsed < 2000, qPrintable(QString::number(elapsed)));
    }
}

void tst_FuncTool::processes()
{
    // The process id makes the name unique, so KillProcess cannot hit a sleep started by someone
    // else or by a parallel run.
    const QString name = QStringLiteral("orvsleep%1").arg(QCoreApplication::applicationPid());
    const QString exe = path(name);
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), exe));
    QVERIFY(QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    QVERIFY(!FuncTool::CheckProcess(name));
    QProcess sleeper;
    sleeper.start(exe, {QStringLiteral("60")});
    QVERIFY(sleeper.waitForStarted());
    QVERIFY(FuncTool::CheckProcess(name));
    // One character less must not match: names are compared whole, not by prefix.
    QVERIFY(!FuncTool::CheckProcess(name.left(name.size() - 1)));
    QVERIFY(!FuncTool::CheckProcess(QString()));

    FuncTool::KillProcess(name);
    // Waiting also collects the ended child, so no leftover process entry is there when
    // CheckProcess looks again.
    QVERIFY(sleeper.waitForFinished(5000));
    // QProcess reports an end by signal as CrashExit; a sleep that ran out by itself would give
    // NormalExit.
    QCOMPARE(sleeper.exitStatus(), QProcess::CrashExit);
    QVERIFY(!FuncTool::CheckProcess(name));
    FuncTool::KillProcess(name); // nothing left: logs and returns
}

void tst_FuncTool::ping()
{
    // The loopback address needs no network, so the test also works offline.
    QVERIFY(FuncTool::CheckPing(QStringLiteral("127.0.0.1")));
    QVERIFY(!FuncTool::CheckPing(QString()));

    qputenv("ORVANE_SERVER_ADDRESSES", "127.0.0.1");
    qputenv("ORVANE_SERVER_HOST", "updates.example");
    // The address list takes precedence over the host name. Once it is unset, the host name comes
    // back as it is, without being resolved.
    QCOMPARE(FuncTool::WideServerIP(), QStringLiteral("127.0.0.1"));
    qunsetenv("ORVANE_SERVER_ADDRESSES");
    QCOMPARE(FuncTool::WideServerIP(), QStringLiteral("updates.example"));
    qunsetenv("ORVANE_SERVER_HOST");
}

void tst_FuncTool::toolChainFolders()
{
    qputenv("ORVANE_KEIL_PATH", "C:\\Keil_v5\\ARM");
    qputenv("ORVANE_IAR_PATH", "/opt/iar/ew/");
    qputenv("ORVANE_SEGGER_PATH", "D:\\SEGGER\\JLink");
    // Backslashes become slashes and a slash at the end is dropped, as the second variable shows.
    QCOMPARE(FuncTool::GetKeilRegPath(), QStringLiteral("C:/Keil_v5/ARM"));
    // Only this tool chain has its folder one level above the registered path; the other two
    // return the path itself.
    QCOMPARE(FuncTool::GetKeilDir(), QStringLiteral("C:/Keil_v5"));
    QCOMPARE(FuncTool::GetIarRegPath(), QStringLiteral("/opt/iar/ew"));
    QCOMPARE(FuncTool::GetIarDir(), QStringLiteral("/opt/iar/ew"));
    QCOMPARE(FuncTool::GetSeggerRegPath(), QStringLiteral("D:/SEGGER/JLink"));
    QCOMPARE(FuncTool::GetSeggerDir(), QStringLiteral("D:/SEGGER/JLink"));

    qunsetenv("ORVANE_KEIL_PATH");
    qunsetenv("ORVANE_IAR_PATH");
    qunsetenv("ORVANE_SEGGER_PATH");
    QCOMPARE(FuncTool::GetKeilRegPath(), QString());
    QCOMPARE(FuncTool::GetKeilDir(), QString());
    // The helper may find this folder when it is installed, so an empty result is expected only
    // where it is absent.
    if (!QFileInfo::exists(QStringLiteral("/opt/SEGGER/JLink")))
        QCOMPARE(FuncTool::GetSeggerDir(), QString());
}

// QComboBox needs a QApplication, which this macro creates in a program built with Qt Widgets; the
// guiless variant would not do.
QTEST_MAIN(tst_FuncTool)
#include "tst_functool.moc"
