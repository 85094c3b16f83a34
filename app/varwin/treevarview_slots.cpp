// TreeVarView: drops, the context menu, its dialogs and the slots of the cell editors.
#include "treevarview.h"

#include "celltip.h"
#include "delegateeditors.h"
#include "imainwindowhost.h"
#include "prompter.h"
#include "qcustomevent.h"
#include "refreshinterval.h"
#include "seldatadlg.h"
#include "selectpoint.h"
#include "tablevarview.h"
#include "valueeditseed.h"
#include "vardef.h"
#include "varhandle.h"
#include "watchmenu.h"

#include <QCursor>
#include <QDebug>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>

namespace {

// The row's variable as the editors and dialogs find it: the watched record, else any.
VarDef *EditedVar(const QString &name)
{
    VarHandle *engine = VarHandle::instance();
    VarDef *var = engine->FindViewVar(name);
    return var ? var : engine->FindVar(name);
}

} // namespace

// The text holds variable names joined by '$', so "a$b" stands for two variables. A drop from this
// same view moves the rows right here and answers CopyAction; with MoveAction, OnDragFinished
// would go on to remove the rows that were just placed. Names from elsewhere are added, and a drop
// that adds nothing counts as ignored.
Qt::DropAction TreeVarView::DropText(const QString &text, const QObject *source, int targetRow,
                                     Qt::DropAction proposed)
{
    const QStringList names = text.split(QLatin1Char('$'));
    if (source == this) {
        MoveRows(names, targetRow);
        return Qt::CopyAction;
    }
    return AddVars(names, true) > 0 ? proposed : Qt::IgnoreAction;
}

// Takes all the named top-level rows out first and puts them back as one block, in the order of
// names. With rows A B C D, dropping A on row 2 (C) starts with insertAt 2; taking row 0 lowers it
// to 1, and the result is B A C D. A name without a top-level row is skipped.
void TreeVarView::MoveRows(const QStringList &names, int targetRow)
{
    const auto topRow = [this](const QString &name) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QStandardItem *cell = m_model->item(row, VIEW_COL_NAME);
            if (cell && cell->text() == name)
                return row;
        }
        return -1;
    };
    // -1 stands for appending at the end, used for a drop below the last row or outside the rows.
    int insertAt = targetRow < 0 || targetRow >= m_model->rowCount() ? -1 : targetRow;
    // A row out of the model: its items belong to this list until insertRow hands them back to the
    // model, so nothing may return between the two loops.
    struct Taken
    {
        QList<QStandardItem *> items;
        bool expanded;
    };
    QList<Taken> taken;
    for (const QString &name : names) {
        // The search starts again after each take because the row numbers have shifted; it also
        // collects several rows that show the same name.
        for (int row = topRow(name); row >= 0; row = topRow(name)) {
            // The view forgets the expansion of a row that leaves the model, so it is read before
            // takeRow and set again after the insert.
            const bool expanded = isExpanded(m_model->index(row, 0));
            taken.append({m_model->takeRow(row), expanded});
            // The rows below the one taken move up by one.
            if (insertAt > row)
                --insertAt;
        }
    }
    for (const Taken &row : qAsConst(taken)) {
        int at = m_model->rowCount();
        // insertAt moves on with each row put back, which keeps the block in its order; without a
        // target each row goes to the end.
        if (insertAt >= 0 && insertAt <= m_model->rowCount())
            at = insertAt++;
        m_model->insertRow(at, row.items);
        setExpanded(m_model->index(at, 0), row.expanded);
    }
}

void TreeVarView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        QTreeView::dropEvent(event);
        return;
    }
    // Only top-level rows can be moved, so a drop on a member at any depth counts as a drop on the
    // top-level row above it.
    QModelIndex target = indexAt(event->pos());
    while (target.parent().isValid())
        target = target.parent();
    const Qt::DropAction action = DropText(event->mimeData()->text(), event->source(),
                                           target.isValid() ? target.row() : -1,
                                           event->proposedAction());
    // The action set here is what the drag's source gets as its result, so it has to be the one
    // DropText chose and not the proposed one.
    event->setDropAction(action);
    if (action == Qt::IgnoreAction)
        event->ignore();
    else
        event->accept();
}

