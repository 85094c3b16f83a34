/*
 * Shows binary data as addresses, hex digits and characters, and edits it by key or call. Cursor
 * positions count half bytes (byte 5 covers 10 and 11), while the selection bounds and the
 * positions given to the chunks count bytes. Edits go through the undo stack, whose indexChanged
 * signal leads through dataChangedPrivate to adjust; that lays out the columns, limits the scroll
 * row, reads the bytes on screen and places the cursor. Painting draws from these buffers alone,
 * so they must be read again after a change to the data.
 */
#include "qhexedit.h"

#include "chunks.h"
#include "undostack.h"
#include "widgetrylog.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <limits>

namespace {

// Largest selection that goes to the clipboard as text (about twice as many characters),
// and largest selection the key edits replace with zeros.
const qlonglong kMaxClipboardBytes = 256 * 1024 * 1024;
// clearSelectedBytes casts the selection's length to int to build the zeros, so the limit has to
// stay below the largest int.
const qlonglong kMaxKeyEditBytes = std::numeric_limits<int>::max() - 0x1000;
// A dump row turns 16 bytes into 69 characters plus the address digits, so the text has more than
// four times as many characters as the data has bytes.
const qlonglong kMaxReadableBytes = 128 * 1024 * 1024;
const int kReadableBytesPerLine = 16;

bool IsHexDigit(char key)
{
    // Upper-case digits are not matched; typeKey lowers the key before it asks.
    return (key >= '0' && key <= '9') || (key >= 'a' && key <= 'f');
}

// The ASCII column's character for a byte; the dump's differs (see toReadable).
QChar AsciiChar(uchar byte)
{
    // Bytes from 0x7f up appear as their Latin-1 characters here, where the dump prints a dot.
    return QLatin1Char(byte < 0x20 ? '.' : char(byte));
}

} // namespace

// The order matters: the chunks and the undo stack come first because the layout setters ask for
// the data's size, and the font comes before those setters because they divide by the character
// size it yields.
QHexEdit::QHexEdit(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    m_chunks = new Chunks(this);
    m_undoStack = new UndoStack(m_chunks, this);

    // "Courier" alone falls back to a proportional face where no Courier is installed;
    // the hints make the fallback a fixed-pitch one, so the columns line up.
    QFont defaultFont(QStringLiteral("Courier"), 10);
    defaultFont.setStyleHint(QFont::TypeWriter);
    defaultFont.setFixedPitch(true);
    setFont(defaultFont);

    setAddressAreaColor(palette().alternateBase().color());
    setHighlightingColor(QColor(0xff, 0xff, 0x99));
    setSelectionColor(palette().highlight().color());

    connect(&m_cursorTimer, &QTimer::timeout, this, &QHexEdit::updateCursor);
    // One step of the bar stands for m_rowScale rows, which is more than one only when the rows
    // outnumber what an int can count.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_firstRow = qlonglong(value) * m_rowScale;
        adjust();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &QHexEdit::adjust);
    connect(m_undoStack, &QUndoStack::indexChanged, this, &QHexEdit::dataChangedPrivate);

    m_cursorTimer.setInterval(500);
    m_cursorTimer.start();

    setAddressWidth(4);
    setAddressArea(true);
    setAsciiArea(true);
    setOverwriteMode(true);
    setHighlighting(true);
    setReadOnly(false);

    init();
}

QHexEdit::~QHexEdit()
{
    // The stack clears itself when it is deleted with the other children, after this
    // widget's scroll bars are gone.
    disconnect(m_undoStack, nullptr, this, nullptr);
}

// Properties

bool QHexEdit::addressArea() const
{
    return m_addressArea;
}

void QHexEdit::setAddressArea(bool addressArea)
{
    m_addressArea = addressArea;
    relayout();
}

QColor QHexEdit::addressAreaColor() const
{
    return m_addressAreaColor;
}

void QHexEdit::setAddressAreaColor(const QColor &color)
{
    m_addressAreaColor = color;
    viewport()->update();
}

qlonglong QHexEdit::addressOffset() const
{
    return m_addressOffset;
}

void QHexEdit::setAddressOffset(qlonglong addressOffset)
{
    m_addressOffset = addressOffset;
    relayout();
}

// Counts the hex digits by dividing the size down, and never returns less than the width that was
// set. A size of 0x12345 exceeds 0x10000, which adds 4 digits and leaves 1, so the result is 5.
int QHexEdit::addressWidth() const
{
    qlonglong size = m_chunks->size();
    int digits = 1;
    if (size > Q_INT64_C(0x100000000)) {
        digits += 8;
        size /= Q_INT64_C(0x100000000);
    }
    if (size > 0x10000) {
        digits += 4;
        size /= 0x10000;
    }
    if (size > 0x100) {
        digits += 2;
        size /= 0x100;
    }
    if (size > 0x10)
        digits += 1;
    return qMax(digits, m_addressWidth);
}

void QHexEdit::setAddressWidth(int addressWidth)
{
    m_addressWidth = addressWidth;
    relayout();
}

bool QHexEdit::asciiArea() const
{
    return m_asciiArea;
}

