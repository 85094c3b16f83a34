/*
 * Keeps the files of a job as text cells in a flat tree and derives size and CRC from the path.
 * Loaded lists and files dragged in both go through pathChanged, which fills the cells or records
 * an error on the item. GetBinInfos reads the cells back, so the texts themselves are the stored
 * data. Reordering is split over two methods: startDrag serialises the row and waits while
 * dropEvent inserts a copy, then deletes the original. Init has to run once before use, since it
 * creates the columns and connects the menu and tips.
 */
#include "bintreewidget.h"

#include "bindelegate.h"
#include "bintreewidgetitem.h"
#include "widgetrylog.h"

#include <boundedfilereader.h>
#include <functool.h>
#include <hextool.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <limits>

namespace {

// Marks drag data that holds a row's texts, so that the drag handlers can tell a row from a file.
const char kRowMimeType[] = "data/name";
// The error text is stored under this role on the item's CRC column, apart from the visible text,
// so it stays with the item when rows move.
const int kFileErrorRole = Qt::UserRole + 1;

// Field escaping of the description string; only "%", "," and ";" are touched so that
// descriptions stay readable and older ones without escapes read back unchanged.
QString EscapeDescField(const QString &text)
{
    // "%" is escaped as well, so that a path which really contains "%2C" survives the round trip.
    // For example "a,b%.bin" becomes "a%2Cb%25.bin".
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char(','))
            out += QLatin1String("%2C");
        else if (c == QLatin1Char(';'))
            out += QLatin1String("%3B");
        else
            out += c;
    }
    return out;
}

