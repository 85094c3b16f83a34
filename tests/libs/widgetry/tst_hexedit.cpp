/*
 * Drives a QHexEdit widget with scripted key presses, mouse events and direct calls, then compares
 * its data, cursor, selection, clipboard, signals and painting with fixed expectations. Key
 * scripts go through PressKeys to an editor that HexEditFixture usually owns. Painting goes
 * through Render into a RecordingDevice, whose engine logs texts and fills that TextsAt and FillAt
 * look up at coordinates worked out by Grid. Cursor positions count hexadecimal digits, so byte n
 * begins at 2 * n. Data-driven tests take their rows from the slot of the same name ending in
 * _data, and the clipboard is shared between tests, so init empties it before each run.
 */
#include "hexedit_testfiles.h"

#include <qhexedit.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPaintEngine>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The 64-bit constant matters: 3 * kGiB and 5 * kGiB in the large-file rows exceed the range of a
// 32-bit int.
const qlonglong kGiB = Q_INT64_C(1) << 30;

// fromHex skips characters that are not hexadecimal digits and turns an empty string into an empty
// array, which the empty-data rows rely on. "0a0b" gives two bytes.
QByteArray Hex(const QString &text)
{
    return QByteArray::fromHex(text.toLatin1());
}

// Records what the editor paints: every text with its pen colour and every filled
// rectangle with its brush colour, in viewport coordinates.
class RecordingEngine : public QPaintEngine
{
public:
    struct Text
    {
        QPoint pos;
        QString text;
        QColor color;
    };
    struct Fill
    {
        QRect rect;
        QColor color;
    };

    // With AllFeatures the painter leaves transformations to the engine instead of emulating them,
    // so the draw methods below have to apply m_transform themselves.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // The draw calls carry only geometry, so pen, brush and transform are remembered here. Only
    // the parts flagged dirty are taken over; the others keep their last value.
    void updateState(const QPaintEngineState &changed) override
    {
        if (changed.state() & DirtyPen)
            m_pen = changed.pen();
        if (changed.state() & DirtyBrush)
            m_brush = changed.brush();
        if (changed.state() & DirtyTransform)
            m_transform = changed.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    // The base class turns these into each other; nothing of them is looked at.
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawPath(const QPainterPath &) override {}
    // The point is the text's baseline start in the painter's coordinates. Mapping it through the
    // transform gives device pixels, which Grid's coordinates can be compared with.
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        texts.append({m_transform.map(p).toPoint(), item.text(), m_pen.color()});
    }
    // Both rectangle overloads record, so a fill is seen whether it was painted with integer or
    // floating-point coordinates.
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            fills.append({m_transform.mapRect(rects[i]), m_brush.color()});
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            fills.append({m_transform.mapRect(rects[i]).toRect(), m_brush.color()});
    }

    // Both lists keep paint order and are not cleared between paint runs. A second render into the
    // same engine would append to the first, so the tests create a new device for each picture.
    QList<Text> texts;
    QList<Fill> fills;

private:
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
};

// A paint target without pixels: it reports a size and resolution to the painter and passes the
// drawing on to its recording engine.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(const QSize &size)
        : m_size(size)
    {
    }
    // QPaintDevice declares this method const but needs a non-const engine back, hence the mutable
    // member.
    QPaintEngine *paintEngine() const override { return &engine; }

    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Millimetres at the 96 dpi reported below: pixels * 25.4 / 96, kept in integers. A
            // width of 720 gives 720 * 254 / 960 = 190, rounded down from 190.5.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        // A ratio of 1 keeps one logical unit equal to one recorded pixel, so positions from Grid
        // need no scaling.
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
};

// The editor's pixel grid, from its font as the editor measures it.
struct Grid
{
    // Takes a snapshot of the editor's font, address width and bytes per line. A change to one of
    // these afterwards makes the offsets stale, so a new Grid has to be built.
    explicit Grid(const QHexEdit &edit)
    {
        const QFontMetrics metrics(edit.font());
        cw = metrics.horizontalAdvance(QLatin1Char('2'));
        ch = metrics.height();
        // Half a cell of margin, the address digits, then one cell of gap. With cw = 8 and 4
        // digits this is 4 + 32 + 8 = 44.
        hexLeft = cw / 2 + edit.addressWidth() * cw + cw;
        // Each byte takes two digits and a gap, but the last has no gap behind it: 16 bytes make
        // 47 cells. Two more cells separate the columns, so with cw = 8 and hexLeft = 44 the ASCII
        // column starts at 44 + 376 + 16 = 436.
        asciiLeft = hexLeft + (3 * edit.bytesPerLine() - 1) * cw + 2 * cw;
    }
    // Baseline of a shown row.
    int baseline(int row) const { return (row + 1) * ch; }
    // Left edge of the byte's high digit; its low digit is one cw further right, and the gap in
    // front of the byte lies one cw to the left.
    int hexX(int column) const { return hexLeft + 3 * column * cw; }
    int asciiX(int column) const { return asciiLeft + column * cw; }

    int cw = 0;
    int ch = 0;
    int hexLeft = 0;
    int asciiLeft = 0;
};

// Paints the viewport synchronously into the device. The returned pointer refers to a member of
// the device, so it is valid only as long as the device lives.
RecordingEngine *Render(QHexEdit &edit, RecordingDevice &device)
{
    edit.viewport()->render(&device);
    return &device.engine;
}

// Collects the texts that start exactly at x, from all rows and in paint order. The row is not
// compared, so a column filled in several rows gives several entries.
QStringList TextsAt(const RecordingEngine &engine, int x)
{
    QStringList texts;
    for (const RecordingEngine::Text &text : engine.texts) {
        if (text.pos.x() == x)
            texts << text.text;
    }
    return texts;
}

