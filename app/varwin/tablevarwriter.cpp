/*
 * Keeps a table of variables that the user can set by slider or by typing. Rows enter through
 * AddRow, AddRows or AddVars, pass the limit checks in AppendRow and start without a slider: its
 * range and last value wait in roles of the name cell until the row comes into view or RowSlider
 * asks for it. Incoming values reach the cell and the slider through ShowValue, while the user's
 * edits leave through VarHandle::WriteVar. A row is either pending or has an index widget, and
 * code that changes one state must change the other. m_editingRow holds batch values off the row
 * being typed in until valueEditFinished resets it.
 */
#include "tablevarwriter.h"

#include "addvarsbyname.h"
#include "celltip.h"
#include "flatui.h"
#include "imainwindowhost.h"
#include "limitedit.h"
#include "myslider.h"
#include "numbertext.h"
#include "paramrowinfo.h"
#include "prompter.h"
#include "qcustomevent.h"
#include "selectpoint.h"
#include "showtype.h"
#include "valueeditseed.h"
#include "tablevarview.h"
#include "valuecellfont.h"
#include "vardef.h"
#include "varhandle.h"
#include "writerdelegate.h"

#include <QCursor>
#include <QDebug>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QStandardItemModel>

#include <cmath>

namespace {

// Serves both as the smallest distance between limits and as the smallest step. A step of zero or
// below falls under it as well, so one comparison covers those cases.
constexpr double kMinSpan = 1e-6;

// Roles of the name cell while the row's slider is not made yet.
enum PendingSliderRole {
    // The four roles after this one have a meaning only while it is true. MakePendingSlider clears
    // all five together.
    ROLE_SLIDER_PENDING = Qt::UserRole + 40,
    ROLE_SLIDER_LOWER,
    ROLE_SLIDER_UPPER,
    ROLE_SLIDER_STEP,
    ROLE_SLIDER_VALUE, // the last value shown, invalid when none was
};

// A value of the batch in the value cell, a number the slider and the limit edits read back: a
// float's value at a float's precision (not the double it widens to), any other as a number.
QString ShownValueText(const VarDef *var, double value)
{
    // Widened to a double, the float 0.1 is 0.10000000149011612; the cast back gives NumberText
    // the float again. A variable with a formula, or a null var, takes the general path below.
    if (var && var->originShowType == SHOW_REAL && var->length == 4 && var->EvalFormula().isEmpty())
        return NumberText(float(value));
    return SteppedNumberText(value);
}

} // namespace

TableVarWriter::TableVarWriter(QWidget *parent) : MyTableView(parent)
{
    // Created before anything else because the overridden layout and scroll methods reach
    // MakeVisibleSliders, which uses m_model without a null check.
    m_model = new QStandardItemModel(this);
    // Headers before the view takes the model, as the watch views do.
    SetHeaderLabels(HeaderTexts());
    setModel(m_model);
    SetKeyColumn(WRITER_COL_NAME);
    setColumnWidth(WRITER_COL_DESC, 150);
    setColumnWidth(WRITER_COL_SLIDER, 80);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    setItemDelegate(new WriterDelegate(this));
    // The rows' sliders share one sheet, read once for the table, set where they are shown.
    viewport()->setStyleSheet(FlatUI::setSliderQss(nullptr, 10, QStringLiteral("#CDCDCD"), QStringLiteral("#1ABC9C"),
                                                   QStringLiteral("#1ABC9C"), QStringLiteral("#FFFFFF")));
    // DropText emits rowSorted after moving rows; this connection is what gives the moved rows new
    // sliders.
    connect(this, &TableVarWriter::rowSorted, this, &TableVarWriter::slotRowSorted);
}

QStringList TableVarWriter::HeaderTexts()
{
    return {tr("变量描述"), tr("最小值"), tr("最大值"), tr("步长"),
            tr("设定值"),   tr("设定值"), tr("变量名称"), tr("颜色")};
}

bool TableVarWriter::AddRow(const QString &name, const QString &desc, double lower,
                            double upper, double step, const QString &color)
{
    // The checks run left to right, so AppendRow, which does not look at the name, sees only a
    // name that is not empty and not yet in the table. Limits it refuses also give false.
    if (name.isEmpty() || ContainsItem(name) || !AppendRow(name, desc, lower, upper, step, color))
        return false;
    // In a hidden table the new row stays pending, and showEvent makes the slider later.
    if (isVisible())
        MakeVisibleSliders();
    return true;
}

