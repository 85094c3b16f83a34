/*
 * Edits a type cell with a combo box built anew for each editor from the row's size cell, and
 * writes the choice back as text plus a mark.
 */
#include "dynrtttypedelegate.h"

#include "dynrttdlg.h"

#include <QComboBox>
#include <QTimer>

DynRttTypeDelegate::DynRttTypeDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
}

QWidget *DynRttTypeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &index) const
{
    auto *combo = new QComboBox(parent);
    combo->addItem(QStringLiteral("Unsigned"), DynRttPage::TYPE_UNSIGNED);
    combo->addItem(QStringLiteral("Signed"), DynRttPage::TYPE_SIGNED);
    bool ok = false;
    // Only a decimal number passes: "4" adds Real, while "2" or an empty cell leaves two entries.
    const int size = index.sibling(index.row(), DynRttDlg::COL_SIZE).data().toString().toInt(&ok, 10);
    if (ok && (size == 4 || size == 8))
        combo->addItem(QStringLiteral("Real"), DynRttPage::TYPE_REAL);
    // Deferred until the view has placed and filled the combo.
    QTimer::singleShot(0, combo, &QComboBox::showPopup);
    return combo;
}

void DynRttTypeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    const int found = combo->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Text not in the list, such as Real at size 2, selects Unsigned.
    combo->setCurrentIndex(found < 0 ? 0 : found);
}

void DynRttTypeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    model->setData(index, combo->currentText(), Qt::EditRole);
    // Set even when the text is unchanged, so committing the preselected entry counts as a choice.
    model->setData(index, true, Qt::UserRole);
}