// Completes a drag whose rows went to another place: only a MoveAction takes them out here. A
// copy, a cancelled drag and a reordering inside this view, which DropText reports as a copy,
// leave the rows alone.
void TreeVarView::OnDragFinished(Qt::DropAction result)
{
    if (result != Qt::MoveAction || m_dragText.isEmpty())
        return;
    for (const QString &name : m_dragText.split(QLatin1Char('$')))
        RemoveRowsByName(name);
    NotifyViewChange();
}

void TreeVarView::OnContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    // pos is in the view's coordinates and serves only to find the cell; the menu opens at the
    // cursor's global position.
    FillContextMenu(&menu, indexAt(pos));
    Prompter().ExecMenu(&menu, QCursor::pos());
}

void TreeVarView::FillContextMenu(QMenu *menu, const QModelIndex &cell)
{
    FillWatchMenu(this, menu, cell);
}

void TreeVarView::ClearStatistics()
{
    // The engine's statistics are reset for all variables, not just for those this view shows.
    VarHandle::instance()->ResetAllStats();
    ClearStats();
}

void TreeVarView::ChooseHiddenColumns()
{
    SelDataDlg dialog(this);
    dialog.setWindowTitle(tr("请勾选需要隐藏的列名称"));
    dialog.InitData({tr("列名称")}, GetHeaderLabels());
    // The hidden columns travel as one comma-separated string; the dialog works on the split list,
    // and its choice is joined the same way. Cancelling leaves the columns as they are.
    dialog.InitSeled(GetHiddenColumns().split(QLatin1Char(',')));
    if (Prompter().Exec(&dialog) == QDialog::Accepted)
        SetHiddenColumns(dialog.GetSelIndex().join(QLatin1Char(',')));
}

void TreeVarView::slotAdd()
{
    // SelectPoint fills in all three texts, but only the name is used to add the row.
    QString name;
    QString addr;
    QString width;
    if (SelectPoint(this, QString(), name, addr, width, POINT_ANY_NODE))
        AddVars({name}, true);
    else
        AddVars({}, true);
}

void TreeVarView::slotDel()
{
    RemoveSelectedRows();
    NotifyViewChange();
}