int TableVarWriter::AddRows(const QList<ParamRowInfo> &rows)
{
    // The names in the table looked up in one set, not each in every row.
    const QStringList shown = ColumnTexts(WRITER_COL_NAME);
    QSet<QString> names(shown.begin(), shown.end());
    int added = 0;
    for (const ParamRowInfo &row : rows) {
        if (row.name.isEmpty() || names.contains(row.name)
            || !AppendRow(row.name, row.desc, row.lower, row.upper, row.step, row.color))
            continue;
        // Entered only after the row was appended, so a record refused for its limits does not
        // block a later one with the same name.
        names.insert(row.name);
        ++added;
    }
    // Done once after the loop, so the visible range is worked out once and not for each added
    // row.
    if (added > 0 && isVisible())
        MakeVisibleSliders();
    return added;
}

// Changes the record in place and may be called without a table. The difference of the limits is
// tested as well as the limits themselves, because -1e308 and 1e308 are both finite while their
// distance overflows to infinity. On false the record is left as it came.
bool TableVarWriter::TakenRow(ParamRowInfo &row)
{
    // Limits the slider cannot walk are not taken.
    if (!std::isfinite(row.lower) || !std::isfinite(row.upper) || !std::isfinite(row.step)
        || !std::isfinite(row.upper - row.lower))
        return false;
    // The upper limit is settled before the step, because a replaced step is derived from the
    // final range. Limits 5 and 5 with step 0 become 5 and 105, then the step becomes 100 / 100 =
    // 1.
    if (row.upper - row.lower < kMinSpan)
        row.upper += 100.0;
    if (row.step < kMinSpan)
        row.step = (row.upper - row.lower) / 100.0;
    if (row.desc.isEmpty())
        row.desc = row.name;
    return true;
}

// GetRows parses numbers out of cell text, so the limits take the same way through NumberText
// here. Expects a record that TakenRow has already accepted, since nothing is checked or replaced
// again.
ParamRowInfo TableVarWriter::SavedRow(const ParamRowInfo &taken)
{
    ParamRowInfo saved = taken;
    // The limits as their cells show them.
    saved.lower = NumberText(taken.lower).toDouble();
    saved.upper = NumberText(taken.upper).toDouble();
    saved.step = NumberText(taken.step).toDouble();
    return saved;
}

bool TableVarWriter::AppendRow(const QString &name, const QString &desc, double lower,
                               double upper, double step, const QString &color)
{
    ParamRowInfo taken{name, desc, lower, upper, step, color};
    // Refused before any item is allocated, so there is nothing to free on this path.
    if (!TakenRow(taken))
        return false;
    QList<QStandardItem *> row;
    // The order must match WriterColumn, since cells are addressed by those numbers. The null
    // entry leaves the slider column without an item, and the value cell starts at 0 until a value
    // is shown.
    row << new QStandardItem(taken.desc) << new QStandardItem(NumberText(taken.lower))
        << new QStandardItem(NumberText(taken.upper)) << new QStandardItem(NumberText(taken.step))
        << nullptr << new QStandardItem(QStringLiteral("0")) << new QStandardItem(name)
        << new QStandardItem(color);
    row.at(WRITER_COL_VALUE)->setFont(ValueCellFont());
    // The row is complete before it enters the model: each change to a row already shown
    // would be signalled to the view on its own.
    if (!color.isEmpty()) {
        // One brush shared by the row's cells.
        const QBrush foreground{QColor(color)};
        for (QStandardItem *item : qAsConst(row)) {
            // The slider column's entry is null and has to be stepped over.
            if (item)
                item->setForeground(foreground);
        }
    }
    MarkSliderPending(row.at(WRITER_COL_NAME), taken.lower, taken.upper, taken.step);
    // From here on the model owns the items.
    m_model->appendRow(row);
    return true;
}

void TableVarWriter::MarkSliderPending(int row, double lower, double upper, double step)
{
    MarkSliderPending(m_model->item(row, WRITER_COL_NAME), lower, upper, step);
}