void QHexEdit::setAsciiArea(bool asciiArea)
{
    // The cursor must not stay in a column that is about to disappear.
    if (!asciiArea)
        m_editAreaIsAscii = false;
    m_asciiArea = asciiArea;
    relayout();
}

int QHexEdit::bytesPerLine() const
{
    return m_bytesPerLine;
}

void QHexEdit::setBytesPerLine(int count)
{
    // The count is used as a divisor throughout the layout, so it may not drop to zero. A line of
    // 16 bytes takes 47 cells: two digits each and 15 gaps.
    m_bytesPerLine = qMax(1, count);
    m_hexCharsInLine = m_bytesPerLine * 3 - 1;
    relayout();
}

bool QHexEdit::hexCaps() const
{
    return m_hexCaps;
}

// Affects only how the bytes are painted; addresses, clipboard text and dumps stay in lower case.
void QHexEdit::setHexCaps(bool isCaps)
{
    if (m_hexCaps != isCaps) {
        m_hexCaps = isCaps;
        viewport()->update();
    }
}

bool QHexEdit::dynamicBytesPerLine() const
{
    return m_dynamicBytesPerLine;
}

// Sends itself a resize event of unchanged size so that the bytes per line are worked out at once.
// Switching it off keeps the count reached so far.
void QHexEdit::setDynamicBytesPerLine(bool isDynamic)
{
    m_dynamicBytesPerLine = isDynamic;
    QResizeEvent event(size(), size());
    resizeEvent(&event);
}

bool QHexEdit::highlighting() const
{
    return m_highlighting;
}

void QHexEdit::setHighlighting(bool highlighting)
{
    m_highlighting = highlighting;
    viewport()->update();
}

QColor QHexEdit::highlightingColor() const
{
    return m_brushHighlighted.color();
}

void QHexEdit::setHighlightingColor(const QColor &color)
{
    m_brushHighlighted = QBrush(color);
    m_penHighlighted = QPen(viewport()->palette().color(QPalette::WindowText));
    viewport()->update();
}

bool QHexEdit::overwriteMode() const
{
    return m_overwriteMode;
}

// Emits the signal even when the mode stays the same, and leaves the cursor as it is; its shape
// and its limit follow the mode only at the next setCursorPosition.
void QHexEdit::setOverwriteMode(bool overwriteMode)
{
    m_overwriteMode = overwriteMode;
    emit overwriteModeChanged(overwriteMode);
}

QColor QHexEdit::selectionColor() const
{
    return m_brushSelection.color();
}

void QHexEdit::setSelectionColor(const QColor &color)
{
    m_brushSelection = QBrush(color);
    m_penSelection = QPen(Qt::white);
    viewport()->update();
}

bool QHexEdit::isReadOnly() const
{
    return m_readOnly;
}

// Stops the editing keys only. The public edit methods, undo and redo do not look at this flag.
void QHexEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void QHexEdit::setFont(const QFont &font)
{
    QWidget::setFont(font);
    const QFontMetrics metrics(this->font());
    // Both sizes are divisors in the layout and in mouse hit testing, so they are kept at 1 or
    // more.
    m_pxCharWidth = qMax(1, metrics.horizontalAdvance(QLatin1Char('2')));
    m_pxCharHeight = qMax(1, metrics.height());
    m_pxGapAdr = m_pxCharWidth / 2;
    m_pxGapAdrHex = m_pxCharWidth;
    m_pxGapHexAscii = 2 * m_pxCharWidth;
    m_pxCursorWidth = m_pxCharHeight / 7;
    m_pxSelectionSub = m_pxCharHeight / 5;
    viewport()->update();
}

// Data

void QHexEdit::setData(const QByteArray &ba)
{
    // The buffer refers to the array it is given instead of copying it, so the data has to live in
    // a member for as long as it is shown.
    m_data = ba;
    m_bData.setBuffer(&m_data);
    m_chunks->setDevice(m_bData);
    init();
    // Called directly so that dataChanged goes out for new data whatever the undo stack signalled
    // while init cleared it.
    dataChangedPrivate();
}

// The view is reset and dataChanged is emitted even when the device is refused; only the return
// value tells the difference.
bool QHexEdit::setData(QIODevice &ioDevice)
{
    const bool ok = m_chunks->setDevice(ioDevice);
    init();
    dataChangedPrivate();
    return ok;
}

QByteArray QHexEdit::data()
{
    return m_chunks->readRange(0, -1);
}

QByteArray QHexEdit::dataAt(qlonglong pos, qlonglong count)
{
    return m_chunks->readRange(pos, count);
}

bool QHexEdit::write(QIODevice &ioDevice, qlonglong pos, qlonglong count)
{
    return m_chunks->writeTo(ioDevice, pos, count);
}

bool QHexEdit::isModified() const
{
    return m_modified;
}

// Edits

void QHexEdit::insert(qlonglong pos, char ch)
{
    m_undoStack->insertByte(pos, ch);
    refresh();
}

void QHexEdit::insert(qlonglong pos, const QByteArray &ba)
{
    m_undoStack->insertBytes(pos, ba);
    refresh();
}

void QHexEdit::remove(qlonglong pos, qlonglong len)
{
    m_undoStack->removeBytes(pos, len);
    refresh();
}