void TreeVarView::slotDelAll()
{
    if (Prompter().Question(this, tr("删除"), tr("是否删除全部变量?"),
                            QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        ClearRows();
    NotifyViewChange();
}

// The dialogs act on every selected row, whether or not the column they change is shown.
void TreeVarView::slotModiShowType()
{
    const QList<QModelIndex> rows = SelectedIndexes(VIEW_COL_NAME);
    if (rows.isEmpty())
        return;
    const QStringList items = ChoosableShowTypes();
    // The list opens on the first selected row's type; a text that is not among the choices gives
    // -1, no preselection.
    const int current = items.indexOf(GetCellText(rows.first(), VIEW_COL_SHOWTYPE));
    QString chosen;
    if (!Prompter().GetItem(this, tr("显示方式"), tr("请选择显示方式"), items, current, false,
                            chosen))
        return;
    for (const QModelIndex &index : rows) {
        VarDef *var = EditedVar(GetCellText(index, VIEW_COL_NAME));
        // A row that only holds members keeps its empty display type.
        if (!var || var->IsContainerOnly())
            continue;
        SetCellText(index, VIEW_COL_SHOWTYPE, chosen);
        var->SetShowTypeText(chosen);
        // The event is posted once per changed variable and carries the variable itself, while the
        // view's own notification follows once after the loop.
        PostToMainWindow(new QCustomEvent(EVENT_SHOWTYPE_SYNC, var));
    }
    NotifyShowTypeChange();
}

void TreeVarView::slotModiInterval()
{
    const QList<QModelIndex> rows = SelectedIndexes(VIEW_COL_NAME);
    if (rows.isEmpty())
        return;
    // The first selected row supplies the start text, and the one accepted interval then goes to
    // all selected rows. A refused text changes no row.
    QString text = GetCellText(rows.first(), VIEW_COL_INTERVAL);
    if (!Prompter().GetText(this, tr("刷新周期"), tr("请设置新的刷新周期"), text))
        return;
    QString interval;
    if (!AcceptIntervalText(this, text, &interval))
        return;
    for (const QModelIndex &index : rows)
        SetCellText(index, VIEW_COL_INTERVAL, interval);
}

void TreeVarView::slotModiColor()
{
    // An invalid colour means that none was chosen, and the rows keep theirs.
    const QColor color = AskCellColor(this);
    if (!color.isValid())
        return;
    for (const QModelIndex &index : SelectedIndexes(VIEW_COL_NAME))
        SetColorOfRow(index, color);
}

void TreeVarView::slotModiValue()
{
    const QList<QModelIndex> rows = SelectedIndexes(VIEW_COL_NAME);
    if (rows.isEmpty())
        return;
    // The dialog starts with the first row's value in full precision; accepting it as it stands
    // writes nothing.
    const QString seed = ValueEditorSeed(GetCellText(rows.first(), VIEW_COL_NAME), GetCellText(rows.first(), VIEW_COL_VALUE));
    QString text = seed;
    if (!Prompter().GetText(this, tr("写值"), tr("请写入新的值"), text) || text == seed)
        return;
    VarHandle *engine = VarHandle::instance();
    QStringList failed;
    // Each row is written on its own: a failure doesn't stop the later rows, and rows already
    // written keep their new value. The failures are gathered for a single message at the end.
    for (const QModelIndex &index : rows) {
        const QString name = GetCellText(index, VIEW_COL_NAME);
        QString stored;
        QString error;
        if (engine->WriteVar(name, text, stored, error)) {
            qInfo().noquote() << QStringLiteral("TreeVarView::slotModiValue, write ") + name
                              + QStringLiteral(" = ") + stored;
            // The cell takes the text the engine reports as stored, which may differ from what was
            // typed.
            SetCellText(index, VIEW_COL_VALUE, stored);
        } else {
            qWarning().noquote() << QStringLiteral("TreeVarView::slotModiValue, write failed: ")
                                     + name + QStringLiteral(" = ") + text + QStringLiteral(": ") + error;
            failed << name + QStringLiteral(": ") + error;
        }
    }
    if (failed.isEmpty())
        return;
    // Without a connection one plain message replaces the list, which would only repeat the same
    // cause for each row.
    Prompter().Warning(this, tr("写值"),
                       IsMainWindowConnected()
                           ? tr("以下变量写值失败:\n") + failed.join(QLatin1Char('\n'))
                           : tr("连接尚未启动"));
}

void TreeVarView::showTypeChanged(const QString &text)
{
    qDebug().noquote() << "TreeVarView::showTypeChanged to" << text;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    SetCellText(current, VIEW_COL_SHOWTYPE, text);
    VarDef *var = EditedVar(GetCellText(current, VIEW_COL_NAME));
    // The variable is changed and the others are told only when the type really differs, so a
    // repeated signal with the same text sends no further events.
    if (var && var->ShowTypeText() != text) {
        var->SetShowTypeText(text);
        NotifyShowTypeChange();
        PostToMainWindow(new QCustomEvent(EVENT_SHOWTYPE_SYNC, var));
    }
}

void TreeVarView::intervalReturnPressed()
{
    qInfo().noquote() << "TreeVarView::intervalReturnPressed";
    // A text that is no refresh interval never reaches the cell (CommitIntervalEdit).
    auto *edit = qobject_cast<QLineEdit *>(sender());
    // Only the validity matters here, hence no place for the parsed result. A sender that is not a
    // line edit is not checked and the change is reported.
    if (edit && !ParseRefreshInterval(edit->text(), nullptr))
        return;
    NotifyViewChange();
}

// Shared start of the unit and formula slots: gives the current row's variable and puts the new
// text into text. nullptr means there is nothing to apply, and the caller must then not use text.
// It relies on sender(), so it has to be called from within a slot that the editor's signal
// started.
VarDef *TreeVarView::FinishedEditVar(int column, QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    // QLineEdit emits editingFinished on Return, while it still has the focus, and again when it
    // loses the focus. Skipping the first keeps one edit from being applied twice.
    if (edit && edit->hasFocus())
        return nullptr;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return nullptr;
    // The editor's own text comes first, since the cell may not have been updated yet.
    text = edit ? edit->text() : GetCellText(current, column);
    return VarHandle::instance()->FindVar(GetCellText(current, VIEW_COL_NAME));
}

void TreeVarView::unitEditFinished()
{
    QString text;
    if (VarDef *var = FinishedEditVar(VIEW_COL_UNIT, text)) {
        var->SetUnit(text);
        PostToMainWindow(new QCustomEvent(EVENT_UNIT_SYNC, var));
    }
}

void TreeVarView::formulaEditFinished()
{
    QString text;
    if (VarDef *var = FinishedEditVar(VIEW_COL_FORMULA, text)) {
        var->SetFormula(text);
        // Statistics gathered under the old formula would otherwise be mixed with values of the
        // new one.
        var->ResetStats();
        PostToMainWindow(new QCustomEvent(EVENT_FORMULA_SYNC, var));
    }
}

void TreeVarView::valueEditFinished()
{
    // Ends the mark that the delegate set when it opened the editor, so the row can show samples
    // again.
    m_editingName.clear();
}

void TreeVarView::valueReturnPressed()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    auto *edit = qobject_cast<QLineEdit *>(sender());
    // The text is read from the editor because the cell doesn't take over the typed value; the
    // cell changes only after a successful write.
    const QString text = edit ? edit->text() : GetCellText(current, VIEW_COL_VALUE);
    // Enter on the value the editor started with writes nothing: that is what the target holds
    // (or, unconnected, what the cell shows).
    if (!IsEditorTextChanged(edit, text))
        return;
    WriteFromEditor(current, text, "TreeVarView::valueReturnPressed, write ");
}

void TreeVarView::comboValueChanged(const QString &text)
{
    CommitEnumValue(currentIndex(), text);
}

// Writes an enumeration choice. The text must differ from the cell's and be accepted for the
// entries of the variable's type; otherwise nothing reaches the target, and a text that doesn't
// fit is logged.
void TreeVarView::CommitEnumValue(const QModelIndex &index, const QString &text)
{
    // Cleared ahead of the checks, so that a choice that isn't written also releases the row.
    m_editingName.clear();
    if (!index.isValid() || text == GetCellText(index, VIEW_COL_VALUE))
        return;
    const QString name = GetCellText(index, VIEW_COL_NAME);
    const VarDef *var = EditedVar(name);
    if (!IsEnumEditorText(EnumItemTexts(var ? var->originType : QString()), text)) {
        qWarning().noquote() << QStringLiteral("TreeVarView::valueActivated, not written: ") + name
                                    + QStringLiteral(" = ") + text;
        return;
    }
    WriteFromEditor(index, text, "TreeVarView::valueActivated, write ");
}

// Last step of both value editors, the line edit and the enumeration list. The cell is changed
// only after the engine accepted the write; on a failure it keeps its former text and a tip at the
// value cell tells the reason. logPrefix names the calling slot in the log.
void TreeVarView::WriteFromEditor(const QModelIndex &index, const QString &text,
                                  const char *logPrefix)
{
    // index may point at any column of the row, while the tip belongs at the value cell.
    const QModelIndex cell = index.sibling(index.row(), VIEW_COL_VALUE);
    if (!IsMainWindowConnected()) {
        qInfo().noquote() << tr("连接尚未启动");
        ShowCellTip(this, cell, tr("写值失败: %1").arg(tr("连接尚未启动")));
        return;
    }
    const QString name = GetCellText(index, VIEW_COL_NAME);
    const QString value = EditorValueText(text);
    QString stored;
    QString error;
    if (VarHandle::instance()->WriteVar(name, value, stored, error)) {
        qInfo().noquote() << QLatin1String(logPrefix) + name + QStringLiteral(" = ") + stored;
        // The cell shows what the variable now holds (an enumerator's text as picked).
        SetCellText(index, VIEW_COL_VALUE, stored == value ? text : stored);
    } else {
        qWarning().noquote() << QLatin1String(logPrefix) + name + QStringLiteral(" = ") + value
                                     + QStringLiteral(" failed: ") + error;
        ShowCellTip(this, cell, tr("写值失败: %1").arg(error));
    }
}

void TreeVarView::slotColorSelected(const QColor &color)
{
    const QModelIndex current = currentIndex();
    // Without a colour item in the current row there is nothing to colour.
    if (!CellItem(current, VIEW_COL_COLOR))
        return;
    qDebug().noquote() << QStringLiteral("select color ") + color.name();
    SetColorOfRow(current, color);
}

void TreeVarView::SetColorOfRow(const QModelIndex &index, const QColor &color)
{
    // The name has the form "#rrggbb", so pure red is kept as "#ff0000" and any transparency is
    // dropped.
    SetCellText(index, VIEW_COL_COLOR, color.name());
    SetRowColor(index, color);
}
