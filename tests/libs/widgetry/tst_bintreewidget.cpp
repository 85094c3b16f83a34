/*
 * Tests BinTreeWidget, a five-column list of firmware files (address, size, CRC, range, path),
 * through its public calls, its editors and the events it reacts to. Before each test init()
 * builds a fresh empty tree; a test then writes files through Files, hands a path to the tree and
 * reads the cells back with GetText or RowTexts. Expected checksums come from ReferenceCrc, never
 * from the widget, and HEX inputs are assembled by HexRecord. A function ending in _data fills the
 * table for the test of the same name. Many tests also count sig_changed, so when that signal is
 * sent is part of the tested behaviour.
 */
#include <bininfo.h>
#include <bintreewidget.h>
#include <widgetry.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <unistd.h>

namespace {

// CRC of the list, computed here on its own: data padded with 0xFF to a multiple of 16,
// then CRC-32 (0x04C11DB7, init 0xFFFFFFFF, MSB first, no reflection, no final XOR) over
// little-endian 32-bit words.
QString ReferenceCrc(QByteArray data)
{
    // Five bytes get 11 bytes of padding, 33 bytes get 15, and empty data gets none because 0 is
    // already a multiple of 16.
    while (data.size() % 16 != 0)
        data.append(char(0xFF));
    // Empty data never enters the loop below, so its result is the start value, "0xFFFFFFFF".
    quint32 crc = 0xFFFFFFFFu;
    // The padding makes the size a multiple of 4 as well, so no trailing bytes are left out.
    for (int i = 0; i + 4 <= data.size(); i += 4) {
        // Bytes 11 22 33 44 become 0x44332211. The cast to quint8 comes first because a signed
        // char of 0xFF would otherwise widen to 0xFFFFFFFF and overwrite the other three bytes.
        const quint32 word = quint32(quint8(data[i])) | quint32(quint8(data[i + 1])) << 8
                             | quint32(quint8(data[i + 2])) << 16
                             | quint32(quint8(data[i + 3])) << 24;
        crc ^= word;
        // A whole word was mixed in at once, so it takes 32 shifts. The top bit is tested before
        // the shift that pushes it out.
        for (int bit = 0; bit < 32; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    // The prefix is added after toUpper() so that its x stays lower-case. Leading zeros are not
    // written: 0x0000ABCD would read "0xABCD".
    return QStringLiteral("0x") + QString::number(crc, 16).toUpper();
}

// Repeatable test bytes: seed 1 starts 10, 41, 72. Different small seeds give different bytes at
// each position, so a CRC taken from the wrong file shows up.
QByteArray Pattern(int size, int seed)
{
    // The buffer may start uninitialized because the loop writes each byte of it.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31 + seed * 7 + 3) & 0xFF);
    return data;
}

// Builds one Intel HEX line: byte count, 16-bit address with the high byte first, type, data,
// checksum. The count is a single byte, so data must not exceed 255 bytes. One data byte 01 at
// address 0 gives ":0100000001FE".
QString HexRecord(int type, quint16 address, const QByteArray &data)
{
    QByteArray record;
    record.append(char(data.size()));
    record.append(char(address >> 8));
    record.append(char(address & 0xFF));
    record.append(char(type));
    record.append(data);
    quint8 sum = 0;
    for (const char c : record)
        sum += quint8(c);
    // The checksum brings the sum of all record bytes to 0 modulo 256. A sum of 0 gives 0x100,
    // which the cast turns back into 0.
    record.append(char(quint8(0x100 - sum)));
    return QLatin1Char(':') + QString::fromLatin1(record.toHex().toUpper()) + QLatin1Char('\n');
}

// Type 4 record that sets the upper 16 address bits for the data records after it. The value is
// padded to four digits so that it always fills two bytes; 0 would otherwise become one byte.
// 0x0800 gives ":020000040800F2".
QString ExtendedAddress(quint16 upper)
{
    return HexRecord(4, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
}

// No data bytes and type 1, hence the checksum 0x100 - 1 = 0xFF.
const QString kEndRecord = QStringLiteral(":00000001FF\n");

// Owns a temporary folder that is deleted together with the object. The paths it hands out are
// usable only while it lives, so a test keeps it in scope until its last check.
class Files
{
public:
    Files() { QVERIFY(m_dir.isValid()); }

    // Creates the file or replaces its contents, so writing the same name twice simulates a file
    // changed on disk. A failure aborts the run, because QVERIFY's bare return does not compile in
    // a function that returns a value. The file is closed on return, so the tree sees all the
    // bytes.
    QString Write(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Gives a path inside the folder without creating anything there, for the missing-file and
    // folder cases.
    QString Path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The size cell format: at least five hex digits, more when needed. 5 reads "0x00005" and 0x100003
// reads "0x100003".
QString SizeText(qint64 size)
{
    return QString::asprintf("0x%05X", quint32(size));
}

// All cells of a row in column order: address, size, CRC, range, path. A row that does not exist
// yields empty texts, because GetText checks its bounds, so it cannot pass for a default row.
QStringList RowTexts(BinTreeWidget &tree, int row)
{
    QStringList texts;
    for (int column = 0; column < BinTreeWidget::ColCount; ++column)
        texts << tree.GetText(row, column);
    return texts;
}

// Opens the view's editing state to the test.
class ProbeTree : public BinTreeWidget
{
public:
    using QAbstractItemView::state;
    using QAbstractItemView::EditingState;
    using QAbstractItemView::NoState;
    using QTreeWidget::indexFromItem;
};

} // namespace

// Qt Test runs the private slots as tests, in the order of declaration. Helpers belong in the
// plain private section, or they would be run as tests too.
class TestBinTreeWidget : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each table row as well, so rows of one table do not see each other's changes.
    void init();

    void addGivesDefaultRow();
    void removingRows();
    void cellAccessChecksBounds_data();
    void cellAccessChecksBounds();
    void copyCrc();

    void crcOfFile_data();
    void crcOfFile();
    void crcOfHexFile();
    void unreadableFileShowsError_data();
    void unreadableFileShowsError();
    void changedFileIsDetected();
    void staleRowChangesNothing();

    void rangeParsing_data();
    void rangeParsing();
    void binInfosReportMissingPath();
    void setBinInfosRecomputesCrc();

    void descriptionRoundTrip_data();
    void descriptionRoundTrip();
    void descriptionReading_data();
    void descriptionReading();
    void descriptionText();

    void fileDraggedIn_data();
    void fileDraggedIn();
    void contextMenu();
    void tips_data();
    void tips();
    void gridLines();
    void editors_data();
    void editors();
    void pathEditorRereadsFile();
    void pathEditorBrowse_data();
    void pathEditorBrowse();

    void languageSwitch();

private:
    // Shows the list with one new row and opens the path editor of that row.
    QLineEdit *OpenPathEditor();

    // Plain alias of m_owner, set in init(); it must not be deleted on its own.
    ProbeTree *m_tree = nullptr;
    // Holds the tree between tests; the tree of one test lives until the next init() or the end of
    // the test object.
    QScopedPointer<ProbeTree> m_owner;
};

// reset() deletes the previous tree along with its rows and open editors. The fixed size leaves
// free space below a few rows, which contextMenu() needs for its click outside the rows.
void TestBinTreeWidget::init()
{
    m_owner.reset(new ProbeTree);
    m_tree = m_owner.data();
    m_tree->Init();
    m_tree->resize(800, 400);
}

// Returns null when the window does not appear or no editor opens, so callers check the pointer
// first. The editor belongs to the view and is gone once editing ends.
QLineEdit *TestBinTreeWidget::OpenPathEditor()
{
    QTreeWidgetItem *item = m_tree->Add();
    m_tree->show();
    if (!QTest::qWaitForWindowExposed(m_tree))
        return nullptr;
    m_tree->editItem(item, BinTreeWidget::ColPath);
    // Item views make their editors children of the viewport, so the editor is found there and not
    // under the tree itself.
    return m_tree->viewport()->findChild<QLineEdit *>();
}

void TestBinTreeWidget::addGivesDefaultRow()
{
    QSignalSpy changed(m_tree, &BinTreeWidget::sig_changed);
    QTreeWidgetItem *item = m_tree->Add();
    QCOMPARE(m_tree->topLevelItemCount(), 1);
    QCOMPARE(m_tree->topLevelItem(0), item);
    QCOMPARE(RowTexts(*m_tree, 0), (QStringList{"0x00000", "0", "", "0~0", ""}));
    // 47 is 1 + 2 + 4 + 8 + 32: selectable, editable, draggable, droppable and enabled. The
    // missing 16 is the user-checkable flag.
    QCOMPARE(int(item->flags()), 47);
    QCOMPARE(item->type(), 0);
    // Adding a row sends no signal; a usable file has to arrive first.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_tree->columnCount(), 5);
}

// Pins down which removals send sig_changed: DelAll and DelSelected do so once per call, even with
// nothing to remove, while Del removes a row silently.
void TestBinTreeWidget::removingRows()
{
    QSignalSpy changed(m_tree, &BinTreeWidget::sig_changed);
    // The list is still empty here, yet both calls count.
    m_tree->DelAll();
    QCOMPARE(changed.count(), 1);
    m_tree->DelSelected();
    QCOMPARE(changed.count(), 2);

    for (int i = 0; i < 5; ++i)
        m_tree->Add()->setText(BinTreeWidget::ColAddr, QString::number(i));

    // Del must ignore an item that belongs to another tree, and null as well; neither may disturb
    // the other tree.
    BinTreeWidget other;
    other.Init();
    QTreeWidgetItem *foreign = other.Add();
    m_tree->Del(foreign);
    QCOMPARE(other.topLevelItemCount(), 1);
    m_tree->Del(nullptr);

    m_tree->Del(m_tree->topLevelItem(4));
    QCOMPARE(m_tree->topLevelItemCount(), 4);
    // Still 2: Del has removed a row without a signal.
    QCOMPARE(changed.count(), 2);

    // Rows 0 and 2 of the remaining 0, 1, 2, 3 are chosen so that removing the first shifts the
    // second. A loop over stale row numbers would delete row 3 in place of row 2. The addresses 1
    // and 3 must be left.
    m_tree->topLevelItem(0)->setSelected(true);
    m_tree->topLevelItem(2)->setSelected(true);
    m_tree->DelSelected();
    // One signal for the call, not one for each of the two rows.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(m_tree->GetText(0, 0), QStringLiteral("1"));
    QCOMPARE(m_tree->GetText(1, 0), QStringLiteral("3"));

    m_tree->DelAll();
    QCOMPARE(m_tree->topLevelItemCount(), 0);
    QCOMPARE(changed.count(), 4);
}

// The test adds two rows, so row 1, column 4 is the last valid cell. Each outside case breaks one
// bound only, which shows that row and column are checked separately.
void TestBinTreeWidget::cellAccessChecksBounds_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("inside");
    QTest::newRow("first cell") << 0 << 0 << true;
    QTest::newRow("last cell") << 1 << 4 << true;
    QTest::newRow("row past end") << 2 << 0 << false;
    QTest::newRow("column past end") << 0 << 5 << false;
    QTest::newRow("negative row") << -1 << 0 << false;
    QTest::newRow("negative column") << 0 << -1 << false;
}

void TestBinTreeWidget::cellAccessChecksBounds()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, inside);
    m_tree->Add();
    m_tree->Add();
    const QStringList before = RowTexts(*m_tree, 0) + RowTexts(*m_tree, 1);

    // Outside the table SetText must write nothing and GetText must return an empty text.
    m_tree->SetText(row, column, QStringLiteral("written"));
    QCOMPARE(m_tree->GetText(row, column), inside ? QStringLiteral("written") : QString());
    // The full comparison catches a write that landed in some other cell.
    if (!inside)
        QCOMPARE(RowTexts(*m_tree, 0) + RowTexts(*m_tree, 1), before);
}

void TestBinTreeWidget::copyCrc()
{
    QTreeWidgetItem *item = m_tree->Add();
    item->setText(BinTreeWidget::ColCrc, QStringLiteral("0x1234ABCD"));
    // Known clipboard contents make it visible whether the call for the foreign item copied
    // anything.
    QApplication::clipboard()->setText(QStringLiteral("before"));

    BinTreeWidget other;
    other.Init();
    QTreeWidgetItem *foreign = other.Add();
    foreign->setText(BinTreeWidget::ColCrc, QStringLiteral("0xFFFF"));
    m_tree->CopyCrc(foreign);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

    m_tree->CopyCrc(item);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0x1234ABCD"));
}

// Sizes are chosen around the 16-byte padding: none, 11 bytes, and 33 bytes padded to 48. The
// names show that .BIN, .txt and a name without suffix are all read as raw bytes. 0x100003 bytes
// need a sixth hex digit in the size cell.
void TestBinTreeWidget::crcOfFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("empty file") << "empty.bin" << QByteArray();
    QTest::newRow("5 bytes, padded with 11") << "five.bin" << Pattern(5, 1);
    QTest::newRow("16 bytes") << "sixteen.bin" << Pattern(16, 2);
    QTest::newRow("32 bytes, no padding") << "thirtytwo.BIN" << Pattern(32, 3);
    QTest::newRow("33 bytes") << "odd.txt" << Pattern(33, 4);
    QTest::newRow("all 0xFF") << "ff.bin" << QByteArray(64, char(0xFF));
    QTest::newRow("over 0xFFFFF bytes") << "large.bin" << Pattern(0x100003, 5);
    QTest::newRow("no suffix") << "image" << Pattern(100, 6);
}

