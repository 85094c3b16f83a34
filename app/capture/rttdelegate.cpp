/*
 * Picks an editor by column and leaves storing to others: unit and formula edits report to the
 * view's slots, while the description has no such connection and reaches only the model.
 */
#include "rttdelegate.h"

#include "delegateeditors.h"
#include "rttvarview.h"
#include "varviewcolumn.h"

#include <QLineEdit>

RTTDelegate::RTTDelegate(RTTVarView *view) : QItemDelegate(view), m_view(view)
{
}

RTTDelegate::~RTTDelegate() = default;

QWidget *RTTDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                   const QModelIndex &index) const
{
    RTTVarView *view = m_view;
    if (!view)
        return nullptr;
    switch (index.column()) {
    case VIEW_COL_DESC:
        return new QLineEdit(parent);
    case VIEW_COL_UNIT: {
        auto *edit = new QLineEdit(parent);
        connect(edit, &QLineEdit::editingFinished, view, &RTTVarView::unitEditFinished);
        return edit;
    }
    case VIEW_COL_FORMULA: {
        QLineEdit *edit = MakeFormulaEdit(parent);
        connect(edit, &QLineEdit::editingFinished, view, &RTTVarView::formulaEditFinished);
        return edit;
    }
    case VIEW_COL_COLOR: {
        // The colour is asked for right here and passed on if valid. Returning null then tells the
        // table to open no editor in the cell.
        const QColor color = AskCellColor(view);
        if (color.isValid())
            view->slotColorSelected(color);
        return nullptr;
    }
    default:
        return nullptr;
    }
}
