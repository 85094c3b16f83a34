/*
 * Answers for texts the item does not hold itself: a value stored in the item comes first, and a
 * column without one is asked of the form by the item's index.
 */
#include "modelvaritem.h"

#include "frmvarmap.h"
#include "vartreewidget.h"

namespace {

// Not a role anyone reads: setting it gives the item its twelve columns.
constexpr int kColumnsRole = Qt::UserRole + 0x4d56;

} // namespace

ModelVarItem::ModelVarItem(const FrmVarMap *form, int index)
    : QTreeWidgetItem(ItemType), m_form(form), m_index(index)
{
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
}

void ModelVarItem::EnsureColumns()
{
    if (columnCount() < VAR_COL_COUNT)
        setData(VAR_COL_COUNT - 1, kColumnsRole, QVariant());
}

QVariant ModelVarItem::data(int column, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // An edit that stored an empty string is still a valid variant, so a cleared cell stays
        // empty instead of showing the form's text again.
        const QVariant set = QTreeWidgetItem::data(column, role);
        if (set.isValid() || column < 0 || column >= VAR_COL_COUNT)
            return set;
        return m_form->ModelText(m_index, column);
    }
    if (role == Qt::UserRole && column == 0) {
        const QVariant set = QTreeWidgetItem::data(column, role);
        return set.isValid() ? set : QVariant(m_form->ModelText(m_index, 0));
    }
    return QTreeWidgetItem::data(column, role);
}