void TestBinTreeWidget::crcOfFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    Files files;
    const QString path = files.Write(name, data);
    m_tree->Add();
    // Created after Add(), so that it records only what pathChanged() sends.
    QSignalSpy changed(m_tree, &BinTreeWidget::sig_changed);

    m_tree->pathChanged(0, path);

    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColPath), path);
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColSize), SizeText(data.size()));
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColCrc), ReferenceCrc(data));
    QCOMPARE(m_tree->FileError(0), QString());
    // One usable file gives exactly one signal, although three cells have changed.
    QCOMPARE(changed.count(), 1);
}

// For a HEX file the CRC covers the decoded memory image and not the text. The mixed-case suffix
// must still be recognized.
void TestBinTreeWidget::crcOfHexFile()
{
    Files files;
    // Two blocks with a gap: 0x0800_0000..0x0800_0003 and 0x0800_0010..0x0800_0011.
    const QByteArray first = QByteArray::fromHex("11223344");
    const QByteArray second = QByteArray::fromHex("5566");
    const QString text = ExtendedAddress(0x0800) + HexRecord(0, 0x0000, first)
                         + HexRecord(0, 0x0010, second) + kEndRecord;
    const QString path = files.Write(QStringLiteral("fw.Hex"), text.toLatin1());

    // The gap from 0x04 to 0x0F is filled with 12 bytes of 0xFF, so the image is 4 + 12 + 2 = 18
    // bytes; ReferenceCrc then pads it to 32.
    const QByteArray image = first + QByteArray(12, char(0xFF)) + second;
    m_tree->Add();
    m_tree->pathChanged(0, path);

    // The size cell shows the length of the file itself, here 64 characters or "0x00040", and not
    // the 18 bytes of the image.
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColSize), SizeText(text.size()));
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColCrc), ReferenceCrc(image));
    QCOMPARE(m_tree->FileError(0), QString());
}

