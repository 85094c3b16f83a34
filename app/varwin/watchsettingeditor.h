#pragma once

#include "delegateeditors.h"
#include "imainwindowhost.h"
#include "valueeditseed.h"
#include "varviewcolumn.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QModelIndex>
#include <QStyleOptionViewItem>

// The editors of the setting columns that the watch table's and the watch tree's delegates
// share: unit and formula edits that report to the view when they finish, the display-type
// list (reporting the chosen name), the interval edit (none while a target is connected,
// reporting Return; the cell takes its text only when it is a refresh interval) and, for the
// colour cell, the colour dialog whose choice goes straight to the view (no editor). Null for
// any other column.
template <class View>
QWidget *MakeWatchSettingEditor(View *view, QWidget *parent, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    switch (index.column()) {
    case VIEW_COL_UNIT: {
        auto *edit = new QLineEdit(parent);
        QObject::connect(edit, &QLineEdit::editingFinished, view, &View::unitEditFinished);
        return edit;
    }
    case VIEW_COL_FORMULA: {
        QLineEdit *edit = MakeFormulaEdit(parent);
        QObject::connect(edit, &QLineEdit::editingFinished, view, &View::formulaEditFinished);
        return edit;
    }
    case VIEW_COL_SHOWTYPE: {
        QComboBox *combo = MakeShowTypeCombo(parent, index.data().toString());
        PlaceComboOnCell(combo, option.rect);
        QObject::connect(combo, &QComboBox::textActivated, view, &View::showTypeChanged);
        return combo;
    }
    case VIEW_COL_INTERVAL: {
        IMainWindowHost *window = g_mainWindow;
        if (window && window->IsConnected())
            return nullptr;
        QLineEdit *edit = MakeIntervalEdit(parent);
        QObject::connect(edit, &QLineEdit::returnPressed, view, &View::intervalReturnPressed);
        return edit;
    }
    case VIEW_COL_COLOR: {
        const QColor color = AskCellColor(view);
        if (color.isValid())
            view->slotColorSelected(color);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// What the delegate's commit of an editor does where the item-delegate default would only
// copy its text into the cell: the value cell is never set by its editor (a line edit writes
// on Return; an enumeration list hands what the user changed to View::CommitEnumValue), the interval cell
// takes only a refresh interval (CommitIntervalEdit). False for the other columns, which the
// default sets.
template <class View>
bool CommitWatchEditor(View *view, QWidget *editor, QAbstractItemModel *model,
                       const QModelIndex &index)
{
    switch (index.column()) {
    case VIEW_COL_VALUE:
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // The list's start text committed as it stands is no change: the cell's own text
            // ends the edit without a write.
            const QString text = combo->currentText();
            view->CommitEnumValue(index, IsEditorTextChanged(combo, text) ? text : index.data().toString());
        }
        return true;
    case VIEW_COL_INTERVAL:
        CommitIntervalEdit(view, editor, model, index);
        return true;
    default:
        return false;
    }
}