void TableVarWriter::MarkSliderPending(QStandardItem *key, double lower, double upper, double step)
{
    // The overload above passes on whatever the model returns, which is null for a row that does
    // not exist.
    if (!key)
        return;
    key->setData(true, ROLE_SLIDER_PENDING);
    key->setData(lower, ROLE_SLIDER_LOWER);
    key->setData(upper, ROLE_SLIDER_UPPER);
    key->setData(step, ROLE_SLIDER_STEP);
    // Drops a value kept from an earlier pending state, so the next slider is not moved to it.
    key->setData(QVariant(), ROLE_SLIDER_VALUE);
}

// Turns a pending row into one with a slider. Returns null when the row is not pending, which
// includes a row that already has its slider, so it can be called repeatedly for the same rows
// without replacing a widget.
MySlider *TableVarWriter::MakePendingSlider(int row)
{
    QStandardItem *key = m_model->item(row, WRITER_COL_NAME);
    if (!key || !key->data(ROLE_SLIDER_PENDING).toBool())
        return nullptr;
    MySlider *slider = CreateSlider(key->text(), GetItemText(row, WRITER_COL_DESC),
                                    key->data(ROLE_SLIDER_LOWER).toDouble(),
                                    key->data(ROLE_SLIDER_UPPER).toDouble(),
                                    key->data(ROLE_SLIDER_STEP).toDouble());
    // Read before the loop below wipes the role. The roles are cleared before the widget is
    // placed, so a nested call to MakeVisibleSliders would find nothing left to make for this row.
    const QVariant shown = key->data(ROLE_SLIDER_VALUE);
    for (int role : {ROLE_SLIDER_PENDING, ROLE_SLIDER_LOWER, ROLE_SLIDER_UPPER, ROLE_SLIDER_STEP,
                     ROLE_SLIDER_VALUE})
        key->setData(QVariant(), role);
    // CreateSlider has set the range by now, so the value is applied to the final range. With no
    // value shown yet the slider keeps its starting position.
    if (shown.isValid())
        slider->SetRealValue(shown.toDouble());
    // The view takes ownership of the slider, and ExistingSlider finds it from now on.
    setIndexWidget(m_model->index(row, WRITER_COL_SLIDER), slider);
    return slider;
}

// Makes sliders only for the rows between the top and bottom edge of the viewport. It runs on
// every scroll and layout change, which stays cheap because rows that have a slider are passed
// over.
void TableVarWriter::MakeVisibleSliders()
{
    const int rows = m_model->rowCount();
    // A view not laid out yet shows no row: it makes the sliders once it has its size.
    if (rows == 0 || !isVisible() || viewport()->height() <= 0)
        return;
    int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    if (first < 0)
        first = 0;
    // rowAt gives -1 when the rows end above the bottom edge. Three rows of 30 pixels in a
    // viewport 300 high give -1 at y = 299, so last becomes 2.
    if (last < 0)
        last = rows - 1;
    for (int row = first; row <= last && row < rows; ++row) {
        // A hidden row stays pending until a later pass finds it shown.
        if (!isRowHidden(row))
            MakePendingSlider(row);
    }
}

void TableVarWriter::showEvent(QShowEvent *event)
{
    MyTableView::showEvent(event);
    MakeVisibleSliders();
}

void TableVarWriter::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, since rowAt answers for the current scroll position.
    MyTableView::scrollContentsBy(dx, dy);
    MakeVisibleSliders();
}

void TableVarWriter::updateGeometries()
{
    // Covers resizing and changes of layout, where rows can come into view without any scrolling.
    // The base class goes first so that the sizes read afterwards are current.
    MyTableView::updateGeometries();
    MakeVisibleSliders();
}

int TableVarWriter::AddVars(const QStringList &names)
{
    const int added = AddVarsByName(this, names, [this](const QString &name, const VarDef &var) {
        return AddRow(name, var.desc, 0.0, 100.0, 0.1, QString());
    });
    // AddRow and AddRows do not send this notice themselves, so code that calls them directly has
    // to do so where it is needed.
    if (added > 0)
        NotifyViewChange();
    return added;
}

MySlider *TableVarWriter::CreateSlider(const QString &name, const QString &desc, double lower,
                                       double upper, double step)
{
    auto *slider = new MySlider(this);
    slider->setOrientation(Qt::Horizontal);
    slider->setProperty("name", name);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->SetRange(lower, upper, step);
    slider->SetName(desc);
    // No row number is bound to the connection, because rows can move. The slot finds the row from
    // the sender instead.
    connect(slider, &MySlider::manuSetValue, this, &TableVarWriter::sliderManuSetValue);
    return slider;
}