// sizeZero marks the paths that name no regular file; the others exist and keep their real size in
// the cell. The last two rows also require the size limit, in bytes, to appear in the message.
void TestBinTreeWidget::unreadableFileShowsError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("sizeZero");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("missing file") << "missing" << true << "";
    QTest::newRow("empty path") << "empty" << true << "";
    QTest::newRow("folder") << "folder" << true << "";
    QTest::newRow("no read permission") << "unreadable" << false << "";
    QTest::newRow("malformed HEX") << "badhex" << false << "";
    QTest::newRow("HEX without end record") << "noend" << false << "";
    QTest::newRow("HEX spanning 256 MiB") << "hugehex" << false << "67108864";
    QTest::newRow("file over 1 GiB") << "bigfile" << false << "1073741824";
}

// A file that cannot be used leaves no CRC behind: neither the one of the previous file
// nor the one of empty data; the reason is kept for the tip.
void TestBinTreeWidget::unreadableFileShowsError()
{
    QFETCH(QString, kind);
    QFETCH(bool, sizeZero);
    QFETCH(QString, errorPart);

    Files files;
    const QString good = files.Write(QStringLiteral("good.bin"), Pattern(40, 9));
    // Left unset for the kind "empty", which has no branch below: that case passes an empty path.
    QString bad;
    if (kind == "missing") {
        bad = files.Path(QStringLiteral("nothere.bin"));
    } else if (kind == "folder") {
        // The folder carries a .bin suffix, so its name alone does not give it away.
        bad = files.Path(QStringLiteral("sub.bin"));
        QVERIFY(QDir().mkpath(bad));
    } else if (kind == "unreadable") {
        // A regular file whose reads fail for every user, root included: this process's
        // memory file opens, but reading at offset 0 (never mapped) fails.
        bad = QStringLiteral("/proc/self/mem");
        // Fallback for systems without that file: a file with its read permission removed. Root
        // can read it all the same, so the case is skipped there.
        if (!QFileInfo(bad).isFile()) {
            if (geteuid() == 0)
                QSKIP("no file here that root cannot read");
            bad = files.Write(QStringLiteral("locked.bin"), Pattern(8, 1));
            QVERIFY(QFile::setPermissions(bad, QFileDevice::WriteOwner));
        }
    } else if (kind == "badhex") {
        // The record announces 0x10 data bytes, but what follows is not hex.
        bad = files.Write(QStringLiteral("bad.hex"), QByteArray(":10zz\n"));
    } else if (kind == "noend") {
        // The data record itself is valid; only the closing kEndRecord is left out.
        bad = files.Write(QStringLiteral("noend.hex"),
                          HexRecord(0, 0, QByteArray::fromHex("0102")).toLatin1());
    } else if (kind == "hugehex") {
        // One byte at address 0 and one at 0x10000000. The text is tiny, but an image filled from
        // the first to the last would take 256 MiB.
        const QString text = ExtendedAddress(0x0000) + HexRecord(0, 0, QByteArray::fromHex("01"))
                             + ExtendedAddress(0x1000) + HexRecord(0, 0, QByteArray::fromHex("02"))
                             + kEndRecord;
        bad = files.Write(QStringLiteral("huge.hex"), text.toLatin1());
    } else if (kind == "bigfile") {
        bad = files.Write(QStringLiteral("big.bin"), QByteArray());
        // resize() extends the file to one byte over the limit without writing a gigabyte of data.
        QFile sparse(bad);
        QVERIFY(sparse.resize(BinTreeWidget::kMaxFileSize + 1));
    }

    m_tree->Add();
    // The good file goes first so that the cells hold real values, which the bad file must then
    // clear.
    m_tree->pathChanged(0, good);
    QVERIFY(!m_tree->GetText(0, BinTreeWidget::ColCrc).isEmpty());
    QSignalSpy changed(m_tree, &BinTreeWidget::sig_changed);

    m_tree->pathChanged(0, bad);

    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColPath), bad);
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColCrc), QString());
    // A path without a regular file shows a plain "0". An existing file goes through the hex
    // format, so even a size of zero would read "0x00000".
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColSize),
             sizeZero ? QStringLiteral("0") : SizeText(QFileInfo(bad).size()));
    QVERIFY(!m_tree->FileError(0).isEmpty());
    QVERIFY2(m_tree->FileError(0).contains(errorPart), qPrintable(m_tree->FileError(0)));
    // A file that cannot be used sends no signal, though the cells of the row have changed.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_tree->topLevelItem(0)->foreground(BinTreeWidget::ColPath).color(), QColor(Qt::red));

    // A good file clears the error state again.
    m_tree->pathChanged(0, good);
    QCOMPARE(m_tree->FileError(0), QString());
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColCrc), ReferenceCrc(Pattern(40, 9)));
    QCOMPARE(changed.count(), 1);
}

