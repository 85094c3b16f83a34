/*
 * Gives variable trees their shared behaviour through QModelIndex, so that it does not depend on
 * the kind of item behind a row. The full name is read from column 0 and the other texts from the
 * sibling columns, then turned into drag text, tool tips, records, clipboard text or events. A
 * drag runs over three calls: PressVarDrag notes position and text, IsNearVarPress tells small
 * moves apart, and RunVarDrag runs the drag and clears both. That state belongs to the calling
 * tree, which passes it in by reference.
 */
#include "vartreeindex.h"

#include "imainwindowhost.h"
#include "qcustomevent.h"
#include "varhandle.h"
#include "varpathmodel.h"
#include "varitem.h"
#include "vartransfer.h"
#include "vartreefunc.h"
#include "vartreewidget.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeView>
#include <QVector>

#include <algorithm>
#include <memory>

namespace {

constexpr int kNameColumnWidth = 150;

// The trees' texts keep the translation context of the item trees.
QString TreeText(const char *text)
{
    return QCoreApplication::translate("VarTreeWidget", text);
}

int Depth(const QModelIndex &index)
{
    int depth = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        ++depth;
    return depth;
}

} // namespace

QStringList VarTreeHeaderTexts()
{
    // The position in this list is the column number, so the order has to follow VarTreeColumn; a
    // text moved here would head another column's values.
    return {TreeText("变量名称"), TreeText("变量描述"), TreeText("地址(0x)"), TreeText("数据长度"),
            TreeText("类型"),     TreeText("代码位置"), TreeText("是否指针"), TreeText("指针偏移"),
            TreeText("指针偏移链"), TreeText("bitSize"), TreeText("bitOffset"), TreeText("功能描述")};
}

void ApplyWindowsStyle(QWidget *widget)
{
    // create returns null for a style that is not available, and the widget then keeps the one it
    // has. setStyle takes no ownership, so the parent set here is what ties the style's life to
    // the widget.
    if (QStyle *windowsStyle = QStyleFactory::create(QStringLiteral("windows"))) {
        windowsStyle->setParent(widget);
        widget->setStyle(windowsStyle);
    }
}

void SetUpVarTreeView(QTreeView *view)
{
    view->setColumnWidth(VAR_COL_NAME, kNameColumnWidth);
    view->setColumnHidden(VAR_COL_PTROFFSETS, true);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setAcceptDrops(true);
    // The view's entered signal, which a tool tip can hang on, needs tracking to come while no
    // button is held.
    view->setMouseTracking(true);
    view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setAllColumnsShowFocus(true);
    view->setAlternatingRowColors(true);
}

QString VarNameOf(const QModelIndex &index)
{
    return index.isValid() ? index.sibling(index.row(), 0).data(Qt::UserRole).toString() : QString();
}

QModelIndexList SelectedVarRows(const QTreeView *view)
{
    QModelIndexList rows;
    if (!view->selectionModel())
        return rows;
    // The selection has one index for each selected cell, so a row selected across its columns
    // comes up several times; mapped to column 0, these become equal and seen lets one through.
    QSet<QModelIndex> seen;
    for (const QModelIndex &index : view->selectionModel()->selectedIndexes()) {
        const QModelIndex row = index.sibling(index.row(), 0);
        if (seen.contains(row) || view->isRowHidden(row.row(), row.parent()))
            continue;
        seen.insert(row);
        rows << row;
    }
    return rows;
}

QString VarDragTextOf(const QModelIndexList &rows)
{
    struct Entry
    {
        int dots;
        int depth;
        QModelIndex row;
        QString name;
    };
    QVector<Entry> ordered;
    ordered.reserve(rows.size());
    for (const QModelIndex &row : rows) {
        const QString name = VarNameOf(row);
        if (!name.isEmpty())
            ordered.append({int(name.count(QLatin1Char('.'))), Depth(row), row.sibling(row.row(), 0), name});
    }
    // Parents before their members; the tree depth decides between equal names.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Entry &a, const Entry &b) {
        // Only "." is counted: "s" (0) sorts before "s.a" (1), while "p" and "p->x" both count 0
        // and the smaller depth puts "p" first. The loop below relies on this order, since it can
        // find only ancestors that are already kept.
        return a.dots != b.dots ? a.dots < b.dots : a.depth < b.depth;
    });
    QSet<QModelIndex> kept;
    QStringList names;
    for (const Entry &entry : qAsConst(ordered)) {
        bool covered = false;
        // The walk starts at the row itself, so a row passed in twice gives its name once.
        for (QModelIndex up = entry.row; up.isValid() && !covered; up = up.parent())
            covered = kept.contains(up);
        if (covered)
            continue;
        kept.insert(entry.row);
        names << entry.name;
    }
    return MakeVarDragText(names);
}

QString VarTipTextOf(const QModelIndex &index)
{
    if (!index.isValid())
        return QString();
    const int columns = index.model()->columnCount(index.parent());
    QStringList texts;
    for (int column = 0; column < columns; ++column)
        texts << index.sibling(index.row(), column).data().toString();
    return QLatin1Char('[') + texts.join(QLatin1String(",    ")) + QLatin1Char(']');
}

VarItemInfo *VarInfoOf(const QModelIndex &index)
{
    // An invalid index still gives a record, with default values, so the result is never null and
    // the caller has to free it or pass it on in either case.
    auto *info = new VarItemInfo;
    if (!index.isValid())
        return info;
    QStringList texts{VarNameOf(index)};
    for (int column = VAR_COL_DESC; column <= VAR_COL_BITOFFSET; ++column)
        texts << index.sibling(index.row(), column).data().toString();
    *info = VarItemInfo::FromTexts(texts);
    return info;
}