// Unlike ExistingSlider this may create a widget, so loops over all rows use ExistingSlider to
// keep the unseen rows pending. The result is null for a row that does not exist.
MySlider *TableVarWriter::RowSlider(int row)
{
    if (MySlider *slider = ExistingSlider(row))
        return slider;
    return MakePendingSlider(row);
}

MySlider *TableVarWriter::ExistingSlider(int row) const
{
    return qobject_cast<MySlider *>(indexWidget(m_model->index(row, WRITER_COL_SLIDER)));
}

// Searches by widget, so the answer holds after rows were moved or removed. Gives -1 for null and
// for a slider already taken off its cell.
int TableVarWriter::RowOfSlider(const QObject *slider) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (slider && ExistingSlider(row) == slider)
            return row;
    }
    return -1;
}

bool TableVarWriter::GetRowLimits(int row, double &lower, double &upper, double &step) const
{
    if (row < 0 || row >= m_model->rowCount())
        return false;
    lower = GetItemText(row, WRITER_COL_LOWER).toDouble();
    upper = GetItemText(row, WRITER_COL_UPPER).toDouble();
    step = GetItemText(row, WRITER_COL_STEP).toDouble();
    // A cell whose text is not a number reads as 0, so an empty step cell also ends up as 0.01.
    if (step < kMinSpan)
        step = 0.01;
    return true;
}

void TableVarWriter::GetRows(QList<ParamRowInfo *> &out) const
{
    // Appends to what the list already holds. The step is the one in the cell, without the
    // replacement GetRowLimits makes.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        auto *info = new ParamRowInfo;
        info->name = GetItemText(row, WRITER_COL_NAME);
        info->desc = GetItemText(row, WRITER_COL_DESC);
        info->lower = GetItemText(row, WRITER_COL_LOWER).toDouble();
        info->upper = GetItemText(row, WRITER_COL_UPPER).toDouble();
        info->step = GetItemText(row, WRITER_COL_STEP).toDouble();
        info->color = GetItemText(row, WRITER_COL_COLOR);
        out.append(info);
    }
}

void TableVarWriter::ShowValue(int row, double value, const QString &text)
{
    SetItemText(row, WRITER_COL_VALUE, text);
    // A pending row keeps the value in its role, where MakePendingSlider picks it up, so showing a
    // value never creates a slider. If the row is not pending, the role is cleared.
    if (MySlider *slider = ExistingSlider(row))
        slider->SetRealValue(value);
    else if (QStandardItem *key = m_model->item(row, WRITER_COL_NAME))
        key->setData(key->data(ROLE_SLIDER_PENDING).toBool() ? QVariant(value) : QVariant(), ROLE_SLIDER_VALUE);
}

void TableVarWriter::ApplyValues(const QMap<QString, QString> &values)
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const MySlider *slider = ExistingSlider(row);
        // Overwriting the cell or moving the slider here would work against the user's own input.
        // A pending row has no slider and so cannot be active.
        if (row == m_editingRow || (slider && slider->IsUserActive()))
            continue;
        const auto found = values.constFind(GetItemText(row, WRITER_COL_NAME));
        // The cell takes the text unchanged while the slider takes its number, so text that is not
        // a number puts 0 to the slider.
        if (found != values.constEnd())
            ShowValue(row, found->toDouble(), *found);
    }
}

void TableVarWriter::UpdateValues(const SampleBatch &batch)
{
    if (batch.isEmpty())
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const MySlider *slider = ExistingSlider(row);
        // Tested before the lookup, so a skipped row costs no search in the batch.
        if (row == m_editingRow || (slider && slider->IsUserActive()))
            continue;
        double value = 0;
        QString text;
        if (BatchValue(batch, GetItemText(row, WRITER_COL_NAME), value, text))
            ShowValue(row, value, text);
    }
}

// Takes the last entry of the samples as the newest. On false, value and text are left untouched.
bool TableVarWriter::BatchValue(const SampleBatch &batch, const QString &name, double &value, QString &text)
{
    const VarSamples *entry = batch.value(name);
    if (!entry || entry->values.isEmpty())
        return false;
    value = entry->values.last().ToDouble();
    text = ShownValueText(entry->var, value);
    return true;
}