// Passing the same path again must read the file again; comparing only the path text would keep
// the old CRC.
void TestBinTreeWidget::changedFileIsDetected()
{
    Files files;
    const QString path = files.Write(QStringLiteral("app.bin"), Pattern(20, 1));
    m_tree->Add();
    QSignalSpy changed(m_tree, &BinTreeWidget::sig_changed);

    m_tree->pathChanged(0, path);
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColCrc), ReferenceCrc(Pattern(20, 1)));

    // Replaces the file under the same name, from 20 to 48 bytes, so size and CRC both have to
    // change.
    files.Write(QStringLiteral("app.bin"), Pattern(48, 2));
    m_tree->pathChanged(0, path);
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColSize), SizeText(48));
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColCrc), ReferenceCrc(Pattern(48, 2)));
    QCOMPARE(changed.count(), 2);
}

void TestBinTreeWidget::staleRowChangesNothing()
{
    Files files;
    const QString path = files.Write(QStringLiteral("a.bin"), Pattern(8, 1));
    m_tree->Add();
    const QStringList before = RowTexts(*m_tree, 0);
    QSignalSpy changed(m_tree, &BinTreeWidget::sig_changed);

    // With one row, 1 is just past the end and -1 is the usual "no row" value. Both calls must be
    // ignored without adding a row or sending a signal, even though the file is usable.
    m_tree->pathChanged(1, path);
    m_tree->pathChanged(-1, path);

    QCOMPARE(RowTexts(*m_tree, 0), before);
    QCOMPARE(m_tree->topLevelItemCount(), 1);
    QCOMPARE(changed.count(), 0);
}

// When a text does not parse, both ends are expected as 0, even if one part was a number, as in
// "5~".
void TestBinTreeWidget::rangeParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    QTest::newRow("hex with dash") << "0x10-0x20" << true << 16 << 32;
    QTest::newRow("decimal with tilde") << "8~12" << true << 8 << 12;
    QTest::newRow("upper-case hex, blanks") << " 0X10 ~ 0XFF " << true << 16 << 255;
    QTest::newRow("mixed bases") << "0x10~100" << true << 16 << 100;
    // The dash is tried first, which leaves "1" and "2~3"; the second part is not a number.
    QTest::newRow("dash wins over tilde") << "1-2~3" << false << 0 << 0;
    QTest::newRow("third part ignored") << "1~2~3" << true << 1 << 2;
    QTest::newRow("whole file") << "0~0" << true << 0 << 0;
    QTest::newRow("no separator") << "12" << false << 0 << 0;
    QTest::newRow("nothing after separator") << "5~" << false << 0 << 0;
    QTest::newRow("not a number") << "a~b" << false << 0 << 0;
    QTest::newRow("hex digits without 0x") << "ff~10" << false << 0 << 0;
    // 0x80000000 is one more than the largest int, so it is rejected rather than wrapped to a
    // negative value.
    QTest::newRow("beyond int") << "0~0x80000000" << false << 0 << 0;
    QTest::newRow("largest int") << "0~0x7FFFFFFF" << true << 0 << 0x7FFFFFFF;
}