// Returns an invalid QColor if no recorded rectangle covers the point, so a missing fill fails the
// comparison with a real colour.
QColor FillAt(const RecordingEngine &engine, const QPoint &point)
{
    QColor color;
    for (const RecordingEngine::Fill &fill : engine.fills) {
        if (fill.rect.contains(point))
            color = fill.color; // the last fill wins, as on screen
    }
    return color;
}

// Keys as written in the tables: a character types it; names are special keys; prefixes
// "S+", "C+" and "CA+" add Shift, Ctrl and Ctrl+Alt.
void PressKeys(QWidget *widget, const QString &keys)
{
    // A token found in this table, after its prefix is cut off, is sent as a special key; the
    // lookup is case-sensitive.
    static const QHash<QString, Qt::Key> names = {
        {QStringLiteral("Right"), Qt::Key_Right}, {QStringLiteral("Left"), Qt::Key_Left},
        {QStringLiteral("Up"), Qt::Key_Up}, {QStringLiteral("Down"), Qt::Key_Down},
        {QStringLiteral("Home"), Qt::Key_Home}, {QStringLiteral("End"), Qt::Key_End},
        {QStringLiteral("PgDn"), Qt::Key_PageDown}, {QStringLiteral("PgUp"), Qt::Key_PageUp},
        {QStringLiteral("Bksp"), Qt::Key_Backspace}, {QStringLiteral("Del"), Qt::Key_Delete},
        {QStringLiteral("Ins"), Qt::Key_Insert}, {QStringLiteral("Tab"), Qt::Key_Tab},
        {QStringLiteral("Backtab"), Qt::Key_Backtab},
    };
    // Tokens are separated by spaces, so a space itself cannot be typed. The loop works on a copy
    // of each token because the prefix is cut off below.
    for (QString key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Qt::KeyboardModifiers mods;
        if (key.startsWith(QLatin1String("CA+"))) {
            mods = Qt::ControlModifier | Qt::AltModifier;
            key = key.mid(3);
        } else if (key.startsWith(QLatin1String("S+")) && key.size() > 2) {
            // The size check leaves a bare "S+" or "C+" unstripped, so there is still a first
            // character to type.
            mods = Qt::ShiftModifier;
            key = key.mid(2);
        } else if (key.startsWith(QLatin1String("C+")) && key.size() > 2) {
            mods = Qt::ControlModifier;
            key = key.mid(2);
        }
        // A token that is not in the table sends only its first character: "S+A" becomes 'A' with
        // Shift, while a misspelt key name would type its first letter.
        if (names.contains(key))
            QTest::keyClick(widget, names.value(key), mods);
        else
            QTest::keyClick(widget, key.at(0).toLatin1(), mods);
    }
}

class HexEditFixture
{
public:
    // The editor is shown at 720 x 240, the size the recording devices also use. Calls made after
    // construction act on a visible widget that already holds its data.
    explicit HexEditFixture(const QByteArray &data = QByteArray())
    {
        edit.resize(720, 240);
        edit.setData(data);
        edit.show();
    }
    QHexEdit edit;
};
} // namespace

// Qt Test runs the private slots as tests, except init, which it calls before each test function
// and each data row, and the _data slots, which fill the table for their namesake.
class TestHexEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaults();

    void keys_data();
    void keys();
    void cutAndCopy_data();
    void cutAndCopy();
    void readOnlyKeepsData();
    void paste_data();
    void paste();
    void tabLeavesWithoutAsciiArea();

    void jumpSelect();
    void search();
    void undoInAsciiColumn();
    void readableDump();
    void addressWidth_data();
    void addressWidth();

    void paintedText();
    void paintedColours();
    void mouse();
    void dynamicBytesPerLine();

    void signalsAndModified();
    void dataSources();
    void largeSparseFile_data();
    void largeSparseFile();
};

void TestHexEdit::init()
{
    // readOnlyKeepsData expects an empty clipboard after a refused cut, so text left by an earlier
    // test would make it fail.
    QGuiApplication::clipboard()->clear();
}

void TestHexEdit::defaults()
{
    // This editor is neither shown nor given data, so the values checked are those the constructor
    // leaves.
    QHexEdit edit;
    QVERIFY(edit.overwriteMode());
    QVERIFY(edit.addressArea() && edit.asciiArea() && edit.highlighting());
    QVERIFY(!edit.isReadOnly() && !edit.hexCaps() && !edit.dynamicBytesPerLine());
    QCOMPARE(edit.bytesPerLine(), 16);
    QCOMPARE(edit.addressWidth(), 4);
    QCOMPARE(edit.highlightingColor(), QColor(255, 255, 153));
    QCOMPARE(edit.selectionColor(), edit.palette().highlight().color());
    QCOMPARE(edit.addressAreaColor(), edit.palette().alternateBase().color());
    QCOMPARE(edit.cursorPosition(), qlonglong(0));
    QCOMPARE(edit.data(), QByteArray());
    QCOMPARE(edit.property("data").toByteArray(), QByteArray());
}

