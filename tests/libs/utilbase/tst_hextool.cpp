/*
 * Checks HexTool in both directions, Intel HEX to binary and binary to HEX, by comparing output
 * files, images in memory and messages. The builders at the top turn record fields into lines with
 * a correct checksum, so a test states only addresses and data, and broken lines are made on
 * purpose. Several tests send the same input through the block list, the image and the binary
 * file, which have to agree. All tests share one temporary folder, and WriteHex() reuses a single
 * file name, so a path it returned holds its contents only until the next call. Blocks returned by
 * the reader belong to the caller, who deletes them.
 */
#include "hextool.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A record line with its checksum, from the raw bytes (length, address, type, data).
QByteArray RawLine(const QByteArray &bytes)
{
    // The sum wraps at 256 and its negative is appended, so that all bytes of a line add up to 0.
    // For 00 00 00 01 the sum is 1 and the checksum FF, which gives the line in kEof.
    quint8 sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    // The bytes are taken as they are, length field included, so readErrors_data() can build lines
    // with a wrong length but a valid checksum.
    return ':' + QByteArray(bytes + char(quint8(-sum))).toHex().toUpper();
}

QByteArray Rec(quint8 type, quint16 address, const QByteArray &data)
{
    QByteArray bytes;
    // The length field has one byte, so data may hold at most 255 bytes. The address follows with
    // its high byte first.
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address));
    bytes.append(char(type));
    return RawLine(bytes + data);
}