void TestBinTreeWidget::rangeParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(int, start);
    QFETCH(int, end);

    // A path is set because an empty one makes GetBinInfos report false as well, which would hide
    // the result of the range.
    m_tree->Add()->setText(BinTreeWidget::ColPath, QStringLiteral("/x.bin"));
    m_tree->SetText(0, BinTreeWidget::ColRange, text);

    // Starts as the opposite of the expected value, so the check fails if GetBinInfos leaves it
    // untouched.
    bool ok = !parses;
    const QList<BinInfo> infos = m_tree->GetBinInfos(&ok);
    QCOMPARE(ok, parses);
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos[0].start, start);
    QCOMPARE(infos[0].end, end);
    // Reading the range must not rewrite what the user typed, such as " 0X10 ~ 0XFF ".
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColRange), text);

    // The flag is optional; without it the call must return the same values.
    const QList<BinInfo> again = m_tree->GetBinInfos();
    QCOMPARE(again.size(), 1);
    QCOMPARE(again[0].start, start);
    QCOMPARE(again[0].end, end);
}

void TestBinTreeWidget::binInfosReportMissingPath()
{
    QTreeWidgetItem *first = m_tree->Add();
    first->setText(BinTreeWidget::ColAddr, QStringLiteral("0x08000"));
    first->setText(BinTreeWidget::ColCrc, QStringLiteral("0xABC"));
    first->setText(BinTreeWidget::ColPath, QStringLiteral("/a.bin"));
    first->setText(BinTreeWidget::ColRange, QStringLiteral("4~8"));
    // This second row keeps its default cells and so has no path. GetBinInfos then reports false
    // but still returns both rows.
    m_tree->Add();

    bool ok = true;
    const QList<BinInfo> infos = m_tree->GetBinInfos(&ok);
    QVERIFY(!ok);
    QCOMPARE(infos.size(), 2);
    QCOMPARE(infos[0].addr, QStringLiteral("0x08000"));
    QCOMPARE(infos[0].crc, QStringLiteral("0xABC"));
    QCOMPARE(infos[0].path, QStringLiteral("/a.bin"));
    QCOMPARE(infos[0].start, 4);
    QCOMPARE(infos[0].end, 8);
    QCOMPARE(infos[1].path, QString());

    m_tree->Del(m_tree->topLevelItem(1));
    // Removing the row does not touch ok, so the true checked below can only come from the next
    // call.
    QVERIFY(!ok);
    m_tree->GetBinInfos(&ok);
    QVERIFY(ok);
}

void TestBinTreeWidget::setBinInfosRecomputesCrc()
{
    Files files;
    const QByteArray data = Pattern(21, 3);
    const QString present = files.Write(QStringLiteral("present.bin"), data);
    const QString absent = files.Path(QStringLiteral("absent.bin"));
    // Two rows are already present, so the count of 2 further down shows that SetBinInfos replaces
    // the list and does not append to it.
    m_tree->Add();
    m_tree->Add();
    QSignalSpy changed(m_tree, &BinTreeWidget::sig_changed);

    // The stored CRCs are deliberately wrong, so a value copied into the cell would be noticed.
    m_tree->SetBinInfos({BinInfo("0x08000", "0xDEAD", present, 0, 16),
                         BinInfo("0x10000", "0xBEEF", absent, 2, 3)});

    QCOMPARE(m_tree->topLevelItemCount(), 2);
    // The range is 0~16, yet the CRC covers all 21 bytes: the range does not narrow the checksum.
    QCOMPARE(RowTexts(*m_tree, 0),
             (QStringList{"0x08000", SizeText(21), ReferenceCrc(data), "0~16", present}));
    // A stored CRC is not shown beside a file that is not there.
    QCOMPARE(RowTexts(*m_tree, 1), (QStringList{"0x10000", "0", "", "2~3", absent}));
    QVERIFY(!m_tree->FileError(1).isEmpty());
    // One signal for the whole call, though two rows were filled.
    QCOMPARE(changed.count(), 1);
}

// Names and addresses contain the characters the description itself uses as separators or escapes.
// Both lists of a row must have the same length, because the test reads them by the same index.
void TestBinTreeWidget::descriptionRoundTrip_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("plain names") << QStringList{"boot.bin", "app.bin"}
                                 << QStringList{"0x08000", "0x10000"};
    QTest::newRow("comma and semicolon") << QStringList{"a,b.bin", "c;d.bin"}
                                         << QStringList{"0x00000", "0x00100"};
    // These names already look escaped. "%2C" in a file name must come back as those three
    // characters and not as a comma.
    QTest::newRow("percent and escape look-alikes")
        << QStringList{"50%.bin", "x%2Cy%3b%25.bin"} << QStringList{"0x1", "0x2"};
    QTest::newRow("chinese name, odd address") << QStringList{"固件 1.bin", "b.bin"}
                                                << QStringList{"0x0,1;2", ""};
}

void TestBinTreeWidget::descriptionRoundTrip()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, addresses);
    Files files;

    QList<BinInfo> infos;
    for (int i = 0; i < names.size(); ++i) {
        // Sizes 10 and 11 with seeds 0 and 1, so swapped rows would show in the CRC; the ranges
        // become 0~8 and 16~24.
        const QString path = files.Write(names[i], Pattern(10 + i, i));
        infos << BinInfo(addresses[i], QString(), path, i * 16, i * 16 + 8);
    }
    m_tree->SetBinInfos(infos);
    const QString desc = m_tree->GetBinInfosDesc();

    // A separate widget makes sure that the values come from the text and not from rows left over
    // in m_tree.
    BinTreeWidget restored;
    restored.Init();
    restored.SetBinInfosDesc(desc);

    const QList<BinInfo> back = restored.GetBinInfos();
    QCOMPARE(back.size(), infos.size());
    for (int i = 0; i < infos.size(); ++i) {
        QCOMPARE(back[i].addr, infos[i].addr);
        QCOMPARE(back[i].path, infos[i].path);
        QCOMPARE(back[i].start, infos[i].start);
        QCOMPARE(back[i].end, infos[i].end);
        // The description holds no CRC, so restoring has to read the files again; they must still
        // exist at this point.
        QCOMPARE(back[i].crc, ReferenceCrc(Pattern(10 + i, i)));
    }
}