void TestHexEdit::keys_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qlonglong>("cursor");
    // Counts steps, not keys: two digits typed into the same byte undo together, so "4 1" needs
    // one undo. The value 0 also tells keys() to expect an unmodified editor.
    QTest::addColumn<int>("undos"); // undo calls that lead back to the first data

    QTest::newRow("type 41 over 00 00") << "0000" << true << false << "4 1" << "4100" << 2LL << 1;
    QTest::newRow("type 41 inserting") << "0000" << false << false << "4 1" << "410000" << 2LL << 1;
    QTest::newRow("upper-case digit") << "0000" << true << false << "S+A" << "a000" << 1LL << 1;
    QTest::newRow("not a digit") << "0000" << true << false << "g" << "0000" << 0LL << 0;
    // Overwriting has no byte to replace here, so the digit is dropped; inserting in the next row
    // creates a byte with the low digit 0.
    QTest::newRow("empty data, overwrite") << "" << true << false << "4" << "" << 0LL << 0;
    QTest::newRow("empty data, insert") << "" << false << false << "4" << "40" << 1LL << 1;
    QTest::newRow("ascii column, Shift") << "0000" << true << false << "Tab S+A" << "4100" << 2LL << 1;
    // Ctrl alone marks a shortcut and types nothing, whereas Ctrl+Alt in the next row, the AltGr
    // combination, types its character.
    QTest::newRow("ascii column, Ctrl alone") << "0000" << true << false << "Tab C+B" << "0000" << 0LL << 0;
    QTest::newRow("ascii column, Ctrl+Alt") << "0000" << true << false << "Tab CA+b" << "6200" << 2LL << 1;
    QTest::newRow("back from the ascii column") << "0000" << true << false << "Tab Backtab 7" << "7000" << 1LL << 1;
    QTest::newRow("Insert key, then type") << "0a0b" << true << false << "Ins 4 1" << "410a0b" << 2LL << 1;
    // Typing 41 leaves the cursor at 2, Right moves it to 3, and 5 changes the low digit of byte 1
    // to give 4105. Undo takes back only that 5, because the cursor move in between started a new
    // step.
    QTest::newRow("undo key") << "0000" << true << false << "4 1 Right 5 C+Z" << "4100" << 2LL << 1;
    QTest::newRow("redo key") << "0000" << true << false << "4 1 Right 5 C+Z C+Y" << "4105" << 2LL << 2;
    // Ten steps right are ten digits, so the cursor is at 10, on byte 5. Backspace removes byte 4
    // and leaves the cursor at 2 * 4 = 8.
    QTest::newRow("Backspace inserting, on byte 5")
        << "00010203040506" << false << false << "Right Right Right Right Right Right Right Right Right Right Bksp"
        << "000102030506" << 8LL << 1;
    QTest::newRow("Backspace inserting, behind the last") << "000102" << false << false << "C+End Bksp" << "0001" << 4LL << 1;
    // In overwrite mode the length must not change, so Backspace zeroes the byte in front of the
    // cursor: from 4 it clears byte 1 and moves to 2.
    QTest::newRow("Backspace overwriting") << "0a0b0c" << true << false << "Right Right Right Right Bksp" << "0a000c" << 2LL << 1;
    QTest::newRow("Backspace at the start") << "0a0b" << false << false << "Bksp" << "0a0b" << 0LL << 0;
    QTest::newRow("Delete overwriting") << "0a0b0c" << true << false << "Right Right Del" << "0a000c" << 2LL << 1;
    QTest::newRow("Delete inserting") << "0a0b0c" << false << false << "Right Right Del" << "0a0c" << 2LL << 1;
    QTest::newRow("Delete a selection inserting")
        << "0a0b0c0d" << false << false << "Right Right S+Right S+Right S+Right S+Right Del" << "0a0d" << 2LL << 1;
    QTest::newRow("Backspace a selection overwriting")
        << "0a0b0c0d" << true << false << "Right Right S+Right S+Right S+Right S+Right Bksp" << "0a00000d" << 2LL << 1;
    // The selection covers bytes 1 and 2, which are zeroed as one step. The 7 then goes to the
    // high digit of byte 3, turning 0d into 7d, with the cursor at 7: two undo steps in total.
    QTest::newRow("type over a selection overwriting")
        << "0a0b0c0d" << true << false << "Right Right S+Right S+Right S+Right S+Right 7" << "0a00007d" << 7LL << 2;
    // Here bytes 1 and 2 are removed and the digit inserts a new byte 70 in their place, so the
    // cursor ends at 3, on that byte's low digit.
    QTest::newRow("type over a selection inserting")
        << "0a0b0c0d" << false << false << "Right Right S+Right S+Right S+Right S+Right 7" << "0a700d" << 3LL << 2;
    QTest::newRow("select all, delete inserting") << "010203" << false << false << "C+A Del" << "" << 0LL << 1;
    // Overwriting stops at the last digit, 2 * 16 - 1 = 31; inserting in the next row may stand
    // behind the last byte, at 32.
    QTest::newRow("end of 16 bytes, overwriting") << "000102030405060708090a0b0c0d0e0f" << true << false << "C+End"
                                                  << "000102030405060708090a0b0c0d0e0f" << 31LL << 0;
    QTest::newRow("end of 16 bytes, inserting") << "000102030405060708090a0b0c0d0e0f" << false << false << "C+End"
                                                << "000102030405060708090a0b0c0d0e0f" << 32LL << 0;
    // 96 digits are 48 bytes, or three rows. Down moves from 0 to 32, the start of row 1, and End
    // goes to that row's last digit, 63.
    QTest::newRow("line keys") << QString(96, QLatin1Char('0')) << true << false << "Down End" << QString(96, QLatin1Char('0'))
                               << 63LL << 0;
    QTest::newRow("read-only: keys move, edits ignored")
        << "0a0b" << true << true << "Right 4 Del Bksp C+X S+A Ins" << "0a0b" << 1LL << 0;
}

