#include "vardelegate.h"

#include "vartreewidget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

VarDelegate::VarDelegate(VarTreeWidget *tree, bool namesEditable)
    : QItemDelegate(tree), m_tree(tree), m_namesEditable(namesEditable)
{
}

VarDelegate::~VarDelegate() = default;

bool VarDelegate::IsLineColumn(int column) const
{
    switch (column) {
    case VAR_COL_NAME:
        return m_namesEditable;
    case VAR_COL_DESC:
    case VAR_COL_ADDR:
    case VAR_COL_SIZE:
    case VAR_COL_TYPE:
    case VAR_COL_PTROFFSET:
    case VAR_COL_BITSIZE:
    case VAR_COL_BITOFFSET:
        return true;
    default:
        return false;
    }
}

QWidget *VarDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    if (!m_tree)
        return nullptr;
    const int column = index.column();
    auto *self = const_cast<VarDelegate *>(this);
    QPointer<VarTreeWidget> tree = m_tree;

    if (IsLineColumn(column)) {
        auto *edit = new QLineEdit(parent);
        connect(edit, &QLineEdit::textEdited, self, [tree, column] {
            if (tree)
                tree->textEdited(column);
        });
        connect(edit, &QLineEdit::returnPressed, self, [self, tree, edit, column] {
            emit self->commitData(edit);
            if (tree)
                tree->textReturnPressed(column);
        });
        connect(edit, &QLineEdit::editingFinished, self, [self, tree, edit, column] {
            if (edit->hasFocus())
                return;
            emit self->commitData(edit);
            if (tree)
                tree->textEditFinished(column);
        });
        return edit;
    }

    if (column == VAR_COL_ISPTR) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->addItems({QStringLiteral("false"), QStringLiteral("true")});
        if (QTreeWidgetItem *current = m_tree->currentItem())
            combo->setCurrentText(current->text(VAR_COL_ISPTR));
        combo->setGeometry(option.rect);
        connect(combo, &QComboBox::currentTextChanged, self, [self, tree, combo] {
            emit self->commitData(combo);
            if (tree)
                tree->NotifySetUpdate(VAR_COL_ISPTR);
        });
        QTimer::singleShot(0, combo, &QComboBox::showPopup);
        return combo;
    }
    return nullptr;
}