// A row is written as address, path, start, end with commas, and rows are split by semicolons.
// Missing or invalid numbers become 0, further fields are ignored, and a piece without a comma
// gives no row.
void TestBinTreeWidget::descriptionReading_data()
{
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QStringList>("rows"); // "addr|path|start|end" per row

    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("two fields") << "0x1,/p/a.bin" << QStringList{"0x1|/p/a.bin|0|0"};
    QTest::newRow("three fields") << "0x1,/p/a.bin,7" << QStringList{"0x1|/p/a.bin|7|0"};
    QTest::newRow("five fields") << "0x1,/p/a.bin,1,2,3" << QStringList{"0x1|/p/a.bin|1|2"};
    QTest::newRow("pieces without comma skipped")
        << "junk;0x1,/a,5,6;;" << QStringList{"0x1|/a|5|6"};
    QTest::newRow("bad numbers are 0") << "0x1,/a,x,-3" << QStringList{"0x1|/a|0|0"};
    // "%TE" and "%\a" are not escapes, so such text must pass through unchanged.
    QTest::newRow("older text with bare percent") << "0x1,C:\\%TEMP%\\a.bin,1,2"
                                                  << QStringList{"0x1|C:\\%TEMP%\\a.bin|1|2"};
    QTest::newRow("escapes in either case") << "0x1,/a%2cb%3Bc%25d,0,0"
                                            << QStringList{"0x1|/a,b;c%d|0|0"};
    // "%25" turns into "%", which leaves "%2C". Decoding that result again would wrongly give a
    // comma.
    QTest::newRow("escape decoded once") << "0x1,/a%252C,0,0" << QStringList{"0x1|/a%2C|0|0"};
    QTest::newRow("two rows") << "0x2,/b,0,4;0x3,/c,4,8"
                              << QStringList{"0x2|/b|0|4", "0x3|/c|4|8"};
}

void TestBinTreeWidget::descriptionReading()
{
    QFETCH(QString, desc);
    QFETCH(QStringList, rows);
    // This row must disappear in each case, including the empty description, where no rows are
    // expected.
    m_tree->Add();

    m_tree->SetBinInfosDesc(desc);

    const QList<BinInfo> infos = m_tree->GetBinInfos();
    QStringList got;
    for (const BinInfo &info : infos) {
        got << QStringList{info.addr, info.path, QString::number(info.start),
                           QString::number(info.end)}
                   .join(QLatin1Char('|'));
        // The test creates none of the files named in the table, and a row without a usable file
        // shows no CRC.
        QCOMPARE(info.crc, QString());
    }
    QCOMPARE(got, rows);
}

void TestBinTreeWidget::descriptionText()
{
    m_tree->SetBinInfos({BinInfo("0x08000", "", "/p/a.bin", 0, 0),
                         BinInfo("0x10000", "", "/p/b,c;d%.bin", 16, 32)});
    // Percent has to be escaped along with comma and semicolon, or a name containing "%2C" could
    // not be told from an escaped comma.
    QCOMPARE(m_tree->GetBinInfosDesc(),
             QStringLiteral("0x08000,/p/a.bin,0,0;0x10000,/p/b%2Cc%3Bd%25.bin,16,32"));
    m_tree->DelAll();
    QCOMPARE(m_tree->GetBinInfosDesc(), QString());
}

// current is the selected row counted from 0, and -1 stands for none. Without a current row the
// drag is still accepted, but no row takes the file.
void TestBinTreeWidget::fileDraggedIn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("mixed-case .Hex on row 2") << "fw.Hex" << 1 << true;
    QTest::newRow(".BIN on row 1") << "fw.BIN" << 0 << true;
    QTest::newRow(".txt on row 3") << "fw.txt" << 2 << true;
    QTest::newRow("no current row") << "fw.bin" << -1 << true;
    QTest::newRow("other suffix") << "fw.elf" << 1 << false;
}

void TestBinTreeWidget::fileDraggedIn()
{
    QFETCH(QString, name);
    QFETCH(int, current);
    QFETCH(bool, accepted);

    Files files;
    const QByteArray payload = QByteArray::fromHex("DEADBEEF0102");
    // endsWith is case-sensitive here, so only "fw.Hex" gets HEX text. Its one record starts at
    // 0x100, and the image starts there too, so both formats lead to the CRC of the same six
    // bytes.
    const QByteArray content = name.endsWith(QLatin1String("Hex"))
                                   ? (HexRecord(0, 0x100, payload) + kEndRecord).toLatin1()
                                   : payload;
    const QString path = files.Write(name, content);
    const QString other = files.Write(QStringLiteral("other.bin"), Pattern(4, 4));
    for (int i = 0; i < 3; ++i)
        m_tree->Add();
    if (current >= 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(current));
    else
        m_tree->setCurrentItem(nullptr);
    const QList<QStringList> before{RowTexts(*m_tree, 0), RowTexts(*m_tree, 1), RowTexts(*m_tree, 2)};

    QMimeData mime;
    // Two files are dragged; the first one is used and the second must leave no trace in any row.
    mime.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(other)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    // The row is filled as soon as the drag enters, without a drop. The event goes to the viewport
    // because that is where item views receive drags.
    QCoreApplication::sendEvent(m_tree->viewport(), &enter);

    QCOMPARE(enter.isAccepted(), accepted);
    // With current at -1 no row matches, so all three are compared with their earlier texts.
    for (int row = 0; row < 3; ++row) {
        if (accepted && row == current) {
            QCOMPARE(m_tree->GetText(row, BinTreeWidget::ColPath), path);
            QCOMPARE(m_tree->GetText(row, BinTreeWidget::ColSize), SizeText(content.size()));
            QCOMPARE(m_tree->GetText(row, BinTreeWidget::ColCrc), ReferenceCrc(payload));
        } else {
            QCOMPARE(RowTexts(*m_tree, row), before[row]);
        }
    }
}