void QHexEdit::replace(qlonglong pos, char ch)
{
    m_undoStack->overwriteByte(pos, ch);
    refresh();
}

void QHexEdit::replace(qlonglong pos, qlonglong len, const QByteArray &ba)
{
    m_undoStack->overwriteBytes(pos, len, ba);
    refresh();
}

void QHexEdit::undo()
{
    m_undoStack->undo();
    // The chunks report a byte, which is doubled because the cursor counts half bytes.
    setCursorPosition(m_chunks->lastPos() * 2);
    refresh();
}

void QHexEdit::redo()
{
    m_undoStack->redo();
    setCursorPosition(m_chunks->lastPos() * 2);
    refresh();
}

// Search and selection

qlonglong QHexEdit::indexOf(const QByteArray &ba, qlonglong from)
{
    const qlonglong pos = m_chunks->findForward(ba, from);
    if (pos >= 0) {
        const qlonglong curPos = pos * 2;
        // The cursor goes behind the match, and the selection is anchored at its start. Three
        // bytes found at 5 put the cursor at 16 and select bytes 5 to 7, with the end bound at 8.
        setCursorPosition(curPos + ba.size() * 2);
        resetSelection(curPos);
        setSelection(curPos + ba.size() * 2);
        ensureVisible();
    }
    return pos;
}

qlonglong QHexEdit::lastIndexOf(const QByteArray &ba, qlonglong from)
{
    const qlonglong pos = m_chunks->findBackward(ba, from);
    if (pos >= 0) {
        const qlonglong curPos = pos * 2;
        // Unlike indexOf this leaves the cursor just before the match. For a match at the very
        // start the position is -1, which setCursorPosition raises to 0.
        setCursorPosition(curPos - 1);
        resetSelection(curPos);
        setSelection(curPos + ba.size() * 2);
        ensureVisible();
    }
    return pos;
}

// Takes bytes, not half bytes. A length that runs past the end is cut by the calls below.
void QHexEdit::JumpSelect(qlonglong pos, qlonglong len)
{
    if (pos < 0)
        return;
    setCursorPosition(2 * (pos + len));
    resetSelection(2 * pos);
    setSelection(2 * (pos + len));
    ensureVisible();
}

void QHexEdit::resetSelection()
{
    m_bSelectionBegin = m_bSelectionInit;
    m_bSelectionEnd = m_bSelectionInit;
}

// Takes a half-byte position and makes its byte the anchor from which setSelection extends. The
// anchor may equal the size, just behind the last byte.
void QHexEdit::resetSelection(qlonglong pos)
{
    pos = qBound<qlonglong>(0, pos / 2, m_chunks->size());
    m_bSelectionInit = pos;
    m_bSelectionBegin = pos;
    m_bSelectionEnd = pos;
}

// Moves the free end of the selection while the anchor stays, keeping begin <= end with the end
// exclusive. With the anchor at byte 8, position 6 means byte 3 and selects bytes 3 to 7.
void QHexEdit::setSelection(qlonglong pos)
{
    pos = qBound<qlonglong>(0, pos / 2, m_chunks->size());
    if (pos >= m_bSelectionInit) {
        m_bSelectionBegin = m_bSelectionInit;
        m_bSelectionEnd = pos;
    } else {
        m_bSelectionBegin = pos;
        m_bSelectionEnd = m_bSelectionInit;
    }
}

qlonglong QHexEdit::getSelectionBegin() const
{
    return m_bSelectionBegin;
}

qlonglong QHexEdit::getSelectionEnd() const
{
    return m_bSelectionEnd;
}

// Readable dump

QString QHexEdit::toReadableString()
{
    if (m_chunks->size() > kMaxReadableBytes) {
        qCWarning(lcWidgetry) << "QHexEdit: data too large for a readable dump";
        return QString();
    }
    return toReadable(m_chunks->readRange(0, -1));
}

QString QHexEdit::selectionToReadableString()
{
    const qlonglong len = getSelectionEnd() - getSelectionBegin();
    if (len > kMaxReadableBytes) {
        qCWarning(lcWidgetry) << "QHexEdit: selection too large for a readable dump";
        return QString();
    }
    return toReadable(m_chunks->readRange(getSelectionBegin(), len));
}

QString QHexEdit::toReadable(const QByteArray &ba)
{
    const int digits = addressWidth();
    QString result;
    for (int i = 0; i < ba.size(); i += kReadableBytesPerLine) {
        QString hexStr;
        QString ascStr;
        for (int j = i; j < ba.size() && j < i + kReadableBytesPerLine; ++j) {
            const uchar byte = uchar(ba.at(j));
            hexStr += QLatin1Char(' ') + QString::fromLatin1(ba.mid(j, 1).toHex());
            ascStr += QLatin1Char(byte >= 0x20 && byte <= 0x7e ? char(byte) : '.');
        }
        // The hex text is padded to 48 characters, 3 for each of 16 bytes, so a short last row
        // keeps its characters in line. Each part is formatted on its own: in a chained call a
        // "%1" among the dumped characters would be taken for a placeholder.
        result += QStringLiteral("%1").arg(m_addressOffset + i, digits, 16, QLatin1Char('0'))
            + QLatin1Char(' ') + QStringLiteral("%1").arg(hexStr, -48) + QLatin1String("  ")
            + QStringLiteral("%1").arg(ascStr, -17) + QLatin1Char('\n');
    }
    return result;
}

