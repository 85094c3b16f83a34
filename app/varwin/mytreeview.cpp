#include "mytreeview.h"

#include "cheaderview.h"

#include "namedrag.h"
#include "rttvarrow.h"
#include "vardef.h"
#include "varhandle.h"
#include "vartreefunc.h"
#include "viewcolumnstate.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QRegExp>
#include <QSet>
#include <QStandardItemModel>

#include <algorithm>

namespace {

int RowLevel(const QModelIndex &index)
{
    return index.sibling(index.row(), 0).data(ROW_LEVEL_ROLE).toInt();
}

} // namespace

bool RowLevelLess(const QModelIndex &a, const QModelIndex &b)
{
    return RowLevel(a) < RowLevel(b);
}

bool RowLevelGreater(const QModelIndex &a, const QModelIndex &b)
{
    return RowLevel(a) > RowLevel(b);
}

MyTreeView::MyTreeView(QWidget *parent) : QTreeView(parent)
{
    setHeader(CHeaderView::ForTree(this));
    setAcceptDrops(true);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSortingEnabled(false);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnContextMenu(pos); });
}

MyTreeView::~MyTreeView()
{
    // An editor still open loses its focus while QWidget tears the view down; its finishing
    // signal would then reach a subclass slot after the subclass is gone.
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        disconnect(widget, nullptr, this, nullptr);
}

void MyTreeView::OnDragFinished(Qt::DropAction)
{
}

void MyTreeView::OnContextMenu(const QPoint &)
{
}

void MyTreeView::ClearRows()
{
    if (m_model && m_model->rowCount() > 0)
        m_model->removeRows(0, m_model->rowCount());
}

void MyTreeView::RemoveRowsByName(const QString &name)
{
    if (!m_model)
        return;
    // Every parent item in pre-order; then the deepest parents go first, each from its last
    // row up, so no row is removed before the rows under it were looked at.
    QList<QStandardItem *> stack{m_model->invisibleRootItem()};
    QList<QStandardItem *> parents;
    while (!stack.isEmpty()) {
        QStandardItem *parent = stack.takeLast();
        parents.append(parent);
        for (int row = 0; row < parent->rowCount(); ++row) {
            QStandardItem *child = parent->child(row, 0);
            if (child && child->hasChildren())
                stack.append(child);
        }
    }
    for (int i = parents.size() - 1; i >= 0; --i) {
        QStandardItem *parent = parents.at(i);
        for (int row = parent->rowCount() - 1; row >= 0; --row) {
            const QStandardItem *cell = parent->child(row, VIEW_COL_NAME);
            if (cell && cell->text() == name)
                parent->removeRow(row);
        }
    }
}

void MyTreeView::RemoveSelectedRows()
{
    if (!m_model)
        return;
    QList<QModelIndex> selected = SelectedIndexes(0);
    std::stable_sort(selected.begin(), selected.end(), RowLevelGreater);
    QList<QPersistentModelIndex> rows;
    for (const QModelIndex &index : qAsConst(selected))
        rows << QPersistentModelIndex(index);
    // A member removed with its parent row leaves an invalid index behind.
    for (const QPersistentModelIndex &index : qAsConst(rows)) {
        if (index.isValid())
            m_model->removeRow(index.row(), index.parent());
    }
}

bool MyTreeView::ContainsName(const QString &name) const
{
    if (!m_model)
        return false;
    auto *self = const_cast<MyTreeView *>(this);
    self->WatchTopNames();
    if (!m_topNamesValid) {
        self->m_topNames.clear();
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (const QStandardItem *cell = m_model->item(row, VIEW_COL_NAME))
                self->m_topNames.insert(cell->text());
        }
        self->m_topNamesValid = true;
    }
    return m_topNames.contains(name);
}

void MyTreeView::WatchTopNames()
{
    if (m_namesModel == m_model)
        return;
    if (m_namesModel)
        disconnect(m_namesModel, nullptr, this, nullptr);
    m_namesModel = m_model;
    m_topNamesValid = false;
    auto invalidate = [this] { m_topNamesValid = false; };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        if (parent.isValid() || !m_topNamesValid)
            return;
        for (int row = first; row <= last; ++row) {
            if (const QStandardItem *cell = m_model->item(row, VIEW_COL_NAME))
                m_topNames.insert(cell->text());
        }
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, invalidate);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, invalidate);
    connect(m_model, &QAbstractItemModel::modelReset, this, invalidate);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, invalidate);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (!topLeft.parent().isValid() && topLeft.column() <= VIEW_COL_NAME
                    && bottomRight.column() >= VIEW_COL_NAME)
                    m_topNamesValid = false;
            });
}

void MyTreeView::ApplyFilter(const QString &pattern)
{
    if (!m_model)
        return;
    const QRegExp expression(pattern, Qt::CaseInsensitive);
    const QModelIndex root;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem *cell = m_model->item(row, VIEW_COL_NAME);
        bool show = pattern.isEmpty() || !cell;
        if (!show)
            show = expression.isValid() && expression.indexIn(cell->text()) >= 0;
        setRowHidden(row, root, !show);
    }
}

QList<QModelIndex> MyTreeView::SelectedIndexes(int column) const
{
    QList<QModelIndex> indexes;
    if (!selectionModel())
        return indexes;
    // The selection model's own list: the view's leaves out the cells of hidden columns.
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (index.column() == column)
            indexes << index;
    }
    return indexes;
}

