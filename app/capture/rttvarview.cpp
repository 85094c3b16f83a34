/*
 * Shows one table row per RTT variable and keeps it up to date from sample batches. The text in
 * the name column is the row's key: values, edits, colours and removals all go through it to the
 * owner window's records. Edits arrive as signals from the delegate's editors and are stored both
 * in the variable's definition and in its row settings, where those exist. The owner may be
 * missing, so each method that needs it tests for null. Statistics are reset under the engine
 * mutex, which the analysis also uses.
 */
#include "rttvarview.h"

#include "frmrtt.h"
#include "prompter.h"
#include "rttdelegate.h"
#include "rttvarrow.h"
#include "valuecellfont.h"
#include "vardef.h"
#include "varhandle.h"
#include "vartexts.h"

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>

RTTVarView::RTTVarView(QWidget *parent) : MyTableView(parent)
{
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    SetHeaderLabels(HeaderTexts());
    setColumnWidth(VIEW_COL_DESC, 150);
    setColumnWidth(VIEW_COL_VALUE, 150);
    setColumnWidth(VIEW_COL_SHOWTYPE, 120);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new RTTDelegate(this));
}

RTTVarView::~RTTVarView() = default;

// The order must match the VIEW_COL_ constants, as cells are addressed by those numbers.
QStringList RTTVarView::HeaderTexts()
{
    return {tr("变量描述"), tr("当前值"), tr("最小值"), tr("最大值"), tr("平均值"), tr("量纲"),
            tr("计算公式f(x)"), tr("变量名称"), tr("地址"), tr("显示方式"), tr("刷新速率(ms)")};
}

// Null when no owner form is set or when it is of another class.
FrmRTT *RTTVarView::OwnerRtt() const
{
    return qobject_cast<FrmRTT *>(m_ownerForm);
}

void RTTVarView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        SetHeaderLabels(HeaderTexts());
    MyTableView::changeEvent(event);
}

void RTTVarView::AddRow(const VarDef *var, const QString &desc, quint32 addr, const QString &showType,
                        const QString &refresh, const QString &unit, const QString &formula)
{
    // A second row of the same name would make lookups by name ambiguous, so a known name is
    // ignored, as are a null variable and an empty name.
    if (!var || var->name.isEmpty() || ContainsItem(var->name))
        return;
    const QString zero = QStringLiteral("0");
    QList<QStandardItem *> items;
    items << new QStandardItem(desc.isEmpty() ? var->name : desc);
    // Items are appended by position, so this loop has to fill every column from value to average
    // before the unit follows.
    for (int column = VIEW_COL_VALUE; column <= VIEW_COL_AVG; ++column)
        items << new QStandardItem(zero);
    items << new QStandardItem(unit) << new QStandardItem(formula) << new QStandardItem(var->name)
          << new QStandardItem(HexAddrText(addr)) << new QStandardItem(showType)
          << new QStandardItem(refresh);
    items.at(VIEW_COL_VALUE)->setFont(ValueCellFont());
    m_model->appendRow(items);
}

// Takes only the newest entry of a batch for the value cell: values 3, 5, 7 show 7. Average,
// maximum and minimum come from the variable's own record, not from the batch. A row whose name is
// not in the batch keeps its cells.
void RTTVarView::UpdateValues(const SampleBatch &batch)
{
    FrmRTT *owner = OwnerRtt();
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QString name = GetItemText(row, VIEW_COL_NAME);
        const VarSamples *entry = batch.value(name);
        if (!entry)
            continue;
        const VarDef *var = owner ? owner->FindVarRow(name) : nullptr;
        // An entry without numbers can still carry text. It is shown unless the variable is known
        // to be a number, and the statistics cells are not touched.
        if (entry->values.isEmpty()) {
            if ((!var || !var->IsNumber()) && !entry->texts.isEmpty())
                SetItemText(row, VIEW_COL_VALUE, entry->texts.last());
            continue;
        }
        if (!var)
            continue;
        SetItemText(row, VIEW_COL_VALUE, var->FormatValue(entry->values.last()));
        SetItemText(row, VIEW_COL_AVG, var->FormatValue(var->AverageValue()));
        // Before the first counted value there is no maximum or minimum to show, so those cells
        // keep their text.
        if (var->count > 0) {
            SetItemText(row, VIEW_COL_MAX, var->FormatValue(var->maxVal));
            SetItemText(row, VIEW_COL_MIN, var->FormatValue(var->minVal));
        }
    }
}

void RTTVarView::ClearValues()
{
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row)
        SetItemText(row, VIEW_COL_VALUE, QString());
}

// Resets the engine's statistics, then the owner's records, then blanks the cells. The lock ends
// with the if block, so the mutex is not held while the table is updated.
void RTTVarView::ClearStatistics()
{
    VarHandle *engine = VarHandle::instance();
    engine->ResetAllStats();
    if (FrmRTT *owner = OwnerRtt()) {
        // The analysis counts into these records under the engine mutex.
        QMutexLocker locker(&engine->Mutex());
        for (VarDef *var : owner->RttVars())
            var->ResetStats();
    }
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        SetItemText(row, VIEW_COL_AVG, QString());
        SetItemText(row, VIEW_COL_MAX, QString());
        SetItemText(row, VIEW_COL_MIN, QString());
    }
}