// Cursor and layout

qlonglong QHexEdit::cursorPosition() const
{
    return m_cursorPosition;
}

// Translates a viewport point into a half-byte position, or -1 outside both columns. As a side
// effect the column that was hit becomes the one being edited.
qlonglong QHexEdit::cursorPosition(QPoint point)
{
    const int posX = point.x() + horizontalScrollBar()->value();
    const int posY = point.y() - 3;
    const qlonglong rowStart = qlonglong(posY / m_pxCharHeight) * 2 * m_bytesPerLine;
    if (posX >= m_pxPosHexX && posX < m_pxPosHexX + (1 + m_hexCharsInLine) * m_pxCharWidth) {
        m_editAreaIsAscii = false;
        // Each byte takes three cells, two digits and a gap. Cells 0 and 1 give the digits of the
        // first byte; cell 2, the gap, gives 2, just like cell 3, the first digit of the next
        // byte.
        const int cell = (posX - m_pxPosHexX) / m_pxCharWidth;
        return 2 * m_bPosFirst + (cell - cell / 3) + rowStart;
    }
    if (m_asciiArea && posX >= m_pxPosAsciiX
        && posX < m_pxPosAsciiX + (1 + m_bytesPerLine) * m_pxCharWidth) {
        m_editAreaIsAscii = true;
        return 2 * m_bPosFirst + 2 * ((posX - m_pxPosAsciiX) / m_pxCharWidth) + rowStart;
    }
    return -1;
}

void QHexEdit::setCursorPosition(qlonglong position)
{
    m_blink = false;
    // Repaints the old place of the cursor; the new one is repainted at the end, once m_cursorRect
    // has moved.
    viewport()->update(m_cursorRect);

    const qlonglong size = m_chunks->size();
    // Overwriting needs an existing byte, so the cursor stops at the last half byte; inserting may
    // also happen right behind it. The check for negative values comes last because empty data
    // gives -1 here.
    if (m_overwriteMode && position > 2 * size - 1)
        position = 2 * size - 1;
    if (!m_overwriteMode && position > 2 * size)
        position = 2 * size;
    if (position < 0)
        position = 0;

    m_bPosCurrent = position / 2;
    // Far away from the rows on screen the pixel place only has to stay off screen.
    const qlonglong row = qBound<qlonglong>(-0x10000, (m_bPosCurrent - m_bPosFirst) / m_bytesPerLine, 0x10000);
    m_pxCursorY = int((row + 1) * m_pxCharHeight);
    const int x = int(position % (2 * m_bytesPerLine));
    if (m_editAreaIsAscii) {
        m_pxCursorX = x / 2 * m_pxCharWidth + m_pxPosAsciiX;
        // A character is edited as a whole, so in that column the cursor stands on the first half
        // of its byte.
        position &= ~Q_INT64_C(1);
    } else {
        m_pxCursorX = ((x / 2) * 3 + x % 2) * m_pxCharWidth + m_pxPosHexX;
    }
    m_cursorPosition = position;

    const int pxOfsX = horizontalScrollBar()->value();
    if (m_overwriteMode)
        m_cursorRect = QRect(m_pxCursorX - pxOfsX, m_pxCursorY + m_pxCursorWidth, m_pxCharWidth, m_pxCursorWidth);
    else
        m_cursorRect = QRect(m_pxCursorX - pxOfsX, m_pxCursorY - m_pxCharHeight + 4, m_pxCursorWidth, m_pxCharHeight);

    m_blink = true;
    viewport()->update(m_cursorRect);
    emit currentAddressChanged(m_bPosCurrent);
}

// Scrolls by the least number of rows that brings the cursor into view, then does the same
// sideways. Each change of row passes through adjust, which limits it to the data and works out
// the cursor's pixel place anew.
void QHexEdit::ensureVisible()
{
    if (m_cursorPosition < 2 * m_bPosFirst)
        setFirstRow(m_cursorPosition / 2 / m_bytesPerLine);
    if (m_cursorPosition > 2 * (m_bPosFirst + qlonglong(m_rowsShown - 1) * m_bytesPerLine))
        setFirstRow(m_cursorPosition / 2 / m_bytesPerLine - m_rowsShown + 1);
    QScrollBar *hbar = horizontalScrollBar();
    if (m_pxCursorX < hbar->value())
        hbar->setValue(m_pxCursorX);
    if (m_pxCursorX + m_pxCharWidth > hbar->value() + viewport()->width())
        hbar->setValue(m_pxCursorX + m_pxCharWidth - viewport()->width());
    viewport()->update();
}

