#pragma once

#include "widgetry_global.h"

#include <QAbstractScrollArea>
#include <QBrush>
#include <QBuffer>
#include <QPen>
#include <QTimer>

class Chunks;
class UndoStack;

// A hex editor over a byte array or any readable device: address, hexadecimal and ASCII
// columns, insert and overwrite modes, byte-exact undo, search, and hexadecimal copy and
// paste. Only the bytes on screen are read, so devices of any size open at once.
//
// The cursor position counts nibbles (two per byte); every other position counts bytes.
class WIDGETRY_EXPORT QHexEdit : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(bool addressArea READ addressArea WRITE setAddressArea)
    Q_PROPERTY(QColor addressAreaColor READ addressAreaColor WRITE setAddressAreaColor)
    Q_PROPERTY(qlonglong addressOffset READ addressOffset WRITE setAddressOffset)
    Q_PROPERTY(int addressWidth READ addressWidth WRITE setAddressWidth)
    Q_PROPERTY(bool asciiArea READ asciiArea WRITE setAsciiArea)
    Q_PROPERTY(int bytesPerLine READ bytesPerLine WRITE setBytesPerLine)
    Q_PROPERTY(qlonglong cursorPosition READ cursorPosition WRITE setCursorPosition)
    Q_PROPERTY(QByteArray data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(bool hexCaps READ hexCaps WRITE setHexCaps)
    Q_PROPERTY(bool dynamicBytesPerLine READ dynamicBytesPerLine WRITE setDynamicBytesPerLine)
    Q_PROPERTY(bool highlighting READ highlighting WRITE setHighlighting)
    Q_PROPERTY(QColor highlightingColor READ highlightingColor WRITE setHighlightingColor)
    Q_PROPERTY(bool overwriteMode READ overwriteMode WRITE setOverwriteMode)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(QFont font READ font WRITE setFont)

public:
    explicit QHexEdit(QWidget *parent = nullptr);
    ~QHexEdit() override;

    // The data is copied; the editor starts over (no undo history, cursor at 0).
    void setData(const QByteArray &ba);
    // The device must outlive its use by the editor, which neither owns nor writes it.
    // False (and empty data) when it cannot be opened for reading.
    bool setData(QIODevice &ioDevice);
    QByteArray data();
    QByteArray dataAt(qlonglong pos, qlonglong count = -1);
    // Writes count bytes from pos (-1: up to the end). The source device, or the file it
    // reads from, is refused: write elsewhere and replace the file afterwards.
    bool write(QIODevice &ioDevice, qlonglong pos = 0, qlonglong count = -1);

    // Edits go through the undo stack, whatever the read-only setting.
    void insert(qlonglong pos, char ch);
    void insert(qlonglong pos, const QByteArray &ba);
    void remove(qlonglong pos, qlonglong len);
    void replace(qlonglong pos, char ch);
    void replace(qlonglong pos, qlonglong len, const QByteArray &ba);

    qlonglong indexOf(const QByteArray &ba, qlonglong from);
    qlonglong lastIndexOf(const QByteArray &ba, qlonglong from);

    // Selects bytes pos up to pos + len (exclusive), puts the cursor behind them and
    // scrolls them into view.
    void JumpSelect(qlonglong pos, qlonglong len);

    QString toReadableString();
    QString selectionToReadableString();

    qlonglong cursorPosition() const;
    // The nibble position under a viewport point, or -1.
    qlonglong cursorPosition(QPoint point);
    void setCursorPosition(qlonglong position);
    void ensureVisible();

    bool isModified() const;

    bool addressArea() const;
    void setAddressArea(bool addressArea);
    QColor addressAreaColor() const;
    void setAddressAreaColor(const QColor &color);
    qlonglong addressOffset() const;
    void setAddressOffset(qlonglong addressOffset);
    // The digits the addresses take: at least the width set, more when the data needs it.
    int addressWidth() const;
    void setAddressWidth(int addressWidth);
    bool asciiArea() const;
    void setAsciiArea(bool asciiArea);
    int bytesPerLine() const;
    void setBytesPerLine(int count);
    bool hexCaps() const;
    void setHexCaps(bool isCaps);
    bool dynamicBytesPerLine() const;
    void setDynamicBytesPerLine(bool isDynamic);
    bool highlighting() const;
    void setHighlighting(bool highlighting);
    QColor highlightingColor() const;
    void setHighlightingColor(const QColor &color);
    bool overwriteMode() const;
    void setOverwriteMode(bool overwriteMode);
    QColor selectionColor() const;
    void setSelectionColor(const QColor &color);
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);
    void setFont(const QFont &font);

