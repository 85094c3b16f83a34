/*
 * Builds the in-place editors for a condition tree, choosing by column between a list of crossing
 * kinds and a numeric line edit.
 */
#include "conddelegate.h"

#include "crossingtype.h"
#include "delegateeditors.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QTreeWidget>

CondDelegate::CondDelegate(QObject *parent) : QItemDelegate(parent)
{
}

CondDelegate::~CondDelegate() = default;

QWidget *CondDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    if (index.column() == KIND_COLUMN) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->addItem(LimitStateText(CROSS_UP), int(CROSS_UP));
        combo->addItem(LimitStateText(CROSS_DOWN), int(CROSS_DOWN));
        // The preselected kind is read from the tree's current item, not from the index. A text
        // that matches no entry leaves the first one selected, since the combo is not editable.
        if (const auto *tree = qobject_cast<const QTreeWidget *>(this->parent())) {
            if (const QTreeWidgetItem *current = tree->currentItem())
                combo->setCurrentText(current->text(KIND_COLUMN));
        }
        PlaceComboOnCell(combo, option.rect);
        return combo;
    }
    if (index.column() == THRESHOLD_COLUMN) {
        auto *edit = new QLineEdit(parent);
        // The line edit owns its validator, so both go when the view deletes the editor.
        auto *validator = new QDoubleValidator(edit);
        edit->setValidator(validator);
        return edit;
    }
    // A null editor tells the view that this cell can't be edited.
    return nullptr;
}