void QHexEdit::relayout()
{
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

void QHexEdit::setFirstRow(qlonglong row)
{
    m_firstRow = row;
    adjust();
}

// Brings the view back to the start for new data. The undo history goes because it describes the
// previous data, and the address offset returns to 0, so a caller has to set an offset after
// setData, not before.
void QHexEdit::init()
{
    m_undoStack->clear();
    setAddressOffset(0);
    resetSelection(0);
    setCursorPosition(0);
    setFirstRow(0);
    m_modified = false;
}

// Recomputes everything that depends on size, font, columns or scrolling, each step using the one
// before: column places, scroll ranges, first and last byte shown, buffers, cursor. Call it after
// changing any of these inputs.
void QHexEdit::adjust()
{
    if (m_addressArea) {
        m_addrDigits = addressWidth();
        m_pxPosHexX = m_pxGapAdr + m_addrDigits * m_pxCharWidth + m_pxGapAdrHex;
    } else {
        m_pxPosHexX = m_pxGapAdrHex;
    }
    m_pxPosAdrX = m_pxGapAdr;
    m_pxPosAsciiX = m_pxPosHexX + m_hexCharsInLine * m_pxCharWidth + m_pxGapHexAscii;

    int pxWidth = m_pxPosAsciiX;
    if (m_asciiArea)
        pxWidth += m_bytesPerLine * m_pxCharWidth;
    {
        // This slot follows both bars; it already works with the values set here.
        const QSignalBlocker blocker(horizontalScrollBar());
        horizontalScrollBar()->setRange(0, pxWidth - viewport()->width());
        horizontalScrollBar()->setPageStep(viewport()->width());
    }

    const qlonglong size = m_chunks->size();
    m_rowsShown = (viewport()->height() - 4) / m_pxCharHeight;
    // The added row holds the rest of the data, or stays empty for a cursor behind a full last
    // line. With 100 bytes, 16 per line and 4 rows shown, 6 + 1 - 4 makes 3 the last possible
    // first row.
    const qlonglong maxRow = qMax<qlonglong>(0, size / m_bytesPerLine + 1 - m_rowsShown);
    // Keeps the bar's range within an int: 3,000,000,000 rows give a scale of 2 and a range of
    // 1,500,000,000.
    m_rowScale = maxRow / std::numeric_limits<int>::max() + 1;
    m_firstRow = qBound<qlonglong>(0, m_firstRow, maxRow);
    {
        // Without the blocker the bar's slot would write its rounded value back to m_firstRow. At
        // a scale of 2, row 5 sets the bar to 2, which would come back as row 4.
        const QSignalBlocker blocker(verticalScrollBar());
        verticalScrollBar()->setRange(0, int(maxRow / m_rowScale));
        // The page step is in bar units, so on a scaled bar a step of m_rowsShown would jump over
        // m_rowScale screens at once.
        verticalScrollBar()->setPageStep(m_rowScale == 1 ? m_rowsShown : 1);
        verticalScrollBar()->setValue(int(m_firstRow / m_rowScale));
    }

    m_bPosFirst = m_firstRow * m_bytesPerLine;
    // Inclusive, and therefore -1 while there is no data.
    m_bPosLast = qMin(m_bPosFirst + qlonglong(m_rowsShown) * m_bytesPerLine - 1, size - 1);
    readBuffers();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

void QHexEdit::readBuffers()
{
    // Reads one row more than fits completely, for the row cut off at the bottom edge: 20 rows of
    // 16 bytes ask for 319 + 17 = 336 bytes, which is 21 rows.
    m_dataShown = m_chunks->readRange(m_bPosFirst, m_bPosLast - m_bPosFirst + m_bytesPerLine + 1, &m_markedShown);
    m_hexDataShown = m_dataShown.toHex();
}

// The data counts as modified while the undo stack is away from its start, so undoing every edit
// makes it unmodified again.
void QHexEdit::dataChangedPrivate(int)
{
    m_modified = m_undoStack->index() != 0;
    adjust();
    emit dataChanged();
}

void QHexEdit::refresh()
{
    ensureVisible();
    readBuffers();
}

void QHexEdit::updateCursor()
{
    m_blink = !m_blink;
    viewport()->update(m_cursorRect);
}

// Events

void QHexEdit::mousePressEvent(QMouseEvent *event)
{
    m_blink = false;
    viewport()->update();
    const qlonglong cPos = cursorPosition(event->pos());
    if (cPos >= 0) {
        // A right click moves the cursor but leaves the selection as it is.
        if (event->button() != Qt::RightButton)
            resetSelection(cPos);
        setCursorPosition(cPos);
    }
}

// Extends the selection from the anchor that the press has set; points outside both columns change
// nothing.
void QHexEdit::mouseMoveEvent(QMouseEvent *event)
{
    m_blink = false;
    viewport()->update();
    const qlonglong actPos = cursorPosition(event->pos());
    if (actPos >= 0) {
        setCursorPosition(actPos);
        setSelection(actPos);
    }
}

void QHexEdit::resizeEvent(QResizeEvent *)
{
    if (m_dynamicBytesPerLine) {
        int pxFixGaps = 0;
        if (m_addressArea)
            pxFixGaps = addressWidth() * m_pxCharWidth + m_pxGapAdr;
        pxFixGaps += m_pxGapAdrHex;
        if (m_asciiArea)
            pxFixGaps += m_pxGapHexAscii;
        // A byte needs four cells with the character column and three without. The extra 1 stands
        // for the gap that the last byte of a line lacks: 63 free cells count as 64 and hold 16
        // bytes, which take 47 + 16 cells.
        const int charCount = (viewport()->width() - pxFixGaps) / m_pxCharWidth + 1;
        setBytesPerLine(qMax(charCount / (m_asciiArea ? 4 : 3), 1));
    }
    adjust();
}

// Returning false makes Qt deliver the Tab key to keyPressEvent, which does the actual switching;
// otherwise the focus moves on to another widget.
bool QHexEdit::focusNextPrevChild(bool next)
{
    // Tab switches between the two columns only while both are there to switch between.
    if (m_addressArea && m_asciiArea && ((next && !m_editAreaIsAscii) || (!next && m_editAreaIsAscii)))
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Movement and selection are handled first, then editing unless read-only, then what is allowed in
// either case: copying, the mode switch and the change of column.
void QHexEdit::keyPressEvent(QKeyEvent *event)
{
    moveOrSelect(event);

    if (!m_readOnly)
        editKey(event);

    if (event->matches(QKeySequence::Copy))
        selectionToClipboard();

    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        // Places the cursor again because its shape and its limit depend on the mode: leaving
        // insert mode behind the last byte moves it back onto that byte.
        setCursorPosition(m_cursorPosition);
    }

    if (event->key() == Qt::Key_Tab && !m_editAreaIsAscii && m_asciiArea) {
        m_editAreaIsAscii = true;
        setCursorPosition(m_cursorPosition);
    } else if (event->key() == Qt::Key_Backtab && m_editAreaIsAscii) {
        m_editAreaIsAscii = false;
        setCursorPosition(m_cursorPosition);
    }

    refresh();
}

void QHexEdit::moveOrSelect(QKeyEvent *event)
{
    const qlonglong p = m_cursorPosition;
    const qlonglong line = 2 * qlonglong(m_bytesPerLine);
    // One step is a whole byte among the characters and a single digit in the hex column.
    const qlonglong charStep = m_editAreaIsAscii ? 2 : 1;
    const qlonglong page = qlonglong(m_rowsShown - 1) * line;
    const qlonglong viewPage = qlonglong(viewport()->height() / m_pxCharHeight - 1) * line;

    struct Motion
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        qlonglong target;
        bool resetAtTarget; // the selection restarts at the target, not at the clamped cursor
    };
    // Targets are half-byte positions and may lie outside the data, since the setters limit them.
    // With 16 bytes per line, 37 has its line start at 32 and its line end at 63. UnknownKey fills
    // the place where a motion lacks one of the two forms, as no key matches it.
    const Motion motions[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, p + charStep, true},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, p - charStep, true},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, p - p % line + line - 1, false},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, p - p % line, false},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, p - line, false},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, p + line, false},
        {QKeySequence::MoveToNextPage, QKeySequence::UnknownKey, p + page, false},
        {QKeySequence::MoveToPreviousPage, QKeySequence::UnknownKey, p - page, false},
        {QKeySequence::UnknownKey, QKeySequence::SelectNextPage, p + viewPage, false},
        {QKeySequence::UnknownKey, QKeySequence::SelectPreviousPage, p - viewPage, false},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, 2 * m_chunks->size(), false},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, 0, false},
    };
    for (const Motion &motion : motions) {
        if (event->matches(motion.move)) {
            setCursorPosition(motion.target);
            resetSelection(motion.resetAtTarget ? motion.target : m_cursorPosition);
            return;
        }
        if (event->matches(motion.select)) {
            // The selection gets the raw target, not the limited cursor. With 10 bytes in
            // overwrite mode the end of the document is 20: the cursor stops at 19, yet the
            // selection includes the last byte.
            setCursorPosition(motion.target);
            setSelection(motion.target);
            return;
        }
    }
    if (event->matches(QKeySequence::SelectAll)) {
        resetSelection(0);
        setSelection(2 * m_chunks->size() + 1);
    }
}