void CollectVarLeafNames(const QModelIndex &index, QStringList &names)
{
    if (!index.isValid())
        return;
    // The model-file tree's filter leaves rows out of its model; the variable keeps them.
    if (const auto *paths = qobject_cast<const CVarPathModel *>(index.model())) {
        paths->CollectLeafNames(index, names);
        return;
    }
    const QAbstractItemModel *model = index.model();
    // The walk asks for children under column 0, so an index from another column of the row is
    // first mapped there.
    QModelIndexList stack{index.sibling(index.row(), 0)};
    while (!stack.isEmpty()) {
        const QModelIndex current = stack.takeLast();
        const int children = model->rowCount(current);
        if (children == 0) {
            const QString name = VarNameOf(current);
            if (!name.isEmpty())
                names << name;
            continue;
        }
        // Pushed last to first, so that takeLast returns the rows from top to bottom.
        for (int row = children - 1; row >= 0; --row)
            stack.append(model->index(row, 0, current));
    }
}

void PostVarEdit(const QModelIndex &row, int column)
{
    if (!row.isValid())
        return;
    if (column == VAR_COL_NAME) {
        NotifySetChange();
        return;
    }
    auto *update = new VarItemUpdate;
    const std::unique_ptr<VarItemInfo> info(VarInfoOf(row));
    // The update gets a copy of the texts, so the unique_ptr can delete the record on return while
    // the update goes with the event.
    update->info = *info;
    update->column = column;
    PostCustomEvent(VarHandle::instance(), QCustomEvent::WithOwned(EVENT_VAR_UPDATE, update));
}

void ReadVarValues(const QModelIndexList &rows)
{
    QStringList names;
    for (const QModelIndex &row : rows)
        CollectVarLeafNames(row, names);
    // A member selected with its parent is read once.
    names.removeDuplicates();
    if (!names.isEmpty())
        PostToMainWindow(QCustomEvent::WithOwned(EVENT_READ_NOW, new QStringList(names)));
}

void AddVarsToCustom(const QModelIndexList &rows)
{
    // The texts travel through VarTransfer and not in the event, so what an earlier call left
    // there is cleared and the source set before the first Append.
    VarTransfer::Clear();
    VarTransfer::SetSource(QStringLiteral("VarTreeWidget"));
    for (const QModelIndex &row : rows)
        VarTransfer::Append(VarInfoOf(row));
    if (VarTransfer::IsFromVarTree())
        PostToMainWindow(new QCustomEvent(EVENT_ADD_TO_CUSTOM));
}

void CopyVarNames(const QModelIndexList &rows)
{
    QStringList names;
    for (const QModelIndex &row : rows) {
        const QString name = VarNameOf(row);
        if (!name.isEmpty())
            names << name;
    }
    if (!names.isEmpty())
        QApplication::clipboard()->setText(names.join(QLatin1Char(',')));
}

void FillVarTreeMenu(QMenu *menu, bool hasSelection, const VarTreeMenuActions &actions)
{
    if (hasSelection) {
        menu->addAction(TreeText("读值"), actions.read);
        menu->addSeparator();
        menu->addAction(TreeText("添加到自定义"), actions.addToCustom);
        menu->addAction(TreeText("复制变量名"), actions.copyNames);
        menu->addSeparator();
    }
    menu->addAction(TreeText("展开全部"), actions.expandAll);
    menu->addAction(TreeText("折叠全部"), actions.collapseAll);
}

QString VarTreeColumnWidths(const QTreeView *view)
{
    QStringList widths;
    const int columns = view->header()->count();
    // A hidden column has width 0 and is written as "0", which keeps the numbers in step with the
    // columns.
    for (int i = 0; i < columns; ++i)
        widths << QString::number(view->columnWidth(i));
    return widths.join(QLatin1Char(','));
}

void SetVarTreeColumnWidths(QTreeView *view, const QString &text)
{
    const QStringList widths = text.split(QLatin1Char(','));
    const int columns = view->header()->count();
    for (int i = 0; i < widths.size() && i < columns; ++i) {
        // A text that is no number reads as 0 and is passed over too: "150,0,x,80" sets columns 0
        // and 3 only. The 0 saved for a hidden column therefore leaves it hidden.
        const int width = widths.at(i).trimmed().toInt();
        if (width > 0)
            view->setColumnWidth(i, width);
    }
}

void PressVarDrag(const QTreeView *view, const QMouseEvent *event, QPoint &pressPos,
                  QString &dragName)
{
    if (event->buttons() != Qt::LeftButton)
        return;
    pressPos = event->pos();
    dragName = VarDragTextOf(SelectedVarRows(view));
}

bool IsNearVarPress(const QMouseEvent *event, const QPoint &pressPos)
{
    // The length is |dx| + |dy|: with a start distance of 10, a move by (6, 3) counts 9 and is
    // near, while (6, 4) counts 10 and is not.
    return (event->pos() - pressPos).manhattanLength() < QApplication::startDragDistance();
}

bool RunVarDrag(const QMouseEvent *event, QPoint &pressPos, QString &dragName,
                const std::function<Qt::DropAction(QMimeData *)> &exec, Qt::DropAction &result)
{
    if (!(event->buttons() & Qt::LeftButton) || dragName.isEmpty())
        return false;
    auto *data = new QMimeData;
    data->setText(dragName);
    result = exec(data);
    pressPos = QPoint();
    // With the text gone, one press starts at most one drag: later moves find dragName empty and
    // return false, leaving result untouched.
    dragName.clear();
    return true;
}
