/*
 * Creates the in-place editors of the watch tree and decides how their content is taken over.
 * Opening a value editor marks the variable as being edited in the view, fills the editor with its
 * start text and keeps that text on it for the later comparison. A confirmed line edit goes
 * straight to the view's slots, a picked enumeration entry through the commit path to
 * setModelData. The mark is lifted when the edit finishes or, at the latest, when the editor is
 * destroyed.
 */
#include "treeviewdelegate.h"

#include "delegateeditors.h"
#include "treevarview.h"
#include "valueeditseed.h"
#include "vardef.h"
#include "varhandle.h"
#include "varviewcolumn.h"
#include "watchsettingeditor.h"

#include <QComboBox>
#include <QLineEdit>

TreeViewDelegate::TreeViewDelegate(TreeVarView *view) : WatchCellDelegate(view), m_view(view)
{
}

TreeViewDelegate::~TreeViewDelegate() = default;

QWidget *TreeViewDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    // m_view is a guarded pointer and becomes null once the view is gone.
    TreeVarView *view = m_view;
    if (!view)
        return nullptr;
    VarHandle *engine = VarHandle::instance();
    const QString name = view->GetCellText(index, VIEW_COL_NAME);
    switch (index.column()) {
    case VIEW_COL_DESC:
        return new QLineEdit(parent);
    case VIEW_COL_VALUE: {
        view->SetEditingName(name);
        QWidget *editor = nullptr;
        if (view->GetCellText(index, VIEW_COL_SHOWTYPE) == QLatin1String("Enum")) {
            const VarDef *var = engine->FindViewVar(name);
            if (!var)
                var = engine->FindVar(name);
            MyEnumCombo *combo = MakeEnumCombo(parent, var ? var->originType : QString());
            PlaceComboOnCell(combo, option.rect);
            const QString seed = ValueEditorSeed(name, index.data().toString());
            combo->setEditText(seed);
            // Must be the same text the editor shows, or an untouched editor would count as
            // changed.
            SetEditorSeed(combo, seed);
            connect(combo, &MyEnumCombo::entryPicked, this, &WatchCellDelegate::CommitAndCloseEditor);
            editor = combo;
        } else {
            auto *edit = new QLineEdit(parent);
            const QString seed = ValueEditorSeed(name, index.data().toString());
            edit->setText(seed);
            SetEditorSeed(edit, seed);
            connect(edit, &QLineEdit::returnPressed, view, &TreeVarView::valueReturnPressed);
            connect(edit, &QLineEdit::editingFinished, view, &TreeVarView::valueEditFinished);
            editor = edit;
        }
        // An editor closed without a choice (Escape) still lets the row show samples again.
        connect(editor, &QObject::destroyed, view, [view, name] {
            // The view may destroy an editor only after another one was opened. Comparing the
            // names keeps the late signal from lifting the mark of a different variable's editor.
            if (view->EditingName() == name)
                view->SetEditingName(QString());
        });
        return editor;
    }
    case VIEW_COL_SHOWTYPE: {
        // A row that only holds members has no display type of its own.
        const VarDef *var = engine->FindVar(name);
        if (var && var->IsContainerOnly())
            return nullptr;
        return MakeWatchSettingEditor(view, parent, option, index);
    }
    default:
        return MakeWatchSettingEditor(view, parent, option, index);
    }
}

void TreeViewDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    // CommitWatchEditor gets the first chance; only an editor it doesn't handle falls through to
    // the base class.
    if (m_view && CommitWatchEditor(m_view.data(), editor, model, index))
        return;
    WatchCellDelegate::setModelData(editor, model, index);
}