// The menu blocks inside the signal call, so each choice is made by a timer that is started
// beforehand.
void TestBinTreeWidget::contextMenu()
{
    for (int i = 0; i < 5; ++i)
        m_tree->Add()->setText(BinTreeWidget::ColAddr, QString::number(i));
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree));
    QSignalSpy changed(m_tree, &BinTreeWidget::sig_changed);

    // Opens the menu at a viewport position and picks the action with the given text.
    auto pick = [this](const QPoint &pos, const QString &choice) {
        QStringList seen;
        // Fires in the menu's own event loop, while the emit below is still running. That is why
        // writing to the local list seen by reference works.
        QTimer::singleShot(0, this, [&seen, choice]() {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                seen << action->text();
                if (action->text() == choice)
                    menu->setActiveAction(action);
            }
            // An empty choice closes the menu with Escape; otherwise Return triggers the action
            // made active above.
            QTest::keyClick(menu, choice.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
        });
        emit m_tree->customContextMenuRequested(pos);
        return seen;
    };

    for (int row : {0, 2, 4})
        m_tree->topLevelItem(row)->setSelected(true);
    // Taken while all five rows exist. It lies over the third row position, which is filled again
    // by the time the last pick uses it.
    const QPoint overRow = m_tree->visualItemRect(m_tree->topLevelItem(2)).center();
    // Over a row the menu offers adding and deleting. Deleting removes the whole selection, rows
    // 0, 2 and 4, and not just the row under the mouse.
    QCOMPARE(pick(overRow, QStringLiteral("删除")), (QStringList{"添加", "删除"}));
    QCOMPARE(m_tree->topLevelItemCount(), 2);
    QCOMPARE(m_tree->GetText(0, 0), QStringLiteral("1"));
    QCOMPARE(m_tree->GetText(1, 0), QStringLiteral("3"));

    // Five pixels above the lower edge lies below the two remaining rows, where only adding is
    // offered.
    const QPoint belowRows(20, m_tree->viewport()->height() - 5);
    QCOMPARE(pick(belowRows, QStringLiteral("添加")), QStringList{"添加"});
    QCOMPARE(m_tree->topLevelItemCount(), 3);
    QCOMPARE(RowTexts(*m_tree, 2), (QStringList{"0x00000", "0", "", "0~0", ""}));

    pick(overRow, QString());
    QCOMPARE(m_tree->topLevelItemCount(), 3);
    // Deleting through the menu sends no signal, unlike a call of DelSelected.
    QCOMPARE(changed.count(), 0);
}

void TestBinTreeWidget::tips_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected"); // "<path>" and "<error>" stand for the row's values

    QTest::newRow("address") << 0 << "数据烧录到Flash中的地址";
    QTest::newRow("size") << 1 << "";
    QTest::newRow("CRC") << 2 << "<error>";
    // The tip states the rule for ranges: the end is exclusive, so 0~4 covers bytes 0 to 3, and
    // 0~0 means the whole file.
    QTest::newRow("range") << 3
                           << "要烧录的文件数据段范围，前闭后开。\n0~4表示字节0/1/2/3。\n0~0表示文件全部。";
    QTest::newRow("path") << 4 << "<path>\n<error>";
}

void TestBinTreeWidget::tips()
{
    QFETCH(int, column);
    QFETCH(QString, expected);
    const QString path = QStringLiteral("/nonexistent/fw.bin");
    m_tree->Add();
    m_tree->pathChanged(0, path);
    // The error text exists only after pathChanged() has failed, so the placeholders are filled in
    // here and not in the table.
    expected.replace(QLatin1String("<path>"), path).replace(QLatin1String("<error>"), m_tree->FileError(0));
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree));

    // Sends the signal the view gives when the mouse enters a cell, so the test does not depend on
    // a real pointer.
    emit m_tree->entered(m_tree->indexFromItem(m_tree->topLevelItem(0), column));
    QTRY_COMPARE(QToolTip::text(), expected);
    QToolTip::hideText();
}

// Light grey lines frame every row and separate its cells.
void TestBinTreeWidget::gridLines()
{
    m_tree->Add();
    m_tree->Add();
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree));
    const QImage image = m_tree->viewport()->grab().toImage();
    const QRect row = m_tree->visualItemRect(m_tree->topLevelItem(1));
    const QColor grey(192, 192, 192);
    // Walks from the right edge to the left. With five columns of 100 pixels, right() is 499 and
    // the first step gives 399, the last pixel of column 3, where the separator is drawn. The loop
    // ends at column 1 because the left frame line is checked separately.
    int x = row.right();
    for (int column = m_tree->columnCount() - 1; column >= 1; --column) {
        x -= m_tree->columnWidth(column);
        QCOMPARE(image.pixelColor(x, row.center().y()), grey);
    }
    QCOMPARE(image.pixelColor(row.left(), row.center().y()), grey);
    // Three pixels in from the left, because the left frame line is grey itself and would satisfy
    // the check without any bottom line.
    QCOMPARE(image.pixelColor(row.left() + 3, row.bottom()), grey);
}

void TestBinTreeWidget::editors_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("placeholder");

    QTest::newRow("address") << 0 << true << "";
    QTest::newRow("size") << 1 << false << "";
    QTest::newRow("CRC") << 2 << false << "";
    QTest::newRow("range") << 3 << true << "例:0~65536";
    QTest::newRow("path") << 4 << true << "请输入或浏览文件路径";
}