// Handles at most one command per key and returns; only a key that matches none of them can reach
// typeKey as text.
void QHexEdit::editKey(QKeyEvent *event)
{
    const bool hasSelection = getSelectionBegin() != getSelectionEnd();

    if (event->matches(QKeySequence::Cut)) {
        // Nothing is removed unless its text reached the clipboard.
        if (selectionToClipboard()) {
            const qlonglong begin = clearSelectedBytes();
            setCursorPosition(2 * begin);
            resetSelection(2 * begin);
        }
        return;
    }

    if (event->matches(QKeySequence::Paste)) {
        // fromHex skips characters that are not hex digits, so the line breaks written by
        // selectionToClipboard do no harm.
        QByteArray ba = QByteArray::fromHex(QGuiApplication::clipboard()->text().toLatin1());
        if (m_overwriteMode) {
            // Overwriting must not make the data longer: 5 bytes pasted at byte 8 of 10 are cut to
            // 2.
            ba = ba.left(int(qMin<qlonglong>(ba.size(), m_chunks->size() - m_bPosCurrent)));
            replace(m_bPosCurrent, ba.size(), ba);
        } else {
            insert(m_bPosCurrent, ba);
        }
        setCursorPosition(m_cursorPosition + 2 * qlonglong(ba.size()));
        resetSelection(m_cursorPosition);
        return;
    }

    const bool backspace = event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier;
    // With a selection, Backspace and Delete do the same. Overwrite mode turns the bytes into
    // zeros, so the size and all later addresses stay; insert mode takes them out.
    if (event->matches(QKeySequence::Delete) || (backspace && hasSelection)) {
        qlonglong current = m_bPosCurrent;
        if (hasSelection) {
            current = clearSelectedBytes();
        } else if (m_overwriteMode) {
            replace(current, char(0));
        } else {
            remove(current, 1);
        }
        setCursorPosition(2 * current);
        resetSelection(2 * current);
        return;
    }

    if (backspace) {
        const qlonglong current = m_bPosCurrent;
        // Has to be determined before the edit, because removing a byte changes the size.
        const bool behindLast = current >= m_chunks->size();
        if (m_overwriteMode)
            replace(current - 1, char(0));
        else
            remove(current - 1, 1);
        setCursorPosition(behindLast ? 2 * m_chunks->size() : 2 * (current - 1));
        resetSelection(m_cursorPosition);
        return;
    }

    if (event->matches(QKeySequence::Undo)) {
        undo();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        redo();
        return;
    }

    // AltGr arrives as Alt with Control or as a group switch, depending on the platform, and is
    // needed to type some characters. Control or Alt alone never types.
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods == Qt::NoModifier || mods == Qt::KeypadModifier || mods == Qt::ShiftModifier
        || mods == (Qt::AltModifier | Qt::ControlModifier) || mods == Qt::GroupSwitchModifier)
        typeKey(event);
}