void RTTVarView::SetShowRecord(bool on)
{
    // Remembered even without an owner, because the context menu and currentChanged go by this
    // flag.
    m_showRecord = on;
    FrmRTT *owner = OwnerRtt();
    if (!owner)
        return;
    owner->ShowRecordView(on);
    const QModelIndex current = currentIndex();
    // An empty name is passed when the display is switched off or no row is current.
    owner->SetRecordVarName(on && current.isValid() ? GetRowName(current.row()) : QString());
}

void RTTVarView::OnContextMenu(const QPoint &pos)
{
    FrmRTT *owner = OwnerRtt();
    QMenu menu(this);
    QAction *record = menu.addAction(tr("显示记录"));
    record->setCheckable(true);
    record->setChecked(m_showRecord);
    QAction *clear = menu.addAction(tr("清空统计"));
    QAction *remove = nullptr;
    const QModelIndex cell = indexAt(pos);
    const QList<int> selected = SelectedRows();
    // Removing is offered only for a dynamic RTT and a click on a real cell; otherwise remove
    // stays null.
    if (owner && owner->IsDynamicRtt() && cell.isValid()) {
        menu.addSeparator();
        remove = menu.addAction(selected.size() < 2 ? tr("移除变量")
                                                     : tr("移除选中的 %1 个变量").arg(selected.size()));
    }
    QAction *chosen = Prompter().ExecMenu(&menu, QCursor::pos());
    // Must come before the comparisons below: with the menu dismissed and no remove entry, both
    // pointers are null and would compare equal.
    if (!chosen)
        return;
    if (chosen == record) {
        // Choosing a checkable action flips it, so its state is already the new one.
        SetShowRecord(record->isChecked());
    } else if (chosen == clear) {
        ClearStatistics();
    } else if (chosen == remove && owner) {
        QStringList names;
        // With fewer than two rows selected the clicked row counts, not the selection: a click on
        // row 5 removes row 5 even if row 2 is selected.
        if (selected.size() < 2) {
            names << GetRowName(cell.row());
        } else {
            // Row numbers are turned into names before anything is removed, since a removal would
            // shift the rows behind it.
            for (int row : selected) {
                const QString name = GetRowName(row);
                if (!name.isEmpty())
                    names << name;
            }
        }
        owner->RemoveRttVariables(names);
    }
}

void RTTVarView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    MyTableView::currentChanged(current, previous);
    FrmRTT *owner = OwnerRtt();
    if (owner && m_showRecord && current.isValid())
        owner->SetRecordVarName(GetRowName(current.row()));
}

// Meant to be called from a slot, as it asks sender() for the line edit. editingFinished also
// fires on Return while the edit still has the focus; that call is declined, and the text is taken
// when the signal comes with the focus gone. Without a line edit as sender the current cell's text
// is used. Both outputs are set only when the result is true.
bool RTTVarView::FinishedEdit(QString &text, QString &name) const
{
    const auto *edit = qobject_cast<const QLineEdit *>(sender());
    if (edit && edit->hasFocus())
        return false;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return false;
    name = GetRowName(current.row());
    text = edit ? edit->text() : GetItemText(current.row(), current.column());
    return true;
}

void RTTVarView::unitEditFinished()
{
    QString text;
    QString name;
    FrmRTT *owner = OwnerRtt();
    if (!owner || !FinishedEdit(text, name))
        return;
    // The definition and the row settings are looked up separately, and either may be missing
    // without stopping the other.
    if (VarDef *var = owner->FindVarRow(name))
        var->SetUnit(text);
    if (RttVarRow *row = owner->FindRowSettings(name))
        row->unit = text;
}

void RTTVarView::formulaEditFinished()
{
    QString text;
    QString name;
    FrmRTT *owner = OwnerRtt();
    if (!owner || !FinishedEdit(text, name))
        return;
    if (VarDef *var = owner->FindVarRow(name)) {
        var->SetFormula(text);
        // Statistics start again with the new formula. The analysis counts into this record under
        // the same mutex, so the reset must not run beside it.
        QMutexLocker locker(&VarHandle::instance()->Mutex());
        var->ResetStats();
    }
    if (RttVarRow *row = owner->FindRowSettings(name))
        row->formula = text;
}

void RTTVarView::slotColorSelected(const QColor &color)
{
    const QModelIndex current = currentIndex();
    // Without a current cell or a colour column nothing is changed, neither the table nor the plot
    // nor the settings.
    if (!current.isValid() || m_model->columnCount() <= VIEW_COL_COLOR)
        return;
    const int row = current.row();
    // The name has the form "#rrggbb", so 255, 128, 0 becomes "#ff8000"; transparency is not kept.
    // The plot gets the colour itself, the settings this text.
    const QString name = color.name();
    SetItemText(row, VIEW_COL_COLOR, name);
    SetRowColor(row, color);
    qDebug().noquote() << "select color " << name;
    FrmRTT *owner = OwnerRtt();
    if (!owner)
        return;
    const QString var = GetRowName(row);
    owner->GetPlot()->SetPlotColor(var, color);
    if (RttVarRow *settings = owner->FindRowSettings(var))
        settings->color = name;
}
