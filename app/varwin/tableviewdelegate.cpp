#include "tableviewdelegate.h"

#include "delegateeditors.h"
#include "imainwindowhost.h"
#include "tablevarview.h"
#include "vardef.h"
#include "varhandle.h"

#include <QComboBox>
#include <QLineEdit>

TableViewDelegate::TableViewDelegate(TableVarView *view) : QItemDelegate(view), m_view(view)
{
}

TableViewDelegate::~TableViewDelegate() = default;

QWidget *TableViewDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    TableVarView *view = m_view;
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
            QComboBox *combo = MakeEnumCombo(parent, var ? var->originType : QString());
            PlaceComboOnCell(combo, option.rect);
            combo->clearEditText();
            connect(combo, &QComboBox::currentTextChanged, view, &TableVarView::comboValueChanged);
            return combo;
        }
        auto *edit = new QLineEdit(parent);
        connect(edit, &QLineEdit::returnPressed, view, &TableVarView::valueReturnPressed);
        connect(edit, &QLineEdit::editingFinished, view, &TableVarView::valueEditFinished);
        return edit;
    }
    case VIEW_COL_UNIT: {
        auto *edit = new QLineEdit(parent);
        connect(edit, &QLineEdit::editingFinished, view, &TableVarView::unitEditFinished);
        return edit;
    }
    case VIEW_COL_FORMULA: {
        QLineEdit *edit = MakeFormulaEdit(parent);
        connect(edit, &QLineEdit::editingFinished, view, &TableVarView::formulaEditFinished);
        return edit;
    }
    case VIEW_COL_SHOWTYPE: {
        QComboBox *combo = MakeShowTypeCombo(parent, index.data().toString());
        PlaceComboOnCell(combo, option.rect);
        connect(combo, &QComboBox::textActivated, view, &TableVarView::showTypeChanged);
        return combo;
    }
    case VIEW_COL_INTERVAL: {
        IMainWindowHost *window = g_mainWindow;
        if (window && window->IsConnected())
            return nullptr;
        QLineEdit *edit = MakeIntervalEdit(parent);
        connect(edit, &QLineEdit::returnPressed, view, &TableVarView::intervalReturnPressed);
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

void TableViewDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    if (index.column() == VIEW_COL_VALUE)
        return;
    QItemDelegate::setModelData(editor, model, index);
}