void TableVarWriter::ShowNamedValue(const QString &name, double value, const QString &text)
{
    // Goes straight to ShowValue, without the tests for the edited row and an active slider. A
    // name without a row is ignored.
    const int row = FindRowByKey(name);
    if (row >= 0)
        ShowValue(row, value, text);
}

Qt::DropAction TableVarWriter::DropText(const QString &text, const QObject *source,
                                        int targetRow, Qt::DropAction proposed)
{
    // Empty parts are dropped, so "a$$b$" gives just a and b.
    const QStringList names = text.split(QLatin1Char('$'), Qt::SkipEmptyParts);
    if (source == this) {
        MoveRowsByKey(names, targetRow);
        emit rowSorted();
        // OnDragFinished removes the dragged names when the result is MoveAction. Returning that
        // here would delete the rows that were just moved.
        return Qt::CopyAction;
    }
    return AddVars(names) > 0 ? proposed : Qt::IgnoreAction;
}

void TableVarWriter::OnDragFinished(Qt::DropAction result)
{
    if (result != Qt::MoveAction || m_dragText.isEmpty())
        return;
    // Only a move accepted elsewhere gets here. Rows are removed by name, so positions that
    // shifted during the drag do not matter.
    for (const QString &name : m_dragText.split(QLatin1Char('$'), Qt::SkipEmptyParts))
        RemoveRowsByKey(name);
    NotifyViewChange();
}

void TableVarWriter::OnContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    FillContextMenu(&menu, indexAt(pos).isValid());
    Prompter().ExecMenu(&menu, QCursor::pos());
}

void TableVarWriter::FillContextMenu(QMenu *menu, bool onCell)
{
    menu->addAction(tr("添加测点"), this, &TableVarWriter::slotAdd);
    menu->addSeparator();
    if (onCell)
        menu->addAction(tr("删除"), this, &TableVarWriter::slotDel);
    else
        menu->addAction(tr("删除全部"), this, &TableVarWriter::slotDelAll);
}

void TableVarWriter::slotAdd()
{
    QString name;
    QString addr;
    QString width;
    // Only the name is passed on, and AddVars looks up the variable by it. A false result adds
    // nothing.
    if (SelectPoint(this, QString(), name, addr, width, POINT_LEAVES_ONLY))
        AddVars({name});
}

void TableVarWriter::slotDel()
{
    // With nothing selected no notice is sent, as the rows did not change.
    if (SelectedRows().isEmpty())
        return;
    RemoveSelectedRows();
    NotifyViewChange();
}

void TableVarWriter::slotDelAll()
{
    if (Prompter().Question(this, tr("删除"), tr("是否删除全部变量?"),
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    RemoveAllRows();
    NotifyViewChange();
}

void TableVarWriter::slotRowSorted()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        double lower = 0;
        double upper = 0;
        double step = 0;
        // The limits are read back from the cells, since these also hold what the user typed after
        // the row was added.
        GetRowLimits(row, lower, upper, step);
        // Every row starts again with a new slider at its lower limit.
        if (MySlider *old = ExistingSlider(row)) {
            // Once the widget is off its cell, ExistingSlider returns null and the row can count
            // as pending again. Deletion waits for the event loop, so the old slider is hidden
            // until then.
            setIndexWidget(m_model->index(row, WRITER_COL_SLIDER), nullptr);
            old->hide();
            old->deleteLater();
        }
        MarkSliderPending(row, lower, upper, step);
    }
    // Needed after the loop because moved rows may all stay in view, with no scroll to trigger it.
    MakeVisibleSliders();
}