void TestBinTreeWidget::editors()
{
    QFETCH(int, column);
    QFETCH(bool, editable);
    QFETCH(QString, placeholder);

    QTreeWidgetItem *item = m_tree->Add();
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree));
    // The click position comes from the real cell geometry, so it follows changes of the column
    // widths.
    const QRect cell = m_tree->visualRect(m_tree->indexFromItem(item, column));
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());

    auto *edit = m_tree->viewport()->findChild<QLineEdit *>();
    QCOMPARE(edit != nullptr, editable);
    QCOMPARE(m_tree->state() == ProbeTree::EditingState, editable);
    // edit is null for the size and CRC columns, so the checks below must not be reached.
    if (!editable)
        return;
    QCOMPARE(edit->placeholderText(), placeholder);
    if (column == BinTreeWidget::ColAddr) {
        // Each H demands one hex digit. Only the start is compared because QLineEdit can report a
        // blank-character suffix after the mask.
        QVERIFY(edit->inputMask().startsWith(QLatin1String("0xHHHHH")));
        QCOMPARE(edit->text(), QStringLiteral("0x00000"));
    }
    if (column == BinTreeWidget::ColPath) {
        // The browse button sits inside the line edit as its child, which pathEditorBrowse()
        // relies on too.
        auto *browse = edit->findChild<QPushButton *>();
        QVERIFY(browse);
        QCOMPARE(browse->text(), QStringLiteral("..."));
        QCOMPARE(browse->maximumWidth(), 30);
    }
}

// The path editor re-reads the file on every change of its text, without moving the
// caret the user types with.
void TestBinTreeWidget::pathEditorRereadsFile()
{
    Files files;
    const QByteArray data = Pattern(24, 7);
    const QString path = files.Write(QStringLiteral("edit.bin"), data);
    QLineEdit *edit = OpenPathEditor();
    QVERIFY(edit);
    QSignalSpy changed(m_tree, &BinTreeWidget::sig_changed);

    // The CRC is checked right after this call without running the event loop, so the editor must
    // update the row directly.
    edit->setText(path);
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColCrc), ReferenceCrc(data));
    QCOMPARE(changed.count(), 1);

    // Typing after the first character breaks the path in the middle. The caret must end at 2 and
    // not jump to the end, which writing the text back into the editor would cause.
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_X);
    QCOMPARE(edit->cursorPosition(), 2);
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColCrc), QString());
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColSize), QStringLiteral("0"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->cursorPosition(), 1);
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColCrc), ReferenceCrc(data));
    // The broken path sent nothing; only the restored path adds the second signal.
    QCOMPARE(changed.count(), 2);

    QTest::keyClick(edit, Qt::Key_Return);
    // The editor closes through the event loop, so the state is polled instead of read once.
    QTRY_COMPARE(m_tree->state(), ProbeTree::NoState);
    QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColPath), path);
}

void TestBinTreeWidget::pathEditorBrowse_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("file chosen") << true;
    QTest::newRow("cancelled") << false;
}

void TestBinTreeWidget::pathEditorBrowse()
{
    QFETCH(bool, choose);
    Files files;
    const QByteArray data = Pattern(12, 5);
    const QString path = files.Write(QStringLiteral("chosen.bin"), data);
    QLineEdit *edit = OpenPathEditor();
    QVERIFY(edit);
    auto *browse = edit->findChild<QPushButton *>();
    QVERIFY(browse);
    // The editor is known here only as a QLineEdit, so its own signal is connected by name. The
    // spelling must match exactly, all in lower-case.
    QSignalSpy chosen(edit, SIGNAL(pathchanged(QString)));

    bool dialogSeen = false;
    // The click below blocks while the dialog is open, so this has to be scheduled first; it then
    // runs inside the dialog's event loop.
    QTimer::singleShot(0, this, [&]() {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogSeen = true;
        if (choose) {
            dialog->selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
    });
    browse->click();

    QVERIFY(dialogSeen);
    if (choose) {
        // Choosing a file must send the signal once, fill the editor and update the row.
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), path);
        QCOMPARE(edit->text(), path);
        QCOMPARE(m_tree->GetText(0, BinTreeWidget::ColCrc), ReferenceCrc(data));
    } else {
        // Cancelling must leave the signal, the editor text and the default row alone.
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(RowTexts(*m_tree, 0), (QStringList{"0x00000", "0", "", "0~0", ""}));
    }
}

void TestBinTreeWidget::languageSwitch()
{
    const QStringList chinese{"起始地址", "文件大小", "CRC", "文件使用区间", "文件路径(双击条目此列选择)"};
    auto headers = [this]() {
        QStringList texts;
        for (int column = 0; column < m_tree->columnCount(); ++column)
            texts << m_tree->headerItem()->text(column);
        return texts;
    };
    QCOMPARE(headers(), chinese);

    // The application posts the language change to every window.
    Widgetry::Instance()->LoadLanguage(true);
    // The headers change only when the posted event is handled, so the text is polled.
    QTRY_COMPARE(m_tree->headerItem()->text(0), QStringLiteral("Start Address"));
    const QStringList english = headers();
    for (int column = 0; column < 5; ++column) {
        // Column 2 reads "CRC" in both languages, so it cannot be required to differ.
        if (column != 2)
            QVERIFY2(english[column] != chinese[column], qPrintable(english[column]));
    }
    // A second call leaves one translator installed, so one removal restores Chinese.
    Widgetry::Instance()->LoadLanguage(true);
    // The texts are already right at this moment, so polling would succeed at once. The wait gives
    // a second posted event time to arrive and do damage.
    QTest::qWait(20);
    QCOMPARE(headers(), english);
    Widgetry::Instance()->LoadLanguage(false);
    QTRY_COMPARE(headers(), chinese);
    // Switching back once more, with Chinese already restored, must change nothing.
    Widgetry::Instance()->LoadLanguage(false);
    QTest::qWait(20);
    QCOMPARE(headers(), chinese);
    Widgetry::Exitance();
}

// Creates the QApplication that widgets and the clipboard need, then runs the tests. The generated
// moc code is included after it because the Q_OBJECT class is defined in this source file and must
// be known first.
QTEST_MAIN(TestBinTreeWidget)
#include "tst_bintreewidget.moc"