QString UnescapeDescField(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%"; a shorter rest is copied as it stands.
        if (text.at(i) == QLatin1Char('%') && i + 2 < text.size()) {
            const QString code = text.mid(i + 1, 2).toUpper();
            QChar decoded;
            if (code == QLatin1String("25"))
                decoded = QLatin1Char('%');
            else if (code == QLatin1String("2C"))
                decoded = QLatin1Char(',');
            else if (code == QLatin1String("3B"))
                decoded = QLatin1Char(';');
            // Unknown codes such as "%41" leave decoded null and are copied literally. A decoded
            // character is not scanned again, so "%252C" yields "%2C" and not a comma.
            if (!decoded.isNull()) {
                out += decoded;
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// An unsigned number that fits the int fields of BinInfo.
bool ParseRangeValue(const QString &text, int base, int &value)
{
    bool ok = false;
    // toUInt refuses signs and empty text, and the limit refuses values above 2147483647, which
    // would turn negative in an int. On failure value keeps what it had.
    const uint parsed = text.toUInt(&ok, base);
    if (!ok || parsed > uint(std::numeric_limits<int>::max()))
        return false;
    value = int(parsed);
    return true;
}

// A missing or unreadable number counts as 0, so an entry with only address and path gets the
// range 0 to 0, the whole file.
int DescNumber(const QStringList &fields, int index)
{
    int value = 0;
    if (index < fields.size() && ParseRangeValue(fields.at(index), 10, value))
        return value;
    return 0;
}

} // namespace

BinTreeWidget::BinTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
    setDefaultDropAction(Qt::MoveAction);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAcceptDrops(true);
    // The entered signal that drives showTip is sent without a pressed button only while the mouse
    // is tracked.
    setMouseTracking(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    // Needed for customContextMenuRequested to be emitted; Init connects it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked);

    m_delegate = new BinDelegate(this);
    setItemDelegate(m_delegate);
}

BinTreeWidget::~BinTreeWidget() = default;

// Until this runs the tree has Qt's single default column, and GetText and SetText turn down the
// others. A second call would connect the slots again, and each menu request would then be handled
// twice.
void BinTreeWidget::Init()
{
    header()->setStretchLastSection(true);
    setColumnCount(ColCount);
    LoadLanguage(true);
    setColumnWidth(ColPath, 120);
    setColumnWidth(ColAddr, 100);
    setColumnWidth(ColRange, 100);

    connect(this, &QWidget::customContextMenuRequested, this, &BinTreeWidget::contextMenuRequested);
    connect(this, &QAbstractItemView::entered, this, &BinTreeWidget::showTip);
}

void BinTreeWidget::LoadLanguage(bool english)
{
    Q_UNUSED(english)
    setHeaderLabels({tr("起始地址"), tr("文件大小"), tr("CRC"), tr("文件使用区间"),
                     tr("文件路径(双击条目此列选择)")});
}

void BinTreeWidget::changeEvent(QEvent *event)
{
    // The header labels come from tr(), so they are fetched again once the language has changed.
    QTreeWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        LoadLanguage(true);
}

QTreeWidgetItem *BinTreeWidget::Add()
{
    // Constructing the item with the tree as parent appends it as the last row and gives the tree
    // ownership. The row starts without a file or an error state.
    auto *item = new BinTreeWidgetItem(this, 0);
    item->setText(ColAddr, QStringLiteral("0x00000"));
    item->setText(ColSize, QStringLiteral("0"));
    item->setText(ColCrc, QString());
    item->setText(ColRange, QStringLiteral("0~0"));
    item->setText(ColPath, QString());
    return item;
}

// Accepts top-level items of this tree and refuses null, child items and items of another tree.
// The pointer is dereferenced, so it must not belong to an item already deleted.
bool BinTreeWidget::IsOwnRow(QTreeWidgetItem *item) const
{
    return item && item->treeWidget() == this && indexOfTopLevelItem(item) >= 0;
}

void BinTreeWidget::Del(QTreeWidgetItem *item)
{
    // Deleting an item also takes it out of its tree.
    if (IsOwnRow(item))
        delete item;
}

void BinTreeWidget::DelAll()
{
    clear();
    emit sig_changed();
}

void BinTreeWidget::RemoveSelectedRows()
{
    // The selection is copied first because each deletion changes it.
    const QList<QTreeWidgetItem *> rows = selectedItems();
    for (QTreeWidgetItem *item : rows) {
        if (IsOwnRow(item))
            delete item;
    }
}

void BinTreeWidget::DelSelected()
{
    RemoveSelectedRows();
    emit sig_changed();
}

// A row without a CRC puts an empty text on the clipboard.
void BinTreeWidget::CopyCrc(QTreeWidgetItem *item)
{
    if (IsOwnRow(item))
        QApplication::clipboard()->setText(item->text(ColCrc));
}

QString BinTreeWidget::GetText(int row, int column)
{
    if (row < 0 || row >= topLevelItemCount() || column < 0 || column >= columnCount())
        return QString();
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

// Changes the cell and nothing else: a path written this way is not read. pathChanged is the call
// that also refreshes size, CRC and error state.
void BinTreeWidget::SetText(int row, int column, const QString &text)
{
    if (row < 0 || row >= topLevelItemCount() || column < 0 || column >= columnCount())
        return;
    if (QTreeWidgetItem *item = topLevelItem(row))
        item->setText(column, text);
}

QString BinTreeWidget::FileError(int row) const
{
    // topLevelItem returns null for a row out of range, which gives an empty text, the same answer
    // as for a row without an error.
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->data(ColCrc, kFileErrorRole).toString() : QString();
}

void BinTreeWidget::SetFileError(int row, const QString &error)
{
    QTreeWidgetItem *item = topLevelItem(row);
    if (!item)
        return;
    // Empty values remove both entries, so the path returns to the view's normal text colour.
    if (error.isEmpty()) {
        item->setData(ColCrc, kFileErrorRole, QVariant());
        item->setData(ColPath, Qt::ForegroundRole, QVariant());
    } else {
        item->setData(ColCrc, kFileErrorRole, error);
        item->setData(ColPath, Qt::ForegroundRole, QBrush(Qt::red));
    }
}

// Yields the bytes the CRC is computed over. A .hex file, in any letter case, is converted to its
// binary content first; other files are read as they are, up to kMaxFileSize. On false, error
// holds the reason shown in the row's tip.
bool BinTreeWidget::ReadFileData(const QString &path, QByteArray &data, QString &error)
{
    if (path.endsWith(QLatin1String(".hex"), Qt::CaseInsensitive)) {
        QString message;
        if (HexTool::FileConvHex2BinArray(path, data, message))
            return true;
        error = message.isEmpty() ? tr("HEX文件转换失败") : message;
        return false;
    }

    return CBoundedFileReader::ReadFile(path, kMaxFileSize, data, &error);
}

// Brings the row in line with its path in three stages: store the path, check that it names a
// plain file, then read it and compute the CRC. Each failure clears the CRC and records a reason,
// so no CRC of an earlier file remains beside the new path.
void BinTreeWidget::pathChanged(int row, const QString &path)
{
    if (row < 0 || row >= topLevelItemCount())
        return;

    // The path is stored even when it names no file, so that the row's state always
    // belongs to the path beside it.
    SetText(row, ColPath, path);

    const QFileInfo info(path);
    QString error;
    if (path.isEmpty())
        error = tr("未指定文件");
    else if (!info.exists())
        error = tr("文件不存在");
    else if (!info.isFile())
        error = tr("不是普通文件");
    if (!error.isEmpty()) {
        SetText(row, ColSize, QStringLiteral("0"));
        SetText(row, ColCrc, QString());
        SetFileError(row, error);
        return;
    }

    // This is the size on disk, so for a .hex file it is the length of the text and not of the
    // converted data. 300 bytes are shown as 0x0012C.
    SetText(row, ColSize, QString::asprintf("0x%05X", quint32(info.size())));

    QByteArray data;
    if (!ReadFileData(path, data, error)) {
        SetText(row, ColCrc, QString());
        SetFileError(row, error);
        return;
    }

    // The CRC covers the data filled up with 0xFF to a multiple of 16 bytes: 20 bytes leave a tail
    // of 4 and get 12 more, 32 in all. Lengths that are already a multiple, 0 included, get
    // nothing.
    const int tail = data.size() % 16;
    if (tail != 0)
        data.append(16 - tail, char(0xFF));
    const quint32 crc = FuncTool::CalcBytesCRCNum(data, 0);
    SetText(row, ColCrc, QString::asprintf("0x%0X", crc));
    // Clears the error of an earlier path; without it a row that was read correctly would stay
    // red.
    SetFileError(row, QString());
    // Reached only when the file was read; the error branches return before it.
    emit sig_changed();
}

bool BinTreeWidget::splitFileSection(const QString &text, int &start, int &end)
{
    QString separator;
    // "-" is looked for first, so it wins when both separators occur.
    if (text.contains(QLatin1Char('-')))
        separator = QStringLiteral("-");
    else if (text.contains(QLatin1Char('~')))
        separator = QStringLiteral("~");
    else
        return false;

    // "0x10~0x20" gives 16 and 32, and "0-4" gives 0 and 4. Each side chooses its own base, so
    // "0x10-32" is accepted too. An empty side fails to parse, and pieces after the second are
    // ignored.
    const QStringList parts = text.split(separator);
    int values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const QString part = parts.value(i).trimmed().toLower();
        const int base = part.contains(QLatin1String("0x")) ? 16 : 10;
        if (!ParseRangeValue(part, base, values[i]))
            return false;
    }
    // The outputs are written only after both sides have parsed, so a failure leaves the caller's
    // values alone.
    start = values[0];
    end = values[1];
    return true;
}

QString BinTreeWidget::joinFileSection(int start, int end)
{
    return QStringLiteral("%1~%2").arg(start).arg(end);
}

// Each row yields an entry, even one with an empty path or an unreadable range, so list indices
// match row numbers. Such rows turn ok false; a file that could not be read does not, its CRC is
// just empty.
QList<BinInfo> BinTreeWidget::GetBinInfos(bool *ok)
{
    if (ok)
        *ok = true;
    QList<BinInfo> infos;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = topLevelItem(row);
        BinInfo info(item->text(ColAddr), item->text(ColCrc), item->text(ColPath), 0, 0);
        if (info.path.isEmpty() && ok)
            *ok = false;
        if (!splitFileSection(item->text(ColRange), info.start, info.end)) {
            // An unreadable range is passed on as 0 to 0, which means the whole file, so callers
            // that care must look at ok.
            info.start = 0;
            info.end = 0;
            if (ok)
                *ok = false;
        }
        infos.append(info);
    }
    return infos;
}

void BinTreeWidget::SetBinInfos(const QList<BinInfo> &infos)
{
    clear();
    for (const BinInfo &info : infos) {
        auto *item = new BinTreeWidgetItem(this, 0);
        item->setText(ColAddr, info.addr);
        item->setText(ColCrc, info.crc);
        item->setText(ColRange, joinFileSection(info.start, info.end));
        item->setText(ColPath, info.path);
        // Recomputes size and CRC from the file, so the CRC given in info is replaced, or cleared
        // if the file cannot be read. Each row that is read emits sig_changed.
        pathChanged(indexOfTopLevelItem(item), info.path);
    }
}

// The CRC is left out, as SetBinInfosDesc computes it anew from the file.
QString BinTreeWidget::GetBinInfosDesc()
{
    QStringList entries;
    const QList<BinInfo> infos = GetBinInfos(nullptr);
    for (const BinInfo &info : infos) {
        // Joined by hand: an escaped field holds "%2C", which arg() would take for a marker.
        entries << EscapeDescField(info.addr) + QLatin1Char(',') + EscapeDescField(info.path)
                       + QLatin1Char(',') + QString::number(info.start) + QLatin1Char(',')
                       + QString::number(info.end);
    }
    return entries.join(QLatin1Char(';'));
}

void BinTreeWidget::SetBinInfosDesc(const QString &desc)
{
    QList<BinInfo> infos;
    const QStringList pieces = desc.split(QLatin1Char(';'));
    for (const QString &piece : pieces) {
        // Skips the empty piece after a closing ";" and makes sure that the second field exists.
        // An empty description therefore gives an empty list. In "0x1000,a%2Cb.bin,0,16" the split
        // leaves four fields, as the comma of the path is escaped.
        if (!piece.contains(QLatin1Char(',')))
            continue;
        const QStringList fields = piece.split(QLatin1Char(','));
        infos.append(BinInfo(UnescapeDescField(fields.at(0)), QString(),
                             UnescapeDescField(fields.at(1)), DescNumber(fields, 2),
                             DescNumber(fields, 3)));
    }
    SetBinInfos(infos);
}

// Called when the file enters the widget, not when it is dropped, so the current row changes as
// soon as the drag reaches the list. Without a current row nothing happens. A URL that is not a
// local file gives an empty path, which pathChanged records as an error.
void BinTreeWidget::DropEnterFile(QDragEnterEvent *event)
{
    const int row = indexOfTopLevelItem(currentItem());
    if (row < 0)
        return;
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    pathChanged(row, urls.first().toLocalFile());
}

void BinTreeWidget::contextMenuRequested(const QPoint &pos)
{
    QMenu menu(this);
    QAction *add = menu.addAction(tr("添加"));
    // Deleting is offered only over a row, but it applies to the whole selection.
    QAction *remove = itemAt(pos) ? menu.addAction(tr("删除")) : nullptr;
    QAction *chosen = menu.exec(QCursor::pos());
    // A dismissed menu returns null and must leave here: remove is null as well when no row was
    // hit, and the comparison below would then match.
    if (!chosen)
        return;
    if (chosen == add)
        Add();
    else if (chosen == remove)
        RemoveSelectedRows();
}

void BinTreeWidget::showTip(QModelIndex index)
{
    if (!index.isValid())
        return;
    QString tip;
    const QString error = FileError(index.row());
    switch (index.column()) {
    case ColAddr:
        tip = tr("数据烧录到Flash中的地址");
        break;
    case ColRange:
        tip = tr("要烧录的文件数据段范围，前闭后开。\n0~4表示字节0/1/2/3。\n0~0表示文件全部。");
        break;
    case ColCrc:
        tip = error;
        break;
    case ColPath:
        tip = GetText(index.row(), ColPath);
        if (!error.isEmpty())
            tip += QLatin1Char('\n') + error;
        break;
    default:
        break;
    }
    // An empty tip hides the one still showing, as happens over the size column or the CRC column
    // of a row without an error.
    QToolTip::showText(QCursor::pos(), tip, this);
}

void BinTreeWidget::paintEvent(QPaintEvent *event)
{
    {
        // The grid is drawn first and lies under the row contents. The inner block ends the
        // painter before the base class paints, since two painters must not be active on the
        // viewport at once.
        QPainter painter(viewport());
        painter.setPen(QPen(QColor(192, 192, 192), 1, Qt::SolidLine));
        const int columns = columnCount();
        bool first = true;
        for (QTreeWidgetItemIterator it(this); *it; ++it) {
            const QRect rect = visualItemRect(*it);
            if (first) {
                painter.drawLine(rect.topLeft(), rect.topRight());
                first = false;
            }
            painter.drawLine(rect.topRight(), rect.bottomRight());
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
            painter.drawLine(rect.topLeft(), rect.bottomLeft());
            // Column borders are found from the right edge leftwards: for a row ending at 619
            // whose last column is 200 wide, the first line is at 419. Column 0 is left out
            // because the row's own left line already marks its edge.
            int x = rect.right();
            for (int column = columns - 1; column >= 1; --column) {
                x -= columnWidth(column);
                painter.drawLine(x, rect.top(), x, rect.bottom());
            }
        }
    }
    QTreeWidget::paintEvent(event);
}

void BinTreeWidget::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions)
    qCDebug(lcWidgetry) << "BinTreeWidget::startDrag";
    QTreeWidgetItem *item = currentItem();
    if (!item)
        return;

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (int column = 0; column < columnCount(); ++column)
            out << item->text(column);
    }
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kRowMimeType), bytes);

    // dropEvent reads this index while exec runs, to copy the file state of the dragged row, so it
    // has to be set before the drag begins.
    m_dragRow = indexFromItem(item);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // Returns only when the drag has ended; a drop on this list has by then inserted the copy. A
    // cancelled drag gives another result and keeps the original row.
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    // The row may have moved or gone while the drag ran; the persistent index follows it.
    if (result == Qt::MoveAction && m_dragRow.isValid())
        delete itemFromIndex(m_dragRow);
    m_dragRow = QPersistentModelIndex();
}