void TestHexEdit::keys()
{
    QFETCH(QString, data);
    QFETCH(bool, overwrite);
    QFETCH(bool, readOnly);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(qlonglong, cursor);
    QFETCH(int, undos);

    HexEditFixture fixture(Hex(data));
    QHexEdit &edit = fixture.edit;
    // Set before the keys are sent, because the mode decides whether they replace or insert; an
    // "Ins" in the script toggles it from here.
    edit.setOverwriteMode(overwrite);
    edit.setReadOnly(readOnly);
    PressKeys(&edit, keys);

    QCOMPARE(edit.data().toHex(), Hex(expected).toHex());
    QCOMPARE(edit.cursorPosition(), cursor);
    QCOMPARE(edit.isModified(), undos > 0);
    // Undoing exactly the listed number of steps must restore both the data and the unmodified
    // state, so too few or too many steps recorded for an edit can show up here.
    for (int i = 0; i < undos; ++i)
        edit.undo();
    QCOMPARE(edit.data().toHex(), Hex(data).toHex());
    QVERIFY(!edit.isModified());
}

void TestHexEdit::cutAndCopy_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QByteArray>("afterCut");

    // The data holds the values 0 to 41 and the first 40 bytes are cut, so the two left over are
    // 40 and 41, that is 0x28 and 0x29.
    QTest::newRow("overwriting zeros the bytes") << true << QByteArray(40, char(0)) + Hex("2829");
    QTest::newRow("inserting removes the bytes") << false << Hex("2829");
}

void TestHexEdit::cutAndCopy()
{
    QFETCH(bool, overwrite);
    QFETCH(QByteArray, afterCut);

    QByteArray data;
    for (int i = 0; i < 42; ++i)
        data += char(i);
    HexEditFixture fixture(data);
    QHexEdit &edit = fixture.edit;
    edit.setOverwriteMode(overwrite);
    edit.JumpSelect(0, 40);

    // Copied text has 16 bytes to a line: two lines of 32 digits and one of 16 for the remaining 8
    // bytes, without a line break at the end.
    const QString expectedText = QString::fromLatin1(data.mid(0, 16).toHex() + '\n' + data.mid(16, 16).toHex() + '\n'
                                                     + data.mid(32, 8).toHex());
    PressKeys(&edit, QStringLiteral("C+C"));
    QCOMPARE(QGuiApplication::clipboard()->text(), expectedText);
    QCOMPARE(edit.data(), data);

    // Emptied so that the text checked after the cut cannot be the one left by the copy.
    QGuiApplication::clipboard()->clear();
    PressKeys(&edit, QStringLiteral("C+X"));
    QCOMPARE(QGuiApplication::clipboard()->text(), expectedText);
    QCOMPARE(edit.data().toHex(), afterCut.toHex());
    QCOMPARE(edit.cursorPosition(), qlonglong(0));
    edit.undo();
    QCOMPARE(edit.data(), data);
}