void QHexEdit::typeKey(QKeyEvent *event)
{
    if (event->text().isEmpty())
        return;
    QChar keyChar = event->text().at(0);
    if (!m_editAreaIsAscii)
        keyChar = keyChar.toLower();
    // A character outside Latin-1 becomes 0 here, which both checks below reject.
    const char key = keyChar.toLatin1();
    const bool accepted = m_editAreaIsAscii ? uchar(key) >= 0x20 : IsHexDigit(key);
    if (!accepted)
        return;

    if (getSelectionBegin() != getSelectionEnd()) {
        // Overwriting leaves the size alone, so the cursor can keep its byte; in insert mode the
        // selected bytes vanish and typing goes on where they began.
        const qlonglong current = m_overwriteMode ? m_bPosCurrent : getSelectionBegin();
        clearSelectedBytes();
        setCursorPosition(2 * current);
        resetSelection(2 * current);
    }

    // The first digit of a new byte makes room with a zero byte, and the second fills it in:
    // typing "a" then "b" gives 00, a0, ab. In the character column the position is even, so each
    // key inserts.
    if (!m_overwriteMode && m_cursorPosition % 2 == 0)
        insert(m_bPosCurrent, char(0));

    if (m_chunks->size() > 0) {
        char byte = key;
        if (!m_editAreaIsAscii) {
            // Only the digit under the cursor is exchanged: "f" on the second digit of 0x41 turns
            // "41" into "4f". If the byte cannot be read there are not two digits, and nothing is
            // replaced.
            QByteArray hexValue = m_chunks->readRange(m_bPosCurrent, 1).toHex();
            if (hexValue.size() != 2)
                return;
            hexValue[int(m_cursorPosition % 2)] = key;
            byte = QByteArray::fromHex(hexValue).at(0);
        }
        replace(m_bPosCurrent, byte);
        setCursorPosition(m_cursorPosition + (m_editAreaIsAscii ? 2 : 1));
        resetSelection(m_cursorPosition);
    }
}

// Zeroes the selection in overwrite mode and removes it in insert mode. The start is returned even
// when the selection was too large and nothing changed.
qlonglong QHexEdit::clearSelectedBytes()
{
    const qlonglong begin = getSelectionBegin();
    const qlonglong len = getSelectionEnd() - begin;
    if (len > kMaxKeyEditBytes) {
        qCWarning(lcWidgetry) << "QHexEdit: selection too large to edit by key";
        return begin;
    }
    if (m_overwriteMode)
        replace(begin, len, QByteArray(int(len), char(0)));
    else
        remove(begin, len);
    return begin;
}

bool QHexEdit::selectionToClipboard()
{
    const qlonglong len = getSelectionEnd() - getSelectionBegin();
    if (len > kMaxClipboardBytes) {
        qCWarning(lcWidgetry) << "QHexEdit: selection too large for the clipboard";
        return false;
    }
    QByteArray ba = m_chunks->readRange(getSelectionBegin(), len).toHex();
    // Breaks the text after every 32 digits, or 16 bytes. The step is 33 because each inserted
    // line break shifts the rest by one.
    for (int idx = 32; idx < ba.size(); idx += 33)
        ba.insert(idx, '\n');
    QGuiApplication::clipboard()->setText(QString::fromLatin1(ba));
    return true;
}

// Painting