// Handles Enter in a value editor, whose line edit is the sender. Without one the text is taken
// from the value cell. An unchanged text and a number that is not finite both end the method
// before any write.
void TableVarWriter::valueReturnPressed()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    auto *edit = qobject_cast<QLineEdit *>(sender());
    // Enter on the value the editor started with writes nothing (and leaves the slider).
    if (edit && !IsEditorTextChanged(edit, edit->text()))
        return;
    const QString name = GetItemText(row, WRITER_COL_NAME);
    const QString value =
        EditorValueText(edit ? edit->text() : GetItemText(row, WRITER_COL_VALUE)).trimmed();
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    // "inf" and "nan" parse as numbers, so isNumber alone would let them through. Text that does
    // not parse is not stopped here and goes on to WriteVar.
    if (isNumber && !std::isfinite(number)) {
        qWarning().noquote() << QStringLiteral("TableVarWriter::valueReturnPressed, refused ")
                                    + name + QStringLiteral(" = ") + value;
        return;
    }
    QString stored;
    QString error;
    // With no target connected WriteVar is not called at all. When it fails, error supplies the
    // text for both the log and the tip at the cell.
    if (IsMainWindowConnected() && !VarHandle::instance()->WriteVar(name, value, stored, error)) {
        qWarning().noquote() << QStringLiteral("TableVarWriter::valueReturnPressed, write failed: ")
                                    + name + QStringLiteral(" = ") + value + QStringLiteral(": ") + error;
        ShowCellTip(this, m_model->index(row, WRITER_COL_VALUE), tr("写值失败: %1").arg(error));
    }
    if (MySlider *slider = RowSlider(row))
        slider->SetRealValue(number);
    qInfo().noquote() << QStringLiteral("TableVarWriter::valueReturnPressed, write ") + name
                             + QStringLiteral(" = ") + value;
}

void TableVarWriter::valueEditFinished()
{
    // No row has the number -1, so incoming values reach every row again unless its slider is
    // active.
    m_editingRow = -1;
}

void TableVarWriter::lowupReturnPressed()
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    const QModelIndex current = currentIndex();
    // The row and column come from the current cell, not from the editor, so the current cell must
    // still be one of the three limit columns.
    if (!edit || !current.isValid() || current.column() < WRITER_COL_LOWER
        || current.column() > WRITER_COL_STEP)
        return;
    // A line edit finishes twice (Enter, then losing the focus as it closes): one answer.
    disconnect(edit, &QLineEdit::editingFinished, this, &TableVarWriter::lowupReturnPressed);
    double lower = 0;
    double upper = 0;
    double step = 0;
    // On false the slider keeps its old range.
    if (!TakeLimitEdit(this, edit, current, WRITER_COL_LOWER, lower, upper, step))
        return;
    // RowSlider is used so that a pending row gets its slider now. Otherwise its roles would keep
    // the old limits and a slider made later would use them.
    if (MySlider *slider = RowSlider(current.row())) {
        slider->SetRange(lower, upper, step);
        // Set after the range, so that the position is worked out from the new limits.
        slider->SetRealValue(GetItemText(current.row(), WRITER_COL_VALUE).toDouble());
    }
}

// Receives the value when the user moves a slider. The same stepped text is written to the
// variable and shown in the cell, so the two cannot differ by rounding.
void TableVarWriter::sliderManuSetValue(double value)
{
    qDebug().noquote() << "sliderManuSetValue1: " << value;
    const int row = RowOfSlider(sender());
    // The sender is no longer on a cell, as after slotRowSorted replaced it, so there is no row to
    // write for.
    if (row < 0)
        return;
    if (!std::isfinite(value)) {
        qWarning().noquote() << QStringLiteral("TableVarWriter::sliderManuSetValue, refused ")
                                    + QString::number(value);
        return;
    }
    const QString text = SteppedNumberText(value);
    const QString name = GetItemText(row, WRITER_COL_NAME);
    if (IsMainWindowConnected() && !VarHandle::instance()->WriteVar(name, text))
        qWarning().noquote() << QStringLiteral("TableVarWriter::sliderManuSetValue, write failed: ")
                                    + name + QStringLiteral(" = ") + text;
    // Only the cell is set, not the slider through ShowValue, because the value came from that
    // slider.
    SetItemText(row, WRITER_COL_VALUE, text);
}

void TableVarWriter::slotColorSelected(const QColor &color)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // The name in the form "#rrggbb" is what GetRows reads back as the row's colour; the call
    // below only changes how the row looks.
    SetItemText(current.row(), WRITER_COL_COLOR, color.name());
    SetRowColor(current.row(), color);
}

void TableVarWriter::changeEvent(QEvent *event)
{
    MyTableView::changeEvent(event);
    // tr() gives the text of the moment it is called, so the headers must be fetched again after a
    // language change.
    if (event->type() == QEvent::LanguageChange)
        SetHeaderLabels(HeaderTexts());
}

// Called after rows were added by name, dragged away or deleted, but not after a mere reordering,
// which leaves the set of variables the same.
void TableVarWriter::NotifyViewChange()
{
    PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
}