void TestHexEdit::readOnlyKeepsData()
{
    HexEditFixture fixture(Hex("0102030405"));
    QHexEdit &edit = fixture.edit;
    edit.setReadOnly(true);
    edit.JumpSelect(1, 2);
    // The refused cut must leave the clipboard alone too, while the copy below still works on
    // read-only data.
    PressKeys(&edit, QStringLiteral("C+X"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    PressKeys(&edit, QStringLiteral("C+C"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0203"));
    QGuiApplication::clipboard()->setText(QStringLiteral("ff"));
    PressKeys(&edit, QStringLiteral("C+V"));
    QCOMPARE(edit.data(), Hex("0102030405"));
    QVERIFY(!edit.isModified());
}

void TestHexEdit::paste_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qlonglong>("cursor");

    QTest::newRow("inserting") << "0102" << false << "010a0b02" << 6LL;
    QTest::newRow("overwriting") << "01020304" << true << "010a0b04" << 6LL;
    // Only one of the two pasted bytes fits in front of the end. The cursor stops at 2 * 2 - 1 =
    // 3, the last digit, as overwriting allows no place behind it.
    QTest::newRow("overwriting, cut at the end") << "0102" << true << "010a" << 3LL;
}

void TestHexEdit::paste()
{
    QFETCH(QString, data);
    QFETCH(bool, overwrite);
    QFETCH(QString, expected);
    QFETCH(qlonglong, cursor);

    HexEditFixture fixture(Hex(data));
    QHexEdit &edit = fixture.edit;
    edit.setOverwriteMode(overwrite);
    // The blank, the capital B and the letters x and y are there on purpose: the paste has to skip
    // what is not a hexadecimal digit and yield 0a 0b.
    QGuiApplication::clipboard()->setText(QStringLiteral("0a 0Bxy"));
    PressKeys(&edit, QStringLiteral("Right Right C+V"));
    QCOMPARE(edit.data().toHex(), Hex(expected).toHex());
    QCOMPARE(edit.cursorPosition(), cursor);
    QCOMPARE(edit.selectionToReadableString(), QString());
    edit.undo();
    QCOMPARE(edit.data().toHex(), Hex(data).toHex());
}

void TestHexEdit::tabLeavesWithoutAsciiArea()
{
    QWidget window;
    QVBoxLayout layout(&window);
    // Adding the widgets to the window's layout makes the window their parent, so it deletes both.
    QHexEdit *edit = new QHexEdit;
    QLineEdit *next = new QLineEdit;
    layout.addWidget(edit);
    layout.addWidget(next);
    edit->setData(Hex("0000"));
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus only takes effect in an active window, so the focus checks below depend on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    PressKeys(edit, QStringLiteral("Tab"));
    QVERIFY(edit->hasFocus()); // switched to the ASCII column
    PressKeys(edit, QStringLiteral("S+A"));
    QCOMPARE(edit->data(), Hex("4100"));

    // Without the ASCII column there is nothing to switch to: Tab moves the focus on and
    // typing stays in the hexadecimal column.
    edit->setAsciiArea(false);
    // Puts the cursor on the high digit of byte 0, so the 7 typed at the end turns 41 into 71.
    edit->setCursorPosition(0);
    PressKeys(edit, QStringLiteral("Tab"));
    QTRY_VERIFY(next->hasFocus());
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    PressKeys(edit, QStringLiteral("7"));
    QCOMPARE(edit->data(), Hex("7100"));
}

void TestHexEdit::jumpSelect()
{
    QByteArray data(0x1000, char(0));
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i & 0xff);
    HexEditFixture fixture(data);
    QHexEdit &edit = fixture.edit;

    edit.JumpSelect(0x100, 16);
    // The cursor goes behind the selection: 0x100 + 16 = 0x110 bytes, times two digits is 0x220.
    QCOMPARE(edit.cursorPosition(), qlonglong(0x220));
    QCOMPARE(edit.selectionToReadableString(),
             QStringLiteral("0000  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  ................ \n"));
    // The row of the cursor (0x110 / 16) is on screen.
    const int rows = (edit.viewport()->height() - 4) / QFontMetrics(edit.font()).height();
    const int first = edit.verticalScrollBar()->value();
    QVERIFY2(first <= 0x11 && 0x11 < first + rows, qPrintable(QString::number(first)));

    // A negative start is refused as a whole: cursor, scroll position and selection stay as they
    // were.
    edit.JumpSelect(-1, 4);
    QCOMPARE(edit.cursorPosition(), qlonglong(0x220));
    QCOMPARE(edit.verticalScrollBar()->value(), first);
    QCOMPARE(edit.selectionToReadableString().left(8), QStringLiteral("0000  00"));

    // Ranges past the end are cut by the data.
    edit.JumpSelect(0xffe, 16);
    QCOMPARE(edit.selectionToReadableString().left(12), QStringLiteral("0000  fe ff "));
    // Only bytes 0xffe and 0xfff get selected. The place behind them is not allowed while
    // overwriting, so the cursor stops at the last digit, 0x1fff.
    QCOMPARE(edit.cursorPosition(), qlonglong(2 * 0x1000 - 1));
}

void TestHexEdit::search()
{
    // The matches lie at 10 and at 10 + 6 + 20 = 36.
    HexEditFixture fixture(QByteArray(10, 'x') + "needle" + QByteArray(20, 'x') + "needle" + QByteArray(5, 'x'));
    QHexEdit &edit = fixture.edit;

    QCOMPARE(edit.indexOf("needle", 0), qlonglong(10));
    // A forward hit leaves the cursor behind the match: 2 * (10 + 6) = 32.
    QCOMPARE(edit.cursorPosition(), qlonglong(32));
    // ASCII text starts at character 55 of a dump line: 4 address digits, 2 spaces, 47 characters
    // for 16 bytes, and 2 spaces.
    QCOMPARE(edit.selectionToReadableString().mid(55, 6), QStringLiteral("needle"));
    QCOMPARE(edit.indexOf("needle", 11), qlonglong(36));

    // The start position is exclusive for a backward search: from 36 the match at 36 itself is
    // passed over and the one at 10 is found.
    QCOMPARE(edit.lastIndexOf("needle", 36), qlonglong(10));
    // A backward hit leaves the cursor one digit in front of the match, 2 * 10 - 1 = 19.
    QCOMPARE(edit.cursorPosition(), qlonglong(19));
    QCOMPARE(edit.selectionToReadableString().mid(55, 6), QStringLiteral("needle"));

    // A search without a result returns -1 and must keep the cursor and the selection of the last
    // hit.
    QCOMPARE(edit.indexOf("thread", 0), qlonglong(-1));
    QCOMPARE(edit.lastIndexOf("needle", 10), qlonglong(-1));
    QCOMPARE(edit.cursorPosition(), qlonglong(19));
    QCOMPARE(edit.selectionToReadableString().mid(55, 6), QStringLiteral("needle"));
}

void TestHexEdit::undoInAsciiColumn()
{
    HexEditFixture fixture(QByteArray(8, 'a'));
    QHexEdit &edit = fixture.edit;
    // In the ASCII column Right moves a whole byte, so z lands on byte 3. Home then moves the
    // cursor away, so the undo has to bring it back to 2 * 3 = 6.
    PressKeys(&edit, QStringLiteral("Tab Right Right Right z Home"));
    QCOMPARE(edit.data(), QByteArray("aaazaaaa"));
    QCOMPARE(edit.cursorPosition(), qlonglong(0));
    PressKeys(&edit, QStringLiteral("C+Z"));
    QCOMPARE(edit.data(), QByteArray(8, 'a'));
    QCOMPARE(edit.cursorPosition(), qlonglong(6));
}

void TestHexEdit::readableDump()
{
    HexEditFixture fixture(QByteArray("0123456789abcdef") + Hex("007f807e"));
    QHexEdit &edit = fixture.edit;
    edit.setAddressOffset(0x1000);

    const QString line1 = QStringLiteral("1000  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef \n");
    // Four bytes take 11 of the 47 hexadecimal characters, hence 36 spaces of padding. The ASCII
    // part lacks 12 characters, and the 13th space is the one that ends each line.
    const QString line2 = QStringLiteral("1010  00 7f 80 7e") + QString(36, QLatin1Char(' ')) + QStringLiteral("  ...~")
        + QString(13, QLatin1Char(' ')) + QLatin1Char('\n');
    QCOMPARE(edit.toReadableString(), line1 + line2);

    // The selection's addresses count from the address offset, not from its place.
    edit.JumpSelect(16, 4);
    QCOMPARE(edit.selectionToReadableString(), QString(line2).replace(0, 4, QStringLiteral("1000")));
}

void TestHexEdit::addressWidth_data()
{
    QTest::addColumn<qlonglong>("size");
    QTest::addColumn<int>("digits");

    QTest::newRow("0x10") << qlonglong(0x10) << 4;
    QTest::newRow("0x12345") << qlonglong(0x12345) << 5;
    // The width follows the last address, not the size: 4 GiB ends at ffffffff with 8 digits, and
    // one byte more needs 100000000 with 9. Small data still gets 4 digits.
    QTest::newRow("4 GiB") << Q_INT64_C(0x100000000) << 8;
    QTest::newRow("4 GiB + 1") << Q_INT64_C(0x100000001) << 9;
}

void TestHexEdit::addressWidth()
{
    QFETCH(qlonglong, size);
    QFETCH(int, digits);

    QTemporaryDir dir;
    const QString path = MakeSparseFile(dir, size, {});
    if (path.isEmpty())
        QSKIP("no sparse file here");
    // Declared before the editor and therefore destroyed after it, so the editor does not outlive
    // its source.
    QFile file(path);
    QHexEdit edit;
    QVERIFY(edit.setData(file));
    QCOMPARE(edit.addressWidth(), digits);
    // The set width is a minimum: 4 digits grow to 8, but the 9 digits of the largest row stay.
    edit.setAddressWidth(8);
    QCOMPARE(edit.addressWidth(), qMax(8, digits));
}

void TestHexEdit::paintedText()
{
    RecordingDevice emptyDevice(QSize(720, 240));
    HexEditFixture empty;
    // This grid also fits the second editor, which has the same font, 4 address digits and 16
    // bytes per line.
    const Grid grid(empty.edit);
    QCOMPARE(TextsAt(*Render(empty.edit, emptyDevice), grid.cw / 2), QStringList{QStringLiteral("0000")});

    HexEditFixture fixture(Hex("ab7f") + QByteArray(14, '.'));
    QHexEdit &edit = fixture.edit;
    {
        RecordingDevice device(QSize(720, 240));
        const RecordingEngine *engine = Render(edit, device);
        // Two address rows: the second for the place behind the last byte.
        QCOMPARE(TextsAt(*engine, grid.cw / 2), (QStringList{QStringLiteral("0000"), QStringLiteral("0010")}));
        // The byte, then the digit under the cursor drawn again.
        QCOMPARE(TextsAt(*engine, grid.hexX(0)), (QStringList{QStringLiteral("ab"), QStringLiteral("a")}));
        QCOMPARE(TextsAt(*engine, grid.asciiX(1)), QStringList{QString(QChar(0x7f))});
    }
    edit.setHexCaps(true);
    {
        RecordingDevice device(QSize(720, 240));
        const RecordingEngine *engine = Render(edit, device);
        QCOMPARE(TextsAt(*engine, grid.hexX(0)), (QStringList{QStringLiteral("AB"), QStringLiteral("A")}));
        QCOMPARE(TextsAt(*engine, grid.hexX(1)), QStringList{QStringLiteral("7F")});
    }
    // The dump shows 0x7f (and 0xab) as ".", the ASCII column its own character.
    QCOMPARE(edit.toReadableString().mid(55, 2), QStringLiteral(".."));

    edit.setAsciiArea(false);
    RecordingDevice device(QSize(720, 240));
    QVERIFY(TextsAt(*Render(edit, device), grid.asciiX(1)).isEmpty());
}

void TestHexEdit::paintedColours()
{
    HexEditFixture fixture(Hex("00010203"));
    QHexEdit &edit = fixture.edit;
    const Grid grid(edit);
    edit.replace(2, char(0x22));
    // Selects byte 0 and puts the cursor on byte 1, so the three columns checked below show a
    // selected, a plain and a changed byte.
    edit.JumpSelect(0, 1);

    RecordingDevice device(QSize(720, 240));
    const RecordingEngine *engine = Render(edit, device);
    // Half a row above the baseline, a height that lies within the row's fill.
    const int middle = grid.baseline(0) - grid.ch / 2;
    QCOMPARE(FillAt(*engine, QPoint(grid.hexX(0) + 1, middle)), edit.selectionColor());
    QCOMPARE(FillAt(*engine, QPoint(grid.hexX(1) + 1, middle)), edit.palette().color(QPalette::Base));
    QCOMPARE(FillAt(*engine, QPoint(grid.hexX(2) + 1, middle)), QColor(255, 255, 153));
    // The gap in front of a byte takes the byte's colour.
    QCOMPARE(FillAt(*engine, QPoint(grid.hexX(2) - grid.cw / 2, middle)), QColor(255, 255, 153));
    QCOMPARE(FillAt(*engine, QPoint(grid.asciiX(2) + 1, middle)), QColor(255, 255, 153));
    QCOMPARE(FillAt(*engine, QPoint(1, middle)), edit.addressAreaColor());

    // Stays invalid if no "00" was painted at that place, which makes the comparison with white
    // fail.
    QColor selectedPen;
    for (const RecordingEngine::Text &text : engine->texts) {
        if (text.pos == QPoint(grid.hexX(0), grid.baseline(0)) && text.text == QLatin1String("00"))
            selectedPen = text.color;
    }
    QCOMPARE(selectedPen, QColor(Qt::white));

    edit.setHighlighting(false);
    RecordingDevice plain(QSize(720, 240));
    QCOMPARE(FillAt(*Render(edit, plain), QPoint(grid.hexX(2) + 1, middle)), edit.palette().color(QPalette::Base));
}

void TestHexEdit::mouse()
{
    QByteArray data(64, char(0));
    HexEditFixture fixture(data);
    QHexEdit &edit = fixture.edit;
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const Grid grid(edit);
    // A height in the middle of the second row, whose bytes are 16 to 31.
    const int row1 = 3 + grid.ch + grid.ch / 2;

    // Low digit of byte 2 in row 1.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(grid.hexX(2) + grid.cw + 1, row1));
    QCOMPARE(edit.cursorPosition(), qlonglong(2 * 18 + 1));

    // The ASCII column: typing goes there afterwards.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(grid.asciiX(3) + 1, row1));
    QCOMPARE(edit.cursorPosition(), qlonglong(2 * 19));
    PressKeys(&edit, QStringLiteral("Q"));
    QCOMPARE(edit.dataAt(19, 1), QByteArray("Q"));

    // A drag selects from the press to the mouse.
    QTest::mousePress(edit.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(grid.hexX(1) + 1, row1));
    // The event reports the left button as held during the move, which is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(grid.hexX(4) + 1, row1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &move);
    QTest::mouseRelease(edit.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(grid.hexX(4) + 1, row1));
    // The byte under the mouse is not included: from byte 17 to byte 20 selects 17, 18 and 19. The
    // 48 characters taken are the hexadecimal part of the dump line.
    QCOMPARE(edit.selectionToReadableString().mid(5, 48).trimmed(), QStringLiteral("00 00 51")); // byte 19 holds the typed "Q"
    QCOMPARE(edit.cursorPosition(), qlonglong(2 * 20));

    // Outside both columns nothing moves.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, row1));
    QCOMPARE(edit.cursorPosition(), qlonglong(2 * 20));
}

void TestHexEdit::dynamicBytesPerLine()
{
    HexEditFixture fixture(QByteArray(1000, 'd'));
    QHexEdit &edit = fixture.edit;
    edit.resize(1400, 240);
    QTRY_COMPARE(edit.width(), 1400);
    edit.setDynamicBytesPerLine(true);
    // Kept as the reference for the narrower width below, since the exact count depends on the
    // font.
    const int wide = edit.bytesPerLine();
    QVERIFY(wide > 16);
    // Every column fits: nothing to scroll sideways.
    QCOMPARE(edit.horizontalScrollBar()->maximum(), 0);

    edit.resize(400, 240);
    QTRY_VERIFY(edit.bytesPerLine() < wide);
    QCOMPARE(edit.horizontalScrollBar()->maximum(), 0);
}

void TestHexEdit::signalsAndModified()
{
    HexEditFixture fixture;
    QHexEdit &edit = fixture.edit;
    QSignalSpy sizes(&edit, &QHexEdit::currentSizeChanged);
    QSignalSpy changes(&edit, &QHexEdit::dataChanged);
    QSignalSpy modes(&edit, &QHexEdit::overwriteModeChanged);
    QSignalSpy addresses(&edit, &QHexEdit::currentAddressChanged);

    RecordingDevice device(QSize(720, 240));
    Render(edit, device);
    // Painting an editor whose size has not changed must not report one; after the insert, the
    // next painting has to bring the count to exactly one.
    QCOMPARE(sizes.count(), 0);

    edit.insert(0, Hex("010203"));
    QVERIFY(edit.isModified());
    QVERIFY(changes.count() >= 1);
    RecordingDevice again(QSize(720, 240));
    Render(edit, again);
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(sizes.last().at(0).toLongLong(), qlonglong(3));

    PressKeys(&edit, QStringLiteral("Ins"));
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.last().at(0).toBool(), false);

    addresses.clear();
    PressKeys(&edit, QStringLiteral("Right Right"));
    QVERIFY(!addresses.isEmpty());
    // The signal carries a byte address, not a digit position: two steps right lead to digit 2,
    // which is byte 1.
    QCOMPARE(addresses.last().at(0).toLongLong(), qlonglong(1));

    edit.undo();
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.data(), QByteArray());
    edit.redo();
    QVERIFY(edit.isModified());

    // New data starts over: no history, cursor and offset at 0.
    edit.setAddressOffset(0x40);
    edit.setData(Hex("ffee"));
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.cursorPosition(), qlonglong(0));
    QCOMPARE(edit.addressOffset(), qlonglong(0));
    edit.undo();
    QCOMPARE(edit.data(), Hex("ffee"));
}