void QHexEdit::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const int pxOfsX = horizontalScrollBar()->value();

    // A blink repaints exactly the cursor's rectangle; then drawing the cursor and its character
    // is enough.
    if (event->rect() != m_cursorRect) {
        const QPalette pal = viewport()->palette();
        painter.fillRect(event->rect(), pal.color(QPalette::Base));
        if (m_addressArea)
            painter.fillRect(QRect(-pxOfsX, event->rect().top(), m_pxPosHexX - m_pxGapAdrHex / 2, height()),
                             m_addressAreaColor);
        if (m_asciiArea) {
            const int linePos = m_pxPosAsciiX - m_pxGapHexAscii / 2 - pxOfsX;
            painter.setPen(Qt::gray);
            painter.drawLine(linePos, event->rect().top(), linePos, height());
        }

        painter.setPen(pal.color(QPalette::WindowText));
        if (m_addressArea) {
            int pxPosY = m_pxCharHeight;
            // Runs one row past the full lines, so empty data still shows an address, and so does
            // the empty row after a full last line.
            for (int row = 0; row <= m_dataShown.size() / m_bytesPerLine; ++row, pxPosY += m_pxCharHeight) {
                const qlonglong address = m_bPosFirst + qlonglong(row) * m_bytesPerLine + m_addressOffset;
                painter.drawText(m_pxPosAdrX - pxOfsX, pxPosY,
                                 QStringLiteral("%1").arg(address, m_addrDigits, 16, QLatin1Char('0')));
            }
        }
        paintBytes(painter, pxOfsX);
    }

    paintCursor(painter, pxOfsX);

    // Reported while painting, so several edits between two paints give one signal, and none comes
    // while the widget is not painted.
    if (m_lastEventSize != m_chunks->size()) {
        m_lastEventSize = m_chunks->size();
        emit currentSizeChanged(m_lastEventSize);
    }
}

void QHexEdit::paintBytes(QPainter &painter, int pxOfsX)
{
    const QPalette pal = viewport()->palette();
    int pxPosY = m_pxCharHeight;
    for (int row = 0; row <= m_rowsShown; ++row, pxPosY += m_pxCharHeight) {
        int pxPosX = m_pxPosHexX - pxOfsX;
        int pxPosAsciiX = m_pxPosAsciiX - pxOfsX;
        const int lineStart = row * m_bytesPerLine;
        for (int col = 0; col < m_bytesPerLine && lineStart + col < m_dataShown.size(); ++col) {
            const int idx = lineStart + col;
            const qlonglong posBa = m_bPosFirst + idx;
            QColor background = pal.color(QPalette::Base);
            painter.setPen(pal.color(QPalette::WindowText));
            // The selection takes precedence over the highlighting of changed bytes.
            if (getSelectionBegin() <= posBa && getSelectionEnd() > posBa) {
                background = m_brushSelection.color();
                painter.setPen(m_penSelection);
            } else if (m_highlighting && idx < m_markedShown.size() && m_markedShown.at(idx)) {
                background = m_brushHighlighted.color();
                painter.setPen(m_penHighlighted);
            }

            const int top = pxPosY - m_pxCharHeight + m_pxSelectionSub;
            // From the second byte on, the background also covers the gap to the left, which joins
            // neighbouring marked bytes into one band.
            if (col == 0)
                painter.fillRect(QRect(pxPosX, top, 2 * m_pxCharWidth, m_pxCharHeight), background);
            else
                painter.fillRect(QRect(pxPosX - m_pxCharWidth, top, 3 * m_pxCharWidth, m_pxCharHeight), background);
            const QString hex = QString::fromLatin1(m_hexDataShown.mid(idx * 2, 2));
            painter.drawText(pxPosX, pxPosY, m_hexCaps ? hex.toUpper() : hex);
            pxPosX += 3 * m_pxCharWidth;

            if (m_asciiArea) {
                painter.fillRect(QRect(pxPosAsciiX, top, m_pxCharWidth, m_pxCharHeight), background);
                painter.drawText(pxPosAsciiX, pxPosY, QString(AsciiChar(uchar(m_dataShown.at(idx)))));
                pxPosAsciiX += m_pxCharWidth;
            }
        }
    }
}

void QHexEdit::paintCursor(QPainter &painter, int pxOfsX)
{
    const qlonglong hexPosInShown = m_cursorPosition - 2 * m_bPosFirst;
    // Besides skipping a cursor that is off screen, this keeps the buffer accesses below within
    // range.
    if (hexPosInShown < 0 || hexPosInShown >= m_hexDataShown.size())
        return;

    const QPalette pal = viewport()->palette();
    // A read-only view shows a steady block instead of the blinking cursor. Either fill covers the
    // character, so it is drawn again on top.
    if (m_readOnly) {
        painter.fillRect(QRect(m_pxCursorX - pxOfsX, m_pxCursorY - m_pxCharHeight + m_pxSelectionSub,
                               m_pxCharWidth, m_pxCharHeight),
                         pal.color(QPalette::Dark));
        painter.setPen(pal.color(QPalette::Base));
    } else {
        if (m_blink && hasFocus())
            painter.fillRect(m_cursorRect, pal.color(QPalette::WindowText));
        painter.setPen(pal.color(QPalette::WindowText));
    }

    if (m_editAreaIsAscii) {
        const uchar byte = uchar(m_dataShown.at(int(m_cursorPosition / 2 - m_bPosFirst)));
        painter.drawText(m_pxCursorX - pxOfsX, m_pxCursorY, QString(AsciiChar(byte)));
    } else {
        const QString digit = QString::fromLatin1(m_hexDataShown.mid(int(hexPosInShown), 1));
        painter.drawText(m_pxCursorX - pxOfsX, m_pxCursorY, m_hexCaps ? digit.toUpper() : digit);
    }
}