void BinTreeWidget::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (mime->hasUrls()) {
        // Only the first URL counts. Other suffixes fall through to the row check and are then
        // left to the base class.
        const QString suffix = QFileInfo(mime->urls().first().fileName()).suffix().toUpper();
        if (suffix == QLatin1String("HEX") || suffix == QLatin1String("BIN")
            || suffix == QLatin1String("TXT")) {
            event->acceptProposedAction();
            qCDebug(lcWidgetry) << "event->acceptProposedAction();";
            DropEnterFile(event);
            return;
        }
    }
    if (mime->hasFormat(QLatin1String(kRowMimeType))) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
    QTreeWidget::dragEnterEvent(event);
}

void BinTreeWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QLatin1String(kRowMimeType))) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
    QTreeView::dragMoveEvent(event);
}

void BinTreeWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTreeWidget::dragLeaveEvent(event);
}

void BinTreeWidget::dropEvent(QDropEvent *event)
{
    qCDebug(lcWidgetry) << "BinTreeWidget::dropEvent";
    qCDebug(lcWidgetry) << "drop event, do move step";
    const QMimeData *mime = event->mimeData();
    // Only rows dragged within this very list are taken. Files were already handled on entering,
    // so their drop is ignored, as is a row of another list.
    if (!mime->hasFormat(QLatin1String(kRowMimeType)) || event->source() != this) {
        event->ignore();
        return;
    }

    // The cast picks the constructor, since a bare nullptr would fit both parent types. The row
    // has no tree yet and is placed below.
    auto *row = new BinTreeWidgetItem(static_cast<QTreeWidget *>(nullptr), 0);
    QTreeWidgetItem *target = itemAt(event->pos());
    if (!target) {
        addTopLevelItem(row);
    } else if (QTreeWidgetItem *parent = target->parent()) {
        parent->insertChild(parent->indexOfChild(target), row);
    } else {
        // The copy goes in front of the row under the mouse. Dragging A onto C in A, B, C gives A,
        // B, A, C, and once startDrag deletes the original, B, A, C.
        insertTopLevelItem(indexOfTopLevelItem(target), row);
    }

    const QByteArray bytes = mime->data(QLatin1String(kRowMimeType));
    QDataStream in(bytes);
    // Reads the texts in the column order startDrag wrote them, and stops early if the data holds
    // fewer.
    for (int column = 0; column < columnCount() && !in.atEnd(); ++column) {
        QString text;
        in >> text;
        qCDebug(lcWidgetry) << text;
        row->setText(column, text);
    }
    // The texts travel in the drag data; the row's file state goes with them.
    if (QTreeWidgetItem *source = itemFromIndex(m_dragRow)) {
        row->setData(ColCrc, kFileErrorRole, source->data(ColCrc, kFileErrorRole));
        row->setData(ColPath, Qt::ForegroundRole, source->data(ColPath, Qt::ForegroundRole));
    }
    // The original was the current row and is about to be deleted, so the copy takes over that
    // role.
    setCurrentItem(row);
    event->acceptProposedAction();
}
