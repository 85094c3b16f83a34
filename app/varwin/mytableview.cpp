/*
 * Gives the variable tables their shared row handling and the dragging of names. A press records
 * its position and the names of the selected rows, a later move may start the drag from them, and
 * OnDragFinished receives the outcome. In the other direction dropEvent hands dropped text to
 * DropText and reports back the action it returns. The row helpers test m_model first, because it
 * stays null until a subclass sets it.
 */
#include "mytableview.h"

#include "cheaderview.h"

#include "namedrag.h"
#include "rttvarrow.h"
#include "vardef.h"
#include "varhandle.h"
#include "vartreefunc.h"
#include "viewcolumnstate.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>

#include <algorithm>

MyTableView::MyTableView(QWidget *parent) : QTableView(parent)
{
    setHorizontalHeader(CHeaderView::ForTable(this));
    setAcceptDrops(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Under this policy Qt emits customContextMenuRequested instead of calling contextMenuEvent;
    // the connection below turns the signal into the virtual OnContextMenu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSortingEnabled(false);
    // Rows have a fixed height: a cell text is elided, never laid out over several lines.
    setWordWrap(false);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnContextMenu(pos); });
}

MyTableView::~MyTableView()
{
    // An editor still open loses its focus while QWidget tears the view down; its finishing
    // signal would then reach a subclass slot after the subclass is gone.
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    // Cuts every connection from the child to this view, Qt's own included, which is why it
    // belongs in the destructor and nowhere earlier.
    for (QWidget *widget : widgets)
        disconnect(widget, nullptr, this, nullptr);
}

void MyTableView::OnDragFinished(Qt::DropAction)
{
}

void MyTableView::OnContextMenu(const QPoint &)
{
}

Qt::DropAction MyTableView::DropText(const QString &, const QObject *, int, Qt::DropAction)
{
    // dropEvent takes this result as a refusal, so a table without an override accepts no text.
    return Qt::IgnoreAction;
}

void MyTableView::ClearRows()
{
    if (m_model && m_model->rowCount() > 0)
        m_model->removeRows(0, m_model->rowCount());
}

void MyTableView::RemoveAllRows()
{
    if (!m_model)
        return;
    // Unlike ClearRows, this makes the model announce each removal separately.
    while (m_model->rowCount() > 0)
        m_model->removeRow(0);
}

void MyTableView::RemoveRowsByKey(const QString &text)
{
    if (!m_model)
        return;
    // Runs from the bottom up, so a removal does not shift the rows still to be tested.
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        // GetItemText gives an empty string for a missing cell as well as for an empty one; the
        // item test keeps an empty text from removing rows that have no key cell.
        if (GetItemText(row, m_keyColumn) == text && m_model->item(row, m_keyColumn))
            m_model->removeRow(row);
    }
}

QList<int> MyTableView::SelectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex &index : selectionModel()->selectedRows(m_keyColumn))
        rows << index.row();
    // The selection model promises no order. RemoveSelectedRows relies on ascending rows, and the
    // drag text takes its order from them.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void MyTableView::RemoveSelectedRows()
{
    if (!m_model)
        return;
    const QList<int> rows = SelectedRows();
    // The highest row goes first, so the smaller numbers left in the list still name the same
    // rows.
    for (int i = rows.size() - 1; i >= 0; --i)
        m_model->removeRow(rows.at(i));
}

void MyTableView::MoveRowsByKey(const QStringList &keys, int targetRow)
{
    if (!m_model)
        return;
    // From here on -1 means the end. With rows A B C D E, keys B, A and target 3, taking B lowers
    // insertAt to 2 and taking A lowers it to 1; inserting into C D E then gives C B A D E.
    int insertAt = targetRow < 0 || targetRow >= m_model->rowCount() ? -1 : targetRow;
    // takeRow hands the items over to this function, and appendRow or insertRow gives them back to
    // the model. Leaving between the two loops would lose the rows and leak their items.
    QList<QList<QStandardItem *>> taken;
    for (const QString &key : keys) {
        // Searches again after each removal, so duplicate rows all move, in their old order; a key
        // listed twice finds nothing the second time.
        for (int row = FindRowByKey(key); row >= 0; row = FindRowByKey(key)) {
            taken << m_model->takeRow(row);
            // The rows below the one taken move up by one.
            if (insertAt > row)
                --insertAt;
        }
    }
    for (const QList<QStandardItem *> &row : qAsConst(taken)) {
        if (insertAt < 0 || insertAt > m_model->rowCount()) {
            m_model->appendRow(row);
        } else {
            m_model->insertRow(insertAt, row);
            // Moves past the row just inserted, which keeps the taken rows in sequence.
            ++insertAt;
        }
    }
}

int MyTableView::FindRowByKey(const QString &text) const
{
    if (!m_model)
        return -1;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem *item = m_model->item(row, m_keyColumn);
        if (item && item->text() == text)
            return row;
    }
    return -1;
}

bool MyTableView::ContainsItem(const QString &text) const
{
    return FindRowByKey(text) >= 0;
}

QString MyTableView::GetHeaderText(int column) const
{
    if (!m_model || column < 0 || column >= m_model->columnCount())
        return QString();
    return m_model->headerData(column, Qt::Horizontal).toString();
}

