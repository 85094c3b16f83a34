// TableVarView: the context menu, its dialogs and the slots of the cell editors.
#include "tablevarview.h"

#include "celltip.h"
#include "delegateeditors.h"
#include "imainwindowhost.h"
#include "prompter.h"
#include "qcustomevent.h"
#include "refreshinterval.h"
#include "seldatadlg.h"
#include "selectpoint.h"
#include "valueeditseed.h"
#include "vardef.h"
#include "varhandle.h"
#include "watchmenu.h"

#include <QCursor>
#include <QDebug>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>

// The cell comes from the given position, the popup place from the mouse cursor. The menu lives on
// the stack, so it is gone once the call returns and its entries must not be kept.
void TableVarView::OnContextMenu(const QPoint &pos)
{
    const QModelIndex cell = indexAt(pos);
    QMenu menu(this);
    FillContextMenu(&menu, cell.isValid(), cell);
    Prompter().ExecMenu(&menu, QCursor::pos());
}

void TableVarView::FillContextMenu(QMenu *menu, bool onCell, const QModelIndex &cell)
{
    // An invalid index stands for the empty area, whatever index the caller passed along.
    FillWatchMenu(this, menu, onCell ? cell : QModelIndex());
}

void TableVarView::ClearStatistics()
{
    // The engine is reset before the cells are blanked. Average cells fill again with the next
    // batch, minimum and maximum once the record has counted a sample.
    VarHandle::instance()->ResetAllStats();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        SetItemText(row, VIEW_COL_AVG, QString());
        SetItemText(row, VIEW_COL_MAX, QString());
        SetItemText(row, VIEW_COL_MIN, QString());
    }
}

void TableVarView::ChooseHiddenColumns()
{
    SelDataDlg dialog(this);
    dialog.setWindowTitle(tr("请勾选需要隐藏的列名称"));
    dialog.InitData({tr("列名称")}, GetHeaderLabels());
    // Hidden columns travel as one comma-separated text: it is split to preset the ticks and
    // joined again on acceptance. Cancelling leaves the columns as they are.
    dialog.InitSeled(GetHiddenColumns().split(QLatin1Char(',')));
    if (Prompter().Exec(&dialog) == QDialog::Accepted)
        SetHiddenColumns(dialog.GetSelIndex().join(QLatin1Char(',')));
}

void TableVarView::slotAdd()
{
    QString name;
    QString addr;
    QString width;
    // A cancelled choice still calls AddVars with an empty list, which adds no row but posts the
    // view change.
    if (SelectPoint(this, QString(), name, addr, width, POINT_LEAVES_ONLY))
        AddVars({name});
    else
        AddVars({});
}

void TableVarView::slotDel()
{
    RemoveSelectedRows();
    NotifyViewChange();
}

void TableVarView::slotDelAll()
{
    if (Prompter().Question(this, tr("删除"), tr("是否删除全部变量?"),
                            QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        RemoveAllRows();
    // Posted whatever the answer was, so the engine is told to look again even when the rows
    // stayed.
    NotifyViewChange();
}

void TableVarView::slotModiShowType()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    const QStringList items = ChoosableShowTypes();
    // The first selected row supplies the preselected entry; a text that is not among the choices
    // gives -1.
    const int current = items.indexOf(GetItemText(rows.first(), VIEW_COL_SHOWTYPE));
    QString chosen;
    if (!Prompter().GetItem(this, tr("显示方式"), tr("请选择显示方式"), items, current, false,
                            chosen))
        return;
    VarHandle *engine = VarHandle::instance();
    for (int row : rows) {
        SetItemText(row, VIEW_COL_SHOWTYPE, chosen);
        // The cell has its new text even if the engine does not know the variable; the record and
        // the sync event need a known one.
        if (VarDef *var = engine->FindViewVar(GetItemText(row, VIEW_COL_NAME))) {
            var->SetShowTypeText(chosen);
            PostToMainWindow(new QCustomEvent(EVENT_SHOWTYPE_SYNC, var));
        }
    }
    // One notice after the loop covers all rows, while the main window gets an event per variable.
    NotifyShowTypeChange();
}

void TableVarView::slotModiInterval()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    QString text = GetItemText(rows.first(), VIEW_COL_INTERVAL);
    if (!Prompter().GetText(this, tr("刷新周期"), tr("请设置新的刷新周期"), text))
        return;
    QString interval;
    // The text is checked once, before any cell changes, so a refused interval leaves all selected
    // rows as they were.
    if (!AcceptIntervalText(this, text, &interval))
        return;
    for (int row : rows)
        SetItemText(row, VIEW_COL_INTERVAL, interval);
}