void TestHexEdit::dataSources()
{
    QTemporaryDir dir;
    HexEditFixture fixture(Hex("0102"));
    QHexEdit &edit = fixture.edit;

    QFile missing(dir.filePath(QStringLiteral("missing.bin")));
    QVERIFY(!edit.setData(missing));
    // A source that cannot be opened still replaces the old content, leaving the editor empty
    // rather than with 0102.
    QCOMPARE(edit.data(), QByteArray());

    QByteArray bytes("buffered data");
    QBuffer buffer(&bytes);
    QVERIFY(edit.setData(buffer));
    edit.replace(0, 1, QByteArray("B"));
    // The length runs past the end and is cut there: of the 13 bytes, only the 5 from position 8
    // on are removed.
    edit.remove(8, 100);
    QCOMPARE(edit.data(), QByteArray("Buffered"));
    QCOMPARE(bytes, QByteArray("buffered data")); // the source is never written
    QCOMPARE(edit.dataAt(2, 3), QByteArray("ffe"));
    // A negative length reads to the end of the data.
    QCOMPARE(edit.dataAt(5, -1), QByteArray("red"));

    QBuffer out;
    QVERIFY(edit.write(out));
    QCOMPARE(out.data(), QByteArray("Buffered"));
    // Writing to the device the editor reads from is refused, and the source must come through
    // unchanged.
    QVERIFY(!edit.write(buffer));
    QCOMPARE(bytes, QByteArray("buffered data"));
}