QStringList MyTableView::GetHeaderLabels() const
{
    return HeaderTexts(m_model);
}

void MyTableView::SetHeaderLabels(const QStringList &labels)
{
    if (!m_model)
        return;
    // The count has to come first, since the model refuses header data for a column it does not
    // have. Fewer labels than columns drops the surplus columns together with their cells.
    m_model->setColumnCount(labels.size());
    for (int column = 0; column < labels.size(); ++column)
        m_model->setHeaderData(column, Qt::Horizontal, labels.at(column), Qt::EditRole);
}

QString MyTableView::GetHiddenColumns() const
{
    return HiddenColumnsText(horizontalHeader(), m_model);
}

void MyTableView::SetHiddenColumns(const QString &text)
{
    SetHiddenColumnsText(horizontalHeader(), m_model, text);
}

QString MyTableView::GetColumnWidths() const
{
    return ColumnWidthsText(horizontalHeader(), m_model);
}

void MyTableView::SetColumnWidths(const QString &text)
{
    SetColumnWidthsText(horizontalHeader(), m_model, text);
}

QString MyTableView::GetItemText(int row, int column) const
{
    const QStandardItem *item = m_model ? m_model->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

QStringList MyTableView::ColumnTexts(int column) const
{
    QStringList texts;
    const int rows = m_model ? m_model->rowCount() : 0;
    for (int row = 0; row < rows; ++row)
        texts << GetItemText(row, column);
    return texts;
}

void MyTableView::SetItemText(int row, int column, const QString &text)
{
    QStandardItem *item = m_model ? m_model->item(row, column) : nullptr;
    if (item && item->text() != text)
        item->setText(text);
}

QString MyTableView::GetRowName(int row) const
{
    // Reads the name column of the watch layout whatever column SetKeyColumn chose.
    return GetItemText(row, VIEW_COL_NAME);
}

void MyTableView::SetRowColor(int row, const QColor &color)
{
    if (!m_model)
        return;
    const QBrush brush(color);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (QStandardItem *item = m_model->item(row, column))
            item->setForeground(brush);
    }
}

void MyTableView::GetRowRecords(QList<RttVarRow *> &out) const
{
    const int count = m_model ? m_model->rowCount() : 0;
    for (int row = 0; row < count; ++row) {
        auto *record = new RttVarRow;
        record->name = GetItemText(row, VIEW_COL_NAME);
        record->desc = GetItemText(row, VIEW_COL_DESC);
        const VarDef *var = VarHandle::instance()->FindVar(record->name);
        record->addr = var ? var->AddrText() : GetItemText(row, VIEW_COL_ADDR);
        record->showType = GetItemText(row, VIEW_COL_SHOWTYPE);
        record->interval = GetItemText(row, VIEW_COL_INTERVAL);
        record->unit = GetItemText(row, VIEW_COL_UNIT);
        record->formula = GetItemText(row, VIEW_COL_FORMULA);
        // Without a colour cell the record keeps the colour it was created with, instead of being
        // given an empty text.
        if (m_model->item(row, VIEW_COL_COLOR))
            record->color = GetItemText(row, VIEW_COL_COLOR);
        out.append(record);
    }
}

QString MyTableView::SelectedDragText() const
{
    QStringList names;
    for (int row : SelectedRows())
        names << GetItemText(row, m_keyColumn);
    return MakeVarDragText(names);
}

void MyTableView::mousePressEvent(QMouseEvent *event)
{
    // The base class updates the selection first, so the drag text collected below includes the
    // row just pressed.
    QTableView::mousePressEvent(event);
    m_pressPos = event->pos();
    m_dragText = SelectedDragText();
}

void MyTableView::mouseMoveEvent(QMouseEvent *event)
{
    // The base handler is not called on this path, so moving with the button held does not stretch
    // the selection over further rows.
    if (!StartsNameDrag(event, m_pressPos, m_dragText))
        return;
    const Qt::DropAction result = ExecDrag(NameDragData(m_dragText));
    OnDragFinished(result);
    // The drag state is cleared only after the hook, so an override of OnDragFinished can still
    // read DragText and PressPos.
    m_pressPos = QPoint();
    m_dragText.clear();
}

Qt::DropAction MyTableView::ExecDrag(QMimeData *data)
{
    return RunNameDrag(this, data);
}

void MyTableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!AcceptTextDrag(event))
        QTableView::dragEnterEvent(event);
}

void MyTableView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        QTableView::dropEvent(event);
        return;
    }
    // A drop on free space has no valid index and is passed on as row -1, which MoveRowsByKey
    // understands as the end.
    const QModelIndex target = indexAt(event->pos());
    const Qt::DropAction action = DropText(event->mimeData()->text(), event->source(),
                                           target.isValid() ? target.row() : -1,
                                           event->proposedAction());
    // This action is what the source of the drag gets back as its result. Plain accept below keeps
    // it, whereas acceptProposedAction would replace it with the proposed one.
    event->setDropAction(action);
    if (action == Qt::IgnoreAction)
        event->ignore();
    else
        event->accept();
}

void MyTableView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!AcceptTextDrag(event))
        QTableView::dragMoveEvent(event);
}