QStandardItem *MyTreeView::CellItem(const QModelIndex &index, int column) const
{
    if (!m_model || !index.isValid() || index.model() != m_model)
        return nullptr;
    QStandardItem *parent = index.parent().isValid() ? m_model->itemFromIndex(index.parent())
                                                     : m_model->invisibleRootItem();
    return parent ? parent->child(index.row(), column) : nullptr;
}

QStandardItem *MyTreeView::RowCell(const QStandardItem *rowItem, int column) const
{
    if (!rowItem || !m_model)
        return nullptr;
    QStandardItem *parent = rowItem->parent() ? rowItem->parent() : m_model->invisibleRootItem();
    return parent->child(rowItem->row(), column);
}

QString MyTreeView::GetCellText(const QModelIndex &index, int column) const
{
    const QStandardItem *cell = CellItem(index, column);
    return cell ? cell->text() : QString();
}

QString MyTreeView::GetCellText(const QStandardItem *item, int column) const
{
    const QStandardItem *cell = RowCell(item, column);
    return cell ? cell->text() : QString();
}

void MyTreeView::SetCellText(const QModelIndex &index, int column, const QString &text)
{
    QStandardItem *cell = CellItem(index, column);
    if (cell && cell->text() != text)
        cell->setText(text);
}

void MyTreeView::SetRowColor(const QModelIndex &index, const QColor &color)
{
    const int count = m_model ? m_model->columnCount() : 0;
    const QBrush brush(color);
    for (int column = 0; column < count; ++column) {
        if (QStandardItem *cell = CellItem(index, column))
            cell->setForeground(brush);
    }
}

int MyTreeView::ItemDepth(const QStandardItem *item)
{
    int depth = 0;
    for (const QStandardItem *up = item ? item->parent() : nullptr; up; up = up->parent())
        ++depth;
    return depth;
}

QStringList MyTreeView::GetHeaderLabels() const
{
    return HeaderTexts(m_model);
}

QString MyTreeView::GetHiddenColumns() const
{
    return HiddenColumnsText(header(), m_model);
}

void MyTreeView::SetHiddenColumns(const QString &text)
{
    SetHiddenColumnsText(header(), m_model, text);
}

QString MyTreeView::GetColumnWidths() const
{
    return ColumnWidthsText(header(), m_model);
}

void MyTreeView::SetColumnWidths(const QString &text)
{
    SetColumnWidthsText(header(), m_model, text);
}

void MyTreeView::GetRowRecords(QList<RttVarRow *> &out) const
{
    if (!m_model)
        return;
    QStandardItem *root = m_model->invisibleRootItem();
    // Rows still to visit, the next one last.
    QList<QStandardItem *> stack;
    for (int row = root->rowCount() - 1; row >= 0; --row)
        if (QStandardItem *item = root->child(row, 0))
            stack.append(item);
    VarHandle *engine = VarHandle::instance();
    while (!stack.isEmpty()) {
        QStandardItem *item = stack.takeLast();
        auto *record = new RttVarRow;
        record->name = GetCellText(item, VIEW_COL_NAME);
        record->desc = GetCellText(item, VIEW_COL_DESC);
        const VarDef *var = engine->FindVar(record->name);
        record->addr = var ? var->AddrText() : GetCellText(item, VIEW_COL_ADDR);
        record->showType = GetCellText(item, VIEW_COL_SHOWTYPE);
        record->interval = GetCellText(item, VIEW_COL_INTERVAL);
        record->unit = GetCellText(item, VIEW_COL_UNIT);
        record->formula = GetCellText(item, VIEW_COL_FORMULA);
        if (RowCell(item, VIEW_COL_COLOR))
            record->color = GetCellText(item, VIEW_COL_COLOR);
        record->subvar = item->parent() ? 1 : 0;
        out.append(record);
        for (int row = item->rowCount() - 1; row >= 0; --row)
            if (QStandardItem *child = item->child(row, 0))
                stack.append(child);
    }
}

QString MyTreeView::SelectedDragText() const
{
    QList<QModelIndex> selected = SelectedIndexes(0);
    std::stable_sort(selected.begin(), selected.end(), RowLevelLess);
    QSet<QModelIndex> taken;
    QStringList names;
    for (const QModelIndex &index : qAsConst(selected)) {
        bool covered = false;
        for (QModelIndex up = index; up.isValid() && !covered; up = up.parent())
            covered = taken.contains(up);
        if (covered)
            continue;
        taken.insert(index);
        names << GetCellText(index, VIEW_COL_NAME);
    }
    return MakeVarDragText(names);
}

void MyTreeView::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_pressPos = event->pos();
    m_dragText = SelectedDragText();
    qDebug().noquote() << "m_dragName = " << m_dragText;
}

void MyTreeView::mouseMoveEvent(QMouseEvent *event)
{
    if (!StartsNameDrag(event, m_pressPos, m_dragText))
        return;
    const Qt::DropAction result = ExecDrag(NameDragData(m_dragText));
    OnDragFinished(result);
    m_pressPos = QPoint();
    m_dragText.clear();
}

Qt::DropAction MyTreeView::ExecDrag(QMimeData *data)
{
    return RunNameDrag(this, data);
}

void MyTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!AcceptTextDrag(event))
        QTreeView::dragEnterEvent(event);
}

void MyTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!AcceptTextDrag(event))
        QTreeView::dragMoveEvent(event);
}