void TableVarView::slotModiColor()
{
    const QColor color = AskCellColor(this);
    // An invalid colour means none was chosen, and the rows keep theirs.
    if (!color.isValid())
        return;
    for (int row : SelectedRows())
        SetColorOfRow(row, color);
}

void TableVarView::slotModiValue()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    // The dialog starts with the first row's value in full precision; accepting it as it stands
    // writes nothing.
    const QString seed = ValueEditorSeed(GetItemText(rows.first(), VIEW_COL_NAME), GetItemText(rows.first(), VIEW_COL_VALUE));
    QString text = seed;
    if (!Prompter().GetText(this, tr("写值"), tr("请写入新的值"), text) || text == seed)
        return;
    VarHandle *engine = VarHandle::instance();
    QStringList failed;
    // The same text goes to each selected variable. A failed write does not stop the loop: its
    // cell keeps the old value, its reason is collected, and the remaining rows are still tried.
    for (int row : rows) {
        const QString name = GetItemText(row, VIEW_COL_NAME);
        QString stored;
        QString error;
        if (engine->WriteVar(name, text, stored, error)) {
            qInfo().noquote() << QStringLiteral("TableVarView::slotModiValue, write ") + name
                              + QStringLiteral(" = ") + stored;
            SetItemText(row, VIEW_COL_VALUE, stored);
        } else {
            qWarning().noquote() << QStringLiteral("TableVarView::slotModiValue, write failed: ")
                                     + name + QStringLiteral(" = ") + text + QStringLiteral(": ") + error;
            failed << name + QStringLiteral(": ") + error;
        }
    }
    if (failed.isEmpty())
        return;
    // Without a connection one general message replaces the list of names, as the reason is then
    // the same for all of them.
    Prompter().Warning(this, tr("写值"),
                       IsMainWindowConnected()
                           ? tr("以下变量写值失败:\n") + failed.join(QLatin1Char('\n'))
                           : tr("连接尚未启动"));
}

void TableVarView::showTypeChanged(const QString &text)
{
    qDebug().noquote() << "TableVarView::showTypeChanged to" << text;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    SetItemText(current.row(), VIEW_COL_SHOWTYPE, text);
    VarDef *var = VarHandle::instance()->FindViewVar(GetItemText(current.row(), VIEW_COL_NAME));
    // The record is compared after the cell is set, so choosing the type it already has posts no
    // events.
    if (var && var->ShowTypeText() != text) {
        var->SetShowTypeText(text);
        NotifyShowTypeChange();
        PostToMainWindow(new QCustomEvent(EVENT_SHOWTYPE_SYNC, var));
    }
}

void TableVarView::intervalReturnPressed()
{
    qInfo().noquote() << "TableVarView::intervalReturnPressed";
    // A text that is no refresh interval never reaches the cell (CommitIntervalEdit).
    auto *edit = qobject_cast<QLineEdit *>(sender());
    // Only a line edit's text is checked; a call without such a sender goes straight on to the
    // notice.
    if (edit && !ParseRefreshInterval(edit->text(), nullptr))
        return;
    NotifyViewChange();
}

VarDef *TableVarView::FinishedEditVar(int column, QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    // Qt emits editingFinished on Enter, with the focus still in the editor, and on losing the
    // focus. Waiting for the focus to go lets an edit count once, when it is really over.
    if (edit && edit->hasFocus())
        return nullptr;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return nullptr;
    // Set only past the checks above, so callers must use the text only when they get a variable
    // back.
    text = edit ? edit->text() : GetItemText(current.row(), column);
    return VarHandle::instance()->FindVar(GetItemText(current.row(), VIEW_COL_NAME));
}

void TableVarView::unitEditFinished()
{
    QString text;
    if (VarDef *var = FinishedEditVar(VIEW_COL_UNIT, text)) {
        // The record is changed before the event is posted, because the event carries the record
        // and its receiver reads the unit later.
        var->SetUnit(text);
        PostToMainWindow(new QCustomEvent(EVENT_UNIT_SYNC, var));
    }
}