void TestHexEdit::largeSparseFile_data()
{
    QTest::addColumn<qlonglong>("size");
    QTest::newRow("3 GiB") << 3 * kGiB;
    QTest::newRow("5 GiB") << 5 * kGiB;
}

void TestHexEdit::largeSparseFile()
{
    QFETCH(qlonglong, size);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const qlonglong nearEnd = size - 0x40;
    // Where a position cut to 32 bits would land (negative for 3 GiB, so refused there).
    const qlonglong wrapped = nearEnd & 0x7fffffff;
    const QString path = MakeSparseFile(dir, size, {{nearEnd, QByteArray("ABCDEFGH")}, {wrapped, QByteArray("abcdefgh")}});
    if (path.isEmpty())
        QSKIP("no sparse file here");

    QFile file(path);
    HexEditFixture fixture;
    QHexEdit &edit = fixture.edit;
    QVERIFY(edit.setData(file));
    QCOMPARE(edit.dataAt(nearEnd, 8), QByteArray("ABCDEFGH"));

    // Selecting near the end scrolls there; the painted rows show those addresses.
    edit.JumpSelect(nearEnd + 2, 3);
    const Grid grid(edit);
    RecordingDevice device(QSize(720, 240));
    const QStringList addresses = TextsAt(*Render(edit, device), grid.cw / 2);
    // The cursor stands behind the selection, at nearEnd + 5; clearing the low four bits gives its
    // row's address, which is nearEnd itself: bfffffc0 for 3 GiB.
    const QString cursorRow = QStringLiteral("%1").arg((nearEnd + 5) & ~Q_INT64_C(15), edit.addressWidth(), 16, QLatin1Char('0'));
    QVERIFY2(addresses.contains(cursorRow), qPrintable(addresses.join(QLatin1Char(' '))));

    PressKeys(&edit, QStringLiteral("Del"));
    // The editor is still overwriting, so Delete zeroes C, D and E in place and the bytes behind
    // them keep their addresses.
    QCOMPARE(edit.dataAt(nearEnd, 8), QByteArray("AB\0\0\0FGH", 8));
    PressKeys(&edit, QStringLiteral("C+Z"));
    QCOMPARE(edit.dataAt(nearEnd, 8), QByteArray("ABCDEFGH"));

    edit.JumpSelect(nearEnd + 2, 3);
    // Ins switches to inserting for the rest of this test, so the cut removes the three bytes and
    // moves what follows forward.
    PressKeys(&edit, QStringLiteral("Ins C+X"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("434445"));
    QCOMPARE(edit.dataAt(nearEnd, 5), QByteArray("ABFGH"));
    // Announced before the call that causes it; Qt Test also fails the test if the warning does
    // not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("do not fit into one array")));
    QCOMPARE(edit.data().size(), 0); // too large for one array
    QCOMPARE(edit.cursorPosition(), 2 * (nearEnd + 2));

    edit.JumpSelect(nearEnd, 2);
    PressKeys(&edit, QStringLiteral("7 a"));
    // Typing 7 replaces the selected A and B with a new byte 70, and a completes it to 7a, the
    // letter z.
    QCOMPARE(edit.dataAt(nearEnd, 4), QByteArray("zFGH"));

    QCOMPARE(edit.dataAt(wrapped, 8), QByteArray("abcdefgh"));
    QCOMPARE(edit.dataAt(0, 8), QByteArray(8, char(0)));

    // Typing over the selection was two steps (removal, then the typed byte), the cut one.
    PressKeys(&edit, QStringLiteral("C+Z C+Z C+Z"));
    QCOMPARE(edit.dataAt(nearEnd, 8), QByteArray("ABCDEFGH"));
    QVERIFY(!edit.isModified());

    // One byte per line: more rows than the scroll bar counts, yet the end is reachable.
    edit.setBytesPerLine(1);
    // With one byte per row the cursor's row is its own address, nearEnd + 3.
    edit.JumpSelect(nearEnd + 2, 1);
    const Grid narrow(edit);
    // Formats an address as the editor paints it, padded to the address width at the time of the
    // call.
    const auto addressText = [&edit](qlonglong address) {
        return QStringLiteral("%1").arg(address, edit.addressWidth(), 16, QLatin1Char('0'));
    };
    RecordingDevice nearEndDevice(QSize(720, 240));
    QVERIFY(TextsAt(*Render(edit, nearEndDevice), narrow.cw / 2).contains(addressText(nearEnd + 3)));
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    RecordingDevice endDevice(QSize(720, 240));
    QVERIFY(TextsAt(*Render(edit, endDevice), narrow.cw / 2).contains(addressText(size - 1)));
    edit.verticalScrollBar()->setValue(0);
    RecordingDevice startDevice(QSize(720, 240));
    // The first text at the address column's x is the top row, so this shows that scrolling back
    // really returns to address 0.
    QCOMPARE(TextsAt(*Render(edit, startDevice), narrow.cw / 2).value(0), addressText(0));
}

// Supplies main() with a QApplication, which the widgets need. The moc include below it is
// required because the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestHexEdit)
#include "tst_hexedit.moc"
