/*
 * Keeps the motor parameters as text in a standard item model and reports changes of limits and
 * links by signal. Rows enter through AddRow, are overwritten through SetRow and SetLinkedName,
 * and are read back from the cell texts by GetRows. Limits typed by the user arrive in
 * lowupReturnPressed, which must be reached through an editor's signal because it asks for the
 * sender.
 */
#include "tablevarmotor.h"

#include "limitedit.h"
#include "motordelegate.h"
#include "numbertext.h"
#include "paramrowinfo.h"
#include "qcustomevent.h"
#include "sliderlimits.h"
#include "varhandle.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>

TableVarMotor::TableVarMotor(QWidget *parent) : MyTableView(parent)
{
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    SetKeyColumn(MOTOR_COL_NAME);
    SetHeaderLabels(HeaderTexts());
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnWidth(MOTOR_COL_PARAM, 150);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    setItemDelegate(new MotorDelegate(this));
}

QStringList TableVarMotor::HeaderTexts()
{
    return {tr("电机参数"), tr("最小值"), tr("最大值"), tr("步长"), tr("关联变量")};
}

bool TableVarMotor::AddRow(const QString &varName, const QString &paramName, double lower,
                           double upper, double step)
{
    if (paramName.isEmpty())
        return false;
    // Lower 5, upper 5 and step 0 become upper 105 and then step 1. The upper limit must be
    // settled first, because the default step is taken from the corrected range.
    if (upper - lower < SLIDER_MIN_STEP)
        upper += 100.0;
    if (step < SLIDER_MIN_STEP)
        step = (upper - lower) / 100.0;
    QList<QStandardItem *> row;
    for (const QString &text :
         {paramName, NumberText(lower), NumberText(upper), NumberText(step), varName})
        row << new QStandardItem(text);
    // Only the parameter text is locked; the other cells keep the editable default of a standard
    // item.
    row.first()->setEditable(false);
    m_model->appendRow(row);
    // The row is already in the model when the signals go out, so a receiver can read its cells by
    // this index.
    const int added = m_model->rowCount() - 1;
    emit lowerupperChanged(added, lower, upper, step);
    emit aboutPointChanged(added, varName);
    return true;
}

void TableVarMotor::SetRow(int row, const QString &varName, double lower, double upper,
                           double step)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    SetItemText(row, MOTOR_COL_NAME, varName);
    SetItemText(row, MOTOR_COL_LOWER, NumberText(lower));
    SetItemText(row, MOTOR_COL_UPPER, NumberText(upper));
    SetItemText(row, MOTOR_COL_STEP, NumberText(step));
    emit lowerupperChanged(row, lower, upper, step);
    emit aboutPointChanged(row, varName);
}

void TableVarMotor::SetParamTexts(const QStringList &texts)
{
    // Stops at the shorter of the two, so surplus texts are ignored and rows without a text keep
    // theirs.
    for (int row = 0; row < m_model->rowCount() && row < texts.size(); ++row)
        SetItemText(row, MOTOR_COL_PARAM, texts.at(row));
}

void TableVarMotor::GetRows(QList<ParamRowInfo *> &out) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        auto *info = new ParamRowInfo;
        info->name = GetItemText(row, MOTOR_COL_NAME);
        info->desc = GetItemText(row, MOTOR_COL_PARAM);
        // The numbers come from the cell texts, so a cell that is empty or no number gives 0.
        info->lower = GetItemText(row, MOTOR_COL_LOWER).toDouble();
        info->upper = GetItemText(row, MOTOR_COL_UPPER).toDouble();
        info->step = GetItemText(row, MOTOR_COL_STEP).toDouble();
        info->color.clear();
        out.append(info);
    }
}

void TableVarMotor::SetLinkedName(int row, const QString &name)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    SetItemText(row, MOTOR_COL_NAME, name);
    emit aboutPointChanged(row, name);
    // SetRow posts no such event; here the link itself was changed, and the event reaches the
    // engine later through its event queue.
    PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
}

void TableVarMotor::lowupReturnPressed()
{
    // Null when the slot is called directly or by something other than a line edit; nothing is
    // taken then.
    auto *edit = qobject_cast<QLineEdit *>(sender());
    const QModelIndex current = currentIndex();
    if (!edit || !current.isValid() || current.column() < MOTOR_COL_LOWER
        || current.column() > MOTOR_COL_STEP || current.row() == MOTOR_ROW_SWITCH)
        return;
    // A line edit finishes twice (Enter, then losing the focus as it closes): one answer.
    disconnect(edit, &QLineEdit::editingFinished, this, &TableVarMotor::lowupReturnPressed);
    double lower = 0;
    double upper = 0;
    double step = 0;
    // The signal carries all three limits even if one cell was edited, so the receiver can replace
    // the whole range at once.
    if (TakeLimitEdit(this, edit, current, MOTOR_COL_LOWER, lower, upper, step))
        emit lowerupperChanged(current.row(), lower, upper, step);
}

void TableVarMotor::changeEvent(QEvent *event)
{
    MyTableView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        SetHeaderLabels(HeaderTexts());
}
