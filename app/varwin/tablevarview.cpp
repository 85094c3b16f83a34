/*
 * Builds the watch table's rows and keeps them in step with the engine. AddVar lays out a row,
 * CollectReadVars carries the row's settings into the variable records, and UpdateValues brings
 * samples back into the cells. The shown-values cache is indexed by row like the model, and the
 * row marked as being edited is passed over during updates. Changes to the set of rows are
 * announced to the engine by posted events, and drags within the table are told apart from drags
 * out of it by the drop action.
 */
#include "tablevarview.h"

#include "addvarsbyname.h"
#include "ctypeclass.h"
#include "globalparams.h"
#include "imainwindowhost.h"
#include "ivarviewowner.h"
#include "mywidget.h"
#include "polllist.h"
#include "qcustomevent.h"
#include "sampleitem.h"
#include "shownvalues.h"
#include "tableviewdelegate.h"
#include "valuecellfont.h"
#include "vardef.h"
#include "varhandle.h"
#include "vartexts.h"
#include "vartreefunc.h"
#include "watchheaders.h"

#include <QDebug>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QStandardItemModel>

QString EditorValueText(const QString &text)
{
    // Cuts at the first colon; a text without one is returned whole.
    const int colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? text : text.left(colon);
}

TableVarView::TableVarView(QWidget *parent) : MyTableView(parent)
{
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    m_shown = new CShownValues(m_model, VIEW_COL_NAME);
    SetHeaderLabels(HeaderTexts());
    setColumnWidth(VIEW_COL_DESC, 150);
    setColumnWidth(VIEW_COL_SHOWTYPE, 120);
    setColumnWidth(VIEW_COL_VALUE, 150);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    setItemDelegate(new TableViewDelegate(this));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

QStringList TableVarView::HeaderTexts()
{
    return WatchHeaderTexts();
}

bool TableVarView::AddVar(const QString &name, const QString &desc, uint address,
                          const QString &showType, const QString &interval, const QString &unit,
                          const QString &formula, const QString &color)
{
    if (name.isEmpty() || ContainsItem(name))
        return false;
    const QString zero = QStringLiteral("0");
    QList<QStandardItem *> row;
    row.reserve(VIEW_COL_COUNT);
    // The order of this list is the column order: value, average, maximum and minimum start as
    // zeros, and the name lands in column 7. Adding a column means changing the list and the
    // column enumeration together.
    for (const QString &text : {desc.isEmpty() ? name : desc, zero, zero, zero, zero, unit,
                                formula, name, HexAddrText(address), showType, interval, color}) {
        // The size before the append is the index of the column being filled, which decides
        // whether the cell gets a sample item or a plain one.
        const int column = row.size();
        row << (IsSampleColumn(column) ? new CSampleItem(text) : new QStandardItem(text));
    }
    row.at(VIEW_COL_VALUE)->setFont(ValueCellFont());
    m_model->appendRow(row);
    if (!color.isEmpty())
        SetRowColor(m_model->rowCount() - 1, QColor(color));
    return true;
}

int TableVarView::AddVars(const QStringList &names)
{
    // The lambda takes the display settings from the engine's definition, the interval from the
    // global parameters, and leaves the row without a colour of its own.
    const int added = AddVarsByName(this, names, [this](const QString &name, const VarDef &var) {
        return AddVar(name, var.desc, var.addr, CTypeShowType(var.originType, int(var.length)),
                      QString::number(g_globalParams.sampleInterval), var.unit, var.Formula(),
                      QString());
    });
    // Posted once per call, after the whole list, even when no row was added.
    NotifyViewChange();
    return added;
}

void TableVarView::CollectReadVars(const QList<VarDef *> &all, QList<VarDef *> &out)
{
    CPollListAdder polled(out);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        VarDef *var = VarHandle::PickVar(all, GetItemText(row, VIEW_COL_NAME));
        // A row whose name is not in the list stays in the table but contributes nothing to the
        // poll list.
        if (!var)
            continue;
        // The settings are put into the record before it joins the poll list.
        var->SetOnDemand(false);
        var->SetShowType(GetItemText(row, VIEW_COL_SHOWTYPE), GetItemText(row, VIEW_COL_INTERVAL));
        var->SetUnit(GetItemText(row, VIEW_COL_UNIT));
        var->SetFormula(GetItemText(row, VIEW_COL_FORMULA));
        polled.Add(var);
    }
}