signals:
    void currentAddressChanged(qlonglong address);
    void currentSizeChanged(qlonglong size);
    void dataChanged();
    void overwriteModeChanged(bool state);

public slots:
    void undo();
    void redo();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private slots:
    void adjust();
    void dataChangedPrivate(int index = 0);
    void refresh();
    void updateCursor();

private:
    void init();
    void readBuffers();
    void resetSelection();
    void resetSelection(qlonglong pos);
    void setSelection(qlonglong pos);
    qlonglong getSelectionBegin() const;
    qlonglong getSelectionEnd() const;
    QString toReadable(const QByteArray &ba);

    void moveOrSelect(QKeyEvent *event);
    void editKey(QKeyEvent *event);
    void typeKey(QKeyEvent *event);
    qlonglong clearSelectedBytes();
    bool selectionToClipboard();
    void relayout();
    void setFirstRow(qlonglong row);
    void paintBytes(QPainter &painter, int pxOfsX);
    void paintCursor(QPainter &painter, int pxOfsX);

    // Layout and view.
    bool m_addressArea = true;
    QColor m_addressAreaColor;
    qlonglong m_addressOffset = 0;
    int m_addressWidth = 4;
    bool m_asciiArea = true;
    int m_bytesPerLine = 16;
    int m_hexCharsInLine = 47;
    bool m_hexCaps = false;
    bool m_dynamicBytesPerLine = false;
    bool m_highlighting = true;
    bool m_overwriteMode = true;
    bool m_readOnly = false;

    // Editing state; byte positions unless named otherwise.
    bool m_editAreaIsAscii = false;
    qlonglong m_cursorPosition = 0; // nibbles
    qlonglong m_bPosCurrent = 0;
    qlonglong m_bSelectionInit = 0;
    qlonglong m_bSelectionBegin = 0;
    qlonglong m_bSelectionEnd = 0;
    qlonglong m_bPosFirst = 0;
    qlonglong m_bPosLast = 0;
    // The first row on screen; the vertical scroll bar shows it divided by m_rowScale,
    // since the rows of a large device need not fit into the bar's int range.
    qlonglong m_firstRow = 0;
    qlonglong m_rowScale = 1;
    int m_rowsShown = 0;
    int m_addrDigits = 4;
    QByteArray m_dataShown;
    QByteArray m_hexDataShown;
    QByteArray m_markedShown;

    // Pixel metrics.
    int m_pxCharWidth = 0;
    int m_pxCharHeight = 0;
    int m_pxGapAdr = 0;
    int m_pxGapAdrHex = 0;
    int m_pxGapHexAscii = 0;
    int m_pxCursorWidth = 0;
    int m_pxSelectionSub = 0;
    int m_pxPosAdrX = 0;
    int m_pxPosHexX = 0;
    int m_pxPosAsciiX = 0;
    int m_pxCursorX = 0;
    int m_pxCursorY = 0;
    QRect m_cursorRect;

    bool m_blink = true;
    QTimer m_cursorTimer;
    bool m_modified = false;
    qlonglong m_lastEventSize = 0;

    QByteArray m_data;
    QBuffer m_bData;
    QBrush m_brushSelection;
    QPen m_penSelection;
    QBrush m_brushHighlighted;
    QPen m_penHighlighted;

    Chunks *m_chunks;
    UndoStack *m_undoStack;
};