QByteArray Data(quint16 address, const QByteArray &data) { return Rec(0, address, data); }
// Padding to four digits ensures two data bytes: 1 becomes "0001" and so 00 01, where "1" alone
// would give a single byte.
QByteArray Linear(quint16 upper) { return Rec(4, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0'))); }
// Counts up from first and wraps after 255: Fill(4, 'a') is "abcd".
QByteArray Fill(int n, char first) { QByteArray b; for (int i = 0; i < n; ++i) b.append(char(first + i)); return b; }
const QByteArray kEof = ":00000001FF";

} // namespace

class TestHexTool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Replaces an older file of the same name. It stops the program on failure, as QVERIFY cannot
    // be used in a function that returns a value.
    QString Write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture %s", qPrintable(path));
        f.write(content);
        return path;
    }
    // The line end is added after every line, the last one included.
    QString WriteHex(const QList<QByteArray> &lines, const QByteArray &eol = "\n")
    {
        QByteArray text;
        for (const QByteArray &l : lines)
            text += QByteArray(l + eol);
        return Write(QStringLiteral("in.hex"), text);
    }
    // A file that cannot be opened reads as empty, so comparing with non-empty contents also
    // proves that the file exists.
    static QByteArray ReadAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void readErrors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QByteArray good = Data(0, Fill(16, 1));
        QByteArray badSum = good;
        // Picks a digit that surely differs from the present one, so the checksum is wrong
        // whatever it was.
        badSum[badSum.size() - 1] = badSum.at(badSum.size() - 1) == '0' ? '1' : '0';
        QTest::newRow("no end record") << QByteArray(good + "\n") << "HEX文件转换出错，HEX文件没有结束符";
        QTest::newRow("checksum") << QByteArray(badSum + "\n" + kEof) << "HEX文件转换出错，校验错误";
        // Here the bad character is the low digit of a byte, in the next row the high one. Both
        // are reported as a checksum error.
        QTest::newRow("not a digit") << QByteArray(":0000000ZFF\n") << "HEX文件转换出错，校验错误";
        QTest::newRow("not a high digit") << QByteArray(":Z0000001FF\n") << "HEX文件转换出错，校验错误";
        // The longest record has 255 data bytes and 5 others, so 520 digits; 522 is one byte more.
        QTest::newRow("too long") << QByteArray(':' + QByteArray(522, '0') + "\n") << "HEX文件转换出错，数据太长";
        // Nine digits; even a record without data needs ten.
        QTest::newRow("too short") << QByteArray(":00000001F\n") << "HEX文件转换出错，数据太短";
        QTest::newRow("no colon") << QByteArray("X00000001FF\n") << "HEX文件转换出错，无符号";
        // With the colon a whole record has an odd number of characters. The extra digit makes it
        // 12.
        QTest::newRow("even length") << QByteArray(":00000001FF0\n") << "HEX文件转换出错，数据长度字段和内容的总长度不对应";
        // The length field says 5 but a single data byte follows. The checksum is right, so it is
        // the length check that must object.
        QTest::newRow("length field") << QByteArray(RawLine(QByteArray::fromHex("0500000011")) + "\n" + kEof)
                                      << "HEX文件转换出错，数据长度字段和内容的总长度不对应";
        // A base record has to carry two bytes of address; this one has none.
        QTest::newRow("empty base record") << QByteArray(RawLine(QByteArray::fromHex("00000004")) + "\n" + kEof)
                                           << "HEX文件转换出错，数据长度字段和内容的总长度不对应";
        QTest::newRow("type 6") << QByteArray(RawLine(QByteArray::fromHex("00000006")) + "\n" + kEof)
                                << "HEX文件转换出错，类型出错，不存在";
    }
    void readErrors()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QList<ConvBinData *> blocks;
        QString msg;
        QVERIFY(!HexTool::FileConvHex2BinData(Write("bad.hex", content), blocks, msg));
        QCOMPARE(msg, message);
        // Reading may have stored blocks before it failed, so they are deleted here too.
        qDeleteAll(blocks);

        QByteArray image;
        // The image variant reads the same file and must pass on the same message.
        QVERIFY(!HexTool::FileConvHex2BinArray(m_dir.filePath("bad.hex"), image, msg));
        QCOMPARE(msg, message);
    }

    void missingFile()
    {
        QList<ConvBinData *> blocks;
        QString msg;
        QVERIFY(!HexTool::FileConvHex2BinData(m_dir.filePath("none.hex"), blocks, msg));
        QCOMPARE(msg, QStringLiteral("HEX文件转换出错，HEX文件不存在"));
    }

    void blocksAndGapFill()
    {
        // CRLF line ends, lower-case digits and blank lines are all fine.
        const QString path = WriteHex({Data(0x0000, Fill(16, 0)).toLower(), "",
                                       Data(0x0010, Fill(16, 16)), Data(0x0100, Fill(4, 'a')),
                                       ":0400000508000000EF", kEof}, "\r\n");
        QList<ConvBinData *> blocks;
        QString msg;
        QVERIFY(HexTool::FileConvHex2BinData(path, blocks, msg));
        QCOMPARE(msg, QStringLiteral("HEX文件转换bin数据成功!"));
        // The record at 0x10 continues the one at 0x00, so both form one block of 32 bytes. The
        // one at 0x100 starts a second, and the start address record of type 5 adds none.
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0]->m_startAddr, 0u);
        QCOMPARE(blocks[0]->m_data, Fill(32, 0));
        QCOMPARE(blocks[1]->m_startAddr, 0x100u);
        qDeleteAll(blocks);

        QByteArray image;
        QVERIFY(HexTool::FileConvHex2BinArray(path, image, msg));
        QCOMPARE(image.size(), 0x104);
        QCOMPARE(image.left(32), Fill(32, 0));
        // The gap from 0x20 to 0xFF, 0xE0 bytes, is filled with 0xFF. Together with the four bytes
        // at 0x100 that makes 0x104.
        QCOMPARE(image.mid(0x20, 0xE0), QByteArray(0xE0, char(0xFF)));
        QCOMPARE(image.mid(0x100), QByteArray("abcd"));
    }

    void addressBases_data()
    {
        QTest::addColumn<QByteArray>("baseRecord");
        QTest::addColumn<quint32>("start");
        // A linear base is shifted by 16 bits: 0x0800 gives 0x08000000. A segment base is shifted
        // by 4: 0x1000 gives 0x10000.
        QTest::newRow("linear 0x0800") << Linear(0x0800) << 0x08000000u;
        QTest::newRow("segment 0x1000") << Rec(2, 0, QByteArray::fromHex("1000")) << 0x10000u;
    }
    void addressBases()
    {
        QFETCH(QByteArray, baseRecord);
        QFETCH(quint32, start);
        QList<ConvBinData *> blocks;
        QString msg;
        QVERIFY(HexTool::FileConvHex2BinData(WriteHex({baseRecord, Data(0, Fill(8, 0)), kEof}),
                                             blocks, msg));
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks[0]->m_startAddr, start);
        qDeleteAll(blocks);
    }

    // Records that go back or overlap start blocks of their own and land at their address.
    void recordsPlacedByAddress_data()
    {
        QTest::addColumn<QList<QByteArray>>("records");
        QTest::addColumn<int>("blockCount");
        QTest::addColumn<QByteArray>("image");
        QTest::newRow("backwards") << QList<QByteArray>{Data(0x10, Fill(16, 16)), Data(0x00, Fill(16, 0))}
                                   << 2 << Fill(32, 0);
        // The second record covers 0x08 to 0x17, so 8 of the 16 first bytes survive and the image
        // has 24 bytes.
        QTest::newRow("overlap, later wins")
            << QList<QByteArray>{Data(0x00, QByteArray(16, 'a')), Data(0x08, QByteArray(16, 'b'))}
            << 2 << QByteArray(QByteArray(8, 'a') + QByteArray(16, 'b'));
        // The image starts at the lowest address, not at the first record read. Between 0x02 and
        // 0x20 lie 0x1E bytes of filler.
        QTest::newRow("below first block")
            << QList<QByteArray>{Data(0x20, "cc"), Data(0x00, "aa")} << 2
            << QByteArray("aa" + QByteArray(0x1E, char(0xFF)) + "cc");
    }
    void recordsPlacedByAddress()
    {
        QFETCH(QList<QByteArray>, records);
        QFETCH(int, blockCount);
        QFETCH(QByteArray, image);
        const QString path = WriteHex(records + QList<QByteArray>{kEof});
        QList<ConvBinData *> blocks;
        QString msg;
        QVERIFY(HexTool::FileConvHex2BinData(path, blocks, msg));
        // Blocks follow the order of the file: a record joins a block only when it continues it,
        // so neither going back nor overlapping merges here.
        QCOMPARE(blocks.size(), blockCount);
        qDeleteAll(blocks);
        QByteArray out;
        QVERIFY(HexTool::FileConvHex2BinArray(path, out, msg));
        QCOMPARE(out, image);
        // the binary file holds the same image
        const QString bin = m_dir.filePath("placed.bin");
        QVERIFY2(HexTool::FileConvHex2Bin(path, bin, msg), qPrintable(msg));
        QCOMPARE(ReadAll(bin), image);
    }

    void emptyImage()
    {
        // Both records are valid, so reading succeeds, but neither holds data.
        const QString path = WriteHex({":0400000508000000EF", kEof});
        QByteArray image;
        QString msg;
        QVERIFY(!HexTool::FileConvHex2BinArray(path, image, msg));
        // The text still begins with the reader's success message, so only the return value tells
        // that the conversion failed.
        QCOMPARE(msg, QStringLiteral("HEX文件转换bin数据成功!转换数据为空!"));
        QVERIFY(!HexTool::FileConvHex2Bin(path, m_dir.filePath("e.bin"), msg));
        // With nothing to write, no empty file may be left behind.
        QVERIFY(!QFile::exists(m_dir.filePath("e.bin")));
    }

    void binaryWithParts()
    {
        const QString path = WriteHex({Linear(0x0800), Data(0x0000, Fill(16, 0)),
                                       Data(0x0040, "xyz"), kEof});
        const QString bin = m_dir.filePath("out/fw.bin");
        const QString parts = bin + ".parts/";
        QVERIFY(QDir().mkpath(parts));
        // Stands for a part left by an earlier run. The exact file list checked below shows that
        // the folder is emptied first.
        QVERIFY(QFile(parts + "stale.bin").open(QIODevice::WriteOnly));

        QString msg;
        QVERIFY2(HexTool::FileConvHex2Bin(path, bin, msg), qPrintable(msg));
        // The image starts at 0x08000000, the lowest address, and not at 0. From offset 0x10 to
        // 0x40 there are 0x30 bytes of filler.
        QCOMPARE(ReadAll(bin), QByteArray(Fill(16, 0) + QByteArray(0x30, char(0xFF)) + "xyz"));
        // Parts are named by their full start address in eight hex digits, so sorting by name is
        // sorting by address.
        QCOMPARE(QDir(parts).entryList(QDir::Files),
                 (QStringList{"08000000.bin", "08000040.bin"}));
        QCOMPARE(ReadAll(parts + "08000000.bin"), Fill(16, 0));
        QCOMPARE(ReadAll(parts + "08000040.bin"), QByteArray("xyz"));
        // Neither group nor others may read the written image.
        QVERIFY(!(QFile::permissions(bin) & (QFile::ReadGroup | QFile::ReadOther)));
    }

    // The part files are the image's separate runs of bytes, however the records that make
    // them are ordered: records out of order, overlapping or repeating a start address land
    // in one part each run, with the later record winning where two cover the same byte.
    void partsAreRuns_data()
    {
        // Every row ends up with two runs, because a single run writes no part files, as
        // scatteredRecordsOneRun() shows.
        QTest::addColumn<QList<QByteArray>>("records");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QByteArray>>("contents");
        QTest::newRow("two runs interleaved")
            << QList<QByteArray>{Data(0x000, Fill(16, 0)), Data(0x100, Fill(16, 'a')),
                                 Data(0x010, Fill(16, 16)), Data(0x110, Fill(16, 'a' + 16))}
            << QStringList{"00000000.bin", "00000100.bin"}
            << QList<QByteArray>{Fill(32, 0), Fill(32, 'a')};
        QTest::newRow("backwards records")
            << QList<QByteArray>{Data(0x20, Fill(16, 32)), Data(0x10, Fill(16, 16)),
                                 Data(0x00, Fill(16, 0)), Data(0x80, "z")}
            << QStringList{"00000000.bin", "00000080.bin"}
            << QList<QByteArray>{Fill(48, 0), QByteArray("z")};
        // The later "XY" replaces only the first two bytes; "cdef" from the longer record stays.
        QTest::newRow("start repeated by a shorter record")
            << QList<QByteArray>{Data(0x00, "abcdef"), Data(0x00, "XY"), Data(0x40, "z")}
            << QStringList{"00000000.bin", "00000040.bin"}
            << QList<QByteArray>{QByteArray("XYcdef"), QByteArray("z")};
        // The later record covers the earlier one and extends the run from two to four bytes.
        QTest::newRow("start repeated by a longer record")
            << QList<QByteArray>{Data(0x00, "ab"), Data(0x00, "WXYZ"), Data(0x40, "z")}
            << QStringList{"00000000.bin", "00000040.bin"}
            << QList<QByteArray>{QByteArray("WXYZ"), QByteArray("z")};
        QTest::newRow("overlap inside a run")
            << QList<QByteArray>{Data(0x00, QByteArray(16, 'a')), Data(0x04, "bb"),
                                 Data(0x100, "z")}
            << QStringList{"00000000.bin", "00000100.bin"}
            << QList<QByteArray>{QByteArray("aaaabb" + QByteArray(10, 'a')), QByteArray("z")};
    }
    void partsAreRuns()
    {
        QFETCH(QList<QByteArray>, records);
        QFETCH(QStringList, names);
        QFETCH(QList<QByteArray>, contents);
        const QString hex = WriteHex(records + QList<QByteArray>{kEof});
        // The folder is shared by all rows, so the row's name goes into the file name to keep
        // their parts separate. The runs folder itself is left for the converter to create.
        const QString bin = m_dir.filePath(QStringLiteral("runs/%1.bin").arg(QTest::currentDataTag()));
        QString msg;
        QVERIFY2(HexTool::FileConvHex2Bin(hex, bin, msg), qPrintable(msg));
        const QString parts = bin + ".parts/";
        QCOMPARE(QDir(parts).entryList(QDir::Files), names);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(ReadAll(parts + names.at(i)), contents.at(i));
        // Each part is the image's bytes at its address.
        QByteArray image;
        QVERIFY(HexTool::FileConvHex2BinArray(hex, image, msg));
        // The first eight characters of a name are the start address. It can serve as an offset
        // into the image because every row has its lowest byte at address 0.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(image.mid(names.at(i).left(8).toInt(nullptr, 16), contents.at(i).size()),
                     contents.at(i));
    }

    // A firmware written as many scattered records, every one continuing the run, comes out as
    // one run and so as the binary file alone, with no part files.
    void scatteredRecordsOneRun()
    {
        QList<QByteArray> records;
        QByteArray expected;
        for (int i = 0; i < 512; ++i)
            expected += Fill(16, char(i));
        for (int i = 0; i < 512; ++i) {
            // 191 is odd and 512 a power of two, so the product modulo 512 meets each record
            // exactly once: 0, 191, 382, 61 and so on.
            const int record = (i * 191) % 512; // every record once, far from its neighbours
            records << Data(quint16(record * 16), expected.mid(record * 16, 16));
        }
        records << kEof;
        const QString bin = m_dir.filePath("scattered/fw.bin");
        QString msg;
        QVERIFY2(HexTool::FileConvHex2Bin(WriteHex(records), bin, msg), qPrintable(msg));
        QCOMPARE(ReadAll(bin), expected);
        // 512 records of 16 bytes fill 0 to 0x1FFF without a gap, so there is one run and no parts
        // folder.
        QVERIFY(!QFileInfo::exists(bin + ".parts"));
    }

    // A link in place of the parts folder: nothing behind it is removed or written.
    void partsFolderLinkRefused()
    {
        const QString hex = WriteHex({Data(0, "ab"), Data(0x100, "cd"), kEof});
        const QString victim = m_dir.filePath("victim/");
        QVERIFY(QDir().mkpath(victim));
        // This is the file that would be lost if clearing the parts folder followed the link.
        QVERIFY(QFile(victim + "keep.txt").open(QIODevice::WriteOnly));
        const QString bin = m_dir.filePath("linked.bin");
        QVERIFY(QFile::link(victim, bin + ".parts"));

        QString msg;
        QVERIFY(!HexTool::FileConvHex2Bin(hex, bin, msg));
        QVERIFY2(msg.contains("part文件夹是符号链接，未清空也未写入 "), qPrintable(msg));
        QCOMPARE(QDir(victim).entryList(QDir::Files), QStringList{"keep.txt"});
        // The link itself has to stay as well; it is neither deleted nor replaced by a real
        // folder.
        QVERIFY(QFileInfo(bin + ".parts").isSymLink());
    }

    void unwritableOutputs()
    {
        const QString hex = WriteHex({Data(0, "ab"), Data(0x100, "cd"), kEof});
        // A plain file used as a folder makes every path below it impossible to create, whatever
        // rights the user running the test has.
        const QString blocker = Write("plainfile", "x");
        QString msg;
        QVERIFY(!HexTool::FileConvHex2Bin(hex, blocker + "/fw.bin", msg));
        QVERIFY2(msg.contains("目标文件打开失败 "), qPrintable(msg));
        // Both messages are expected: failing to write the binary does not stop the attempt to
        // write the parts, and the texts are collected in one message.
        QVERIFY2(msg.contains("part文件打开失败 "), qPrintable(msg));

        const QString bin = Write("small.bin", "0123");
        QVERIFY(!HexTool::FileConvBin2Hex(bin, blocker + "/fw.hex", msg));
        QCOMPARE(msg, QStringLiteral("HEX文件路径错误!"));
        QVERIFY(!HexTool::FileConvBin2Hex(m_dir.filePath("none.bin"), m_dir.filePath("x.hex"), msg));
        QCOMPARE(msg, QStringLiteral("BIN文件不存在!"));
    }

    // Far-apart blocks would need a huge image: refused, while the part files still come out.
    void imageSpanCap()
    {
        // The second block ends at 0x08000002, so the image would take 134217730 bytes for four
        // bytes of data. The test relies on kMaxImageSpan being lower than that.
        const QString hex = WriteHex({Data(0, "ab"), Linear(0x0800), Data(0, "cd"), kEof});
        QByteArray image;
        QString msg;
        QVERIFY(!HexTool::FileConvHex2BinArray(hex, image, msg));
        QVERIFY2(msg.contains(QString::number(HexTool::kMaxImageSpan)), qPrintable(msg));
        QVERIFY(image.isEmpty());

        const QString bin = m_dir.filePath("far.bin");
        // The call returns false because the binary is refused, though the parts are complete.
        QVERIFY(!HexTool::FileConvHex2Bin(hex, bin, msg));
        QVERIFY(!QFile::exists(bin));
        QCOMPARE(ReadAll(bin + ".parts/08000000.bin"), QByteArray("cd"));
    }

    void bin2HexLines_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<QByteArray>>("lines");
        // The output opens with a base record for page 0 even when the data is short, then come
        // lines of up to 16 bytes, a fixed start address record and the end record.
        QTest::newRow("20 bytes") << 20 << QList<QByteArray>{
            ":020000040000FA", Data(0, Fill(16, 0)), Data(0x10, Fill(4, 16)),
            ":04000005000000C136", ":00000001FF"};
        // An exact multiple of 16 must not add a data record of length 0.
        QTest::newRow("32 bytes") << 32 << QList<QByteArray>{
            ":020000040000FA", Data(0, Fill(16, 0)), Data(0x10, Fill(16, 16)),
            ":04000005000000C136", ":00000001FF"};
        QTest::newRow("empty") << 0 << QList<QByteArray>{
            ":020000040000FA", ":04000005000000C136", ":00000001FF"};
    }
    void bin2HexLines()
    {
        QFETCH(int, size);
        QFETCH(QList<QByteArray>, lines);
        const QString bin = Write("in.bin", Fill(size, 0));
        const QString hex = m_dir.filePath("out.hex");
        QString msg;
        QVERIFY(HexTool::FileConvBin2Hex(bin, hex, msg));
        QCOMPARE(msg, QStringLiteral("BIN文件转换HEX文件成功!"));
        // Splitting text that ends in a line feed leaves an empty last item, hence the added "".
        // This also shows that the lines end without a carriage return.
        QCOMPARE(ReadAll(hex).split('\n'), lines + QList<QByteArray>{""});
    }

    void bin2HexPagesRoundTrip()
    {
        // Two pages of 64 KB plus 8 bytes, so the output needs base records for pages 1 and 2 and
        // ends with a short line.
        QByteArray data(0x20008, Qt::Uninitialized);
        // The fixed seed gives the same bytes in every run.
        QRandomGenerator rng(7);
        for (char &c : data)
            c = char(rng.bounded(256));
        const QString bin = Write("big.bin", data);
        const QString hex = m_dir.filePath("big.hex");
        QString msg;
        QVERIFY(HexTool::FileConvBin2Hex(bin, hex, msg));
        const QList<QByteArray> lines = ReadAll(hex).split('\n');
        const int page1 = lines.indexOf(":020000040001F9");
        const int page2 = lines.indexOf(":020000040002F8");
        // indexOf() gives -1 when a line is missing, and 0 is the place of the first base record,
        // so both pages must come later and in order.
        QVERIFY(page1 > 0 && page2 > page1);
        // The 16-bit address starts again at 0000 on a new page; the last page holds only the 8
        // remaining bytes.
        QVERIFY(lines.at(page1 + 1).startsWith(":10000000"));
        QCOMPARE(lines.at(page2 + 1).left(9), QByteArray(":08000000"));

        QByteArray image;
        QVERIFY(HexTool::FileConvHex2BinArray(hex, image, msg));
        QCOMPARE(image, data);
    }

    void bin2HexTooLarge()
    {
        const QString bin = m_dir.filePath("huge.bin");
        QFile f(bin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte more than 32-bit addresses can reach. Growing the file without writing leaves
        // it sparse, so it takes hardly any disk space; where this is refused, the test is
        // skipped.
        if (!f.resize((qint64(1) << 32) + 1))
            QSKIP("no sparse files here");
        f.close();
        QString msg;
        QVERIFY(!HexTool::FileConvBin2Hex(bin, m_dir.filePath("huge.hex"), msg));
        QCOMPARE(msg, QStringLiteral("BIN文件超过4GB，无法转换为HEX文件!"));
        // Removed at once, as the shared folder otherwise keeps it until the test object is
        // destroyed.
        QFile::remove(bin);
    }
};

// No GUI class is used, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestHexTool)
#include "tst_hextool.moc"
