/*
 * Supplies the editors of the watch table and passes finished edits on. Description and value
 * editors are built in createEditor, the other columns come from MakeWatchSettingEditor, and
 * setModelData offers each edit to CommitWatchEditor before the base class. Opening a value editor
 * also records its row in the view.
 */
#include "tableviewdelegate.h"

#include "delegateeditors.h"
#include "tablevarview.h"
#include "valueeditseed.h"
#include "vardef.h"
#include "varhandle.h"
#include "watchsettingeditor.h"

#include <QComboBox>
#include <QLineEdit>

TableViewDelegate::TableViewDelegate(TableVarView *view) : WatchCellDelegate(view), m_view(view)
{
}

TableViewDelegate::~TableViewDelegate() = default;

QWidget *TableViewDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    TableVarView *view = m_view;
    // The QPointer turns null once the view is destroyed, and then no editor is made.
    if (!view)
        return nullptr;
    const int row = index.row();
    switch (index.column()) {
    case VIEW_COL_DESC:
        return new QLineEdit(parent);
    case VIEW_COL_VALUE: {
        view->SetEditingRow(row);
        if (view->GetItemText(row, VIEW_COL_SHOWTYPE) == QLatin1String("Enum")) {
            const VarDef *var =
                VarHandle::instance()->FindViewVar(view->GetItemText(row, VIEW_COL_NAME));
            // A variable that is not found gives an empty type name, so the null pointer is never
            // followed.
            MyEnumCombo *combo = MakeEnumCombo(parent, var ? var->originType : QString());
            PlaceComboOnCell(combo, option.rect);
            combo->clearEditText();
            SetEditorSeed(combo, QString());
            connect(combo, &MyEnumCombo::entryPicked, this, &WatchCellDelegate::CommitAndCloseEditor);
            return combo;
        }
        auto *edit = new QLineEdit(parent);
        const QString seed =
            ValueEditorSeed(view->GetItemText(row, VIEW_COL_NAME), index.data().toString());
        edit->setText(seed);
        // The same text is stored as the seed, so a later comparison can tell whether the user
        // changed anything.
        SetEditorSeed(edit, seed);
        // On Enter a QLineEdit emits returnPressed before editingFinished, so the value is handled
        // before the edit is reported as over. Losing the focus emits only the second.
        connect(edit, &QLineEdit::returnPressed, view, &TableVarView::valueReturnPressed);
        connect(edit, &QLineEdit::editingFinished, view, &TableVarView::valueEditFinished);
        return edit;
    }
    default:
        return MakeWatchSettingEditor(view, parent, option, index);
    }
}

void TableViewDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    // True means the edit is dealt with, and the base class must not store it again.
    if (m_view && CommitWatchEditor(m_view.data(), editor, model, index))
        return;
    WatchCellDelegate::setModelData(editor, model, index);
}