void TableVarView::formulaEditFinished()
{
    QString text;
    if (VarDef *var = FinishedEditVar(VIEW_COL_FORMULA, text)) {
        var->SetFormula(text);
        // Average, minimum and maximum gathered under the old formula must not mix with values
        // computed by the new one.
        var->ResetStats();
        PostToMainWindow(new QCustomEvent(EVENT_FORMULA_SYNC, var));
    }
}

void TableVarView::valueEditFinished()
{
    // Rows count from 0, so -1 matches none and UpdateValues refreshes the row again.
    m_editingRow = -1;
}

void TableVarView::valueReturnPressed()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // Called without a line edit as sender, the slot falls back on the text in the cell.
    auto *edit = qobject_cast<QLineEdit *>(sender());
    const QString text = edit ? edit->text() : GetItemText(current.row(), VIEW_COL_VALUE);
    // Enter on the value the editor started with writes nothing: that is what the target holds
    // (or, unconnected, what the cell shows).
    if (!IsEditorTextChanged(edit, text))
        return;
    WriteFromEditor(current.row(), text, "TableVarView::valueReturnPressed, write ");
}

void TableVarView::comboValueChanged(const QString &text)
{
    CommitEnumValue(currentIndex(), text);
}

void TableVarView::CommitEnumValue(const QModelIndex &index, const QString &text)
{
    // Cleared ahead of the checks, so the row resumes its updates even when the text is unchanged,
    // refused or fails to be written.
    m_editingRow = -1;
    if (!index.isValid() || text == GetItemText(index.row(), VIEW_COL_VALUE))
        return;
    const QString name = GetItemText(index.row(), VIEW_COL_NAME);
    const VarDef *var = VarHandle::instance()->FindViewVar(name);
    // An unknown variable is checked with an empty type name, so the lookup never touches a null
    // record.
    if (!IsEnumEditorText(EnumItemTexts(var ? var->originType : QString()), text)) {
        qWarning().noquote() << QStringLiteral("TableVarView::valueActivated, not written: ") + name
                                    + QStringLiteral(" = ") + text;
        return;
    }
    WriteFromEditor(index.row(), text, "TableVarView::valueActivated, write ");
}

void TableVarView::WriteFromEditor(int row, const QString &text, const char *logPrefix)
{
    const QModelIndex cell = m_model->index(row, VIEW_COL_VALUE);
    // Tested before the write, so an unconnected attempt leaves the cell alone and tells the user
    // by a tip at the cell instead of a dialog.
    if (!IsMainWindowConnected()) {
        qInfo().noquote() << tr("连接尚未启动");
        ShowCellTip(this, cell, tr("写值失败: %1").arg(tr("连接尚未启动")));
        return;
    }
    const QString name = GetItemText(row, VIEW_COL_NAME);
    // The target gets the number without its label, while the full text is kept for the cell.
    // Picking "3:RUN" writes "3"; if "3" is stored the cell shows "3:RUN", but if the variable
    // ends up holding "4" it shows "4".
    const QString value = EditorValueText(text);
    QString stored;
    QString error;
    if (VarHandle::instance()->WriteVar(name, value, stored, error)) {
        qInfo().noquote() << QLatin1String(logPrefix) + name + QStringLiteral(" = ") + stored;
        // The cell shows what the variable now holds (an enumerator's text as picked).
        SetItemText(row, VIEW_COL_VALUE, stored == value ? text : stored);
    } else {
        qWarning().noquote() << QLatin1String(logPrefix) + name + QStringLiteral(" = ") + value
                                     + QStringLiteral(" failed: ") + error;
        // The cell text is not touched on failure, so it goes on showing the value from before the
        // attempt.
        ShowCellTip(this, cell, tr("写值失败: %1").arg(error));
    }
}

void TableVarView::slotColorSelected(const QColor &color)
{
    const QModelIndex current = currentIndex();
    // A row without a colour item has nowhere to keep the choice, so it is left unpainted too.
    if (!current.isValid() || !m_model->item(current.row(), VIEW_COL_COLOR))
        return;
    qDebug().noquote() << QStringLiteral("select color ") + color.name();
    SetColorOfRow(current.row(), color);
}