void TableVarView::UpdateValues(const SampleBatch &batch)
{
    if (batch.isEmpty())
        return;
    VarHandle *engine = VarHandle::instance();
    QVector<CShownValues::Row> &shown = m_shown->Rows();
    const int rows = shown.size();
    // Only the rows on screen cost a formatted text and a repaint; the others keep their numbers
    // and format them when they scroll into view (or anyone reads them).
    int firstShown = rows;
    // With firstShown at the row count and lastShown at -1 no row counts as on screen, which is
    // what a hidden table needs.
    int lastShown = -1;
    if (isVisible()) {
        firstShown = qMax(0, rowAt(0));
        // rowAt gives -1 when the rows end above the bottom edge. With 5 rows in a tall viewport,
        // lastShown becomes 4.
        const int bottom = rowAt(viewport()->height() - 1);
        lastShown = bottom < 0 ? rows - 1 : bottom;
    }
    // A cell's rectangle leaves out the grid line below and right of it; with the line the
    // changed cells of a column join into one area, which the table paints with one clip
    // rectangle and its grid lines once (cell by cell, each line was clipped to every cell).
    const int grid = showGrid() ? 1 : 0;
    // Read once before the loop, so the rows of one pass are compared with the same variable set.
    const quint64 generation = engine->Generation();
    QRegion dirty;
    m_shown->BeginOwnChange();
    for (int row = 0; row < rows; ++row) {
        // Skips the address and statistics cells too, not just the value under the editor.
        if (row == m_editingRow)
            continue;
        CShownValues::Row &cells = shown[row];
        const VarSamples *entry = batch.value(cells.name);
        if (!entry)
            continue;
        // A batch may outlive the records it was made from (a reload in between): the record
        // is the engine's current one of that name, looked up once per variable set (and
        // again while the variable is not watched yet), not with the engine's lock per row
        // and tick.
        if (!cells.var || cells.varGeneration != generation) {
            cells.var = engine->FindViewVar(cells.name);
            cells.varGeneration = generation;
        }
        VarDef *var = cells.var;
        const bool onScreen = row >= firstShown && row <= lastShown;
        if (var) {
            const quint32 addr = var->resolved ? var->effectiveAddr : var->addr;
            // The address text is rebuilt only when the number differs. The separate flag forces
            // the first fill, when the cached number has no meaning yet.
            if (!cells.addrShown || cells.addr != addr) {
                SetItemText(row, VIEW_COL_ADDR, var->EffectiveAddrText());
                cells.addr = addr;
                cells.addrShown = true;
            }
        }
        // A numeric variable gets its statistics refreshed even when the batch brought no new
        // number for it.
        if (var && (!entry->values.isEmpty() || var->IsNumber())) {
            const auto show = [&](int column, const VarValue &value) {
                // ShowSampleNumber must stay first in the condition: it stores the number for rows
                // off screen as well, while the repaint area grows only for visible cells. The
                // index turns the value column into slot 0, so the four sample columns have to
                // stay adjacent.
                if (ShowSampleNumber(cells.samples[column - VIEW_COL_VALUE], value, *var, onScreen)
                    && onScreen)
                    dirty += visualRect(m_model->index(row, column)).adjusted(0, 0, grid, grid);
            };
            if (!entry->values.isEmpty())
                show(VIEW_COL_VALUE, entry->values.last());
            show(VIEW_COL_AVG, var->AverageValue());
            // Minimum and maximum once a sample set them (not the seeds of a reset).
            if (var->count > 0) {
                show(VIEW_COL_MAX, var->maxVal);
                show(VIEW_COL_MIN, var->minVal);
            }
        }
        if (!entry->texts.isEmpty())
            SetItemText(row, VIEW_COL_VALUE, entry->texts.last());
    }
    // Closes the bracket opened before the loop; a return added inside the loop would leave it
    // open.
    m_shown->EndOwnChange();
    if (!dirty.isEmpty())
        viewport()->update(dirty);
}

void TableVarView::NotifyViewChange()
{
    qDebug().noquote() << "TableVarView - View Change.";
    PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
}

void TableVarView::NotifyShowTypeChange()
{
    qDebug().noquote() << "TableVarView - ShowType Change.";
    PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_SHOWTYPE_CHANGE));
}

Qt::DropAction TableVarView::DropText(const QString &text, const QObject *source, int targetRow,
                                      Qt::DropAction proposed)
{
    const QStringList names = text.split(QLatin1Char('$'));
    // Answering with a copy keeps OnDragFinished from deleting the rows just moved, since it
    // removes rows only after a move.
    if (source == this) {
        MoveRowsByKey(names, targetRow);
        return Qt::CopyAction;
    }
    return AddVars(names) > 0 ? proposed : Qt::IgnoreAction;
}

void TableVarView::OnDragFinished(Qt::DropAction result)
{
    // Rows leave this table only when the other side took them as a move; a copied or ignored drop
    // keeps them.
    if (result != Qt::MoveAction || m_dragText.isEmpty())
        return;
    for (const QString &name : m_dragText.split(QLatin1Char('$')))
        RemoveRowsByKey(name);
    NotifyViewChange();
}

void TableVarView::changeEvent(QEvent *event)
{
    MyTableView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        SetHeaderLabels(HeaderTexts());
}

void TableVarView::currentChanged(const QModelIndex &current, const QModelIndex &)
{
    if (!current.isValid() || !m_model->item(current.row(), VIEW_COL_NAME))
        return;
    // The owner form need not implement the interface; without it the selection is simply not
    // passed on.
    if (auto *owner = dynamic_cast<IVarViewOwner *>(m_ownerForm))
        owner->SetCurrentVar(GetItemText(current.row(), VIEW_COL_NAME));
}

void TableVarView::SetColorOfRow(int row, const QColor &color)
{
    // The colour is kept as text in its column as well as painted on the row, so it can be read
    // back from the cell.
    SetItemText(row, VIEW_COL_COLOR, color.name());
    SetRowColor(row, color);
}
