/*
 * Gives the cells of a variable tree their editors and passes what happens in them to the tree
 * through IVarEditHooks. Each editor first asks the view to commit its text and then calls the
 * hook, so the tree finds the new text in the model. The view is held by a guarded pointer that is
 * tested before each hook call.
 */
#include "vardelegate.h"

#include "vartreewidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

IVarEditHooks::~IVarEditHooks() = default;

// With both flags set, the first call returns false and clears only returnPressed; textEdited
// stays set, so a second call returns true. With neither set the result is false.
bool EditFinishedReports(bool &textEdited, bool &returnPressed)
{
    if (returnPressed) {
        returnPressed = false;
        return false;
    }
    const bool reports = textEdited;
    textEdited = false;
    return reports;
}

VarDelegate::VarDelegate(QAbstractItemView *view, IVarEditHooks *hooks, bool namesEditable)
    : QItemDelegate(view), m_view(view), m_hooks(hooks), m_namesEditable(namesEditable)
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
    if (!m_view)
        return nullptr;
    const int column = index.column();
    // createEditor is const, but the lambdas emit commitData, a non-const signal.
    auto *self = const_cast<VarDelegate *>(this);
    // The hooks belong to the view: they are called only while it exists.
    QPointer<QAbstractItemView> view = m_view;
    IVarEditHooks *tree = m_hooks;

    if (IsLineColumn(column)) {
        auto *edit = new QLineEdit(parent);
        connect(edit, &QLineEdit::textEdited, self, [view, tree, column] {
            if (view)
                tree->textEdited(column);
        });
        connect(edit, &QLineEdit::returnPressed, self, [self, view, tree, edit, column] {
            emit self->commitData(edit);
            if (view)
                tree->textReturnPressed(column);
        });
        connect(edit, &QLineEdit::editingFinished, self, [self, view, tree, edit, column] {
            // Return also emits editingFinished while the editor still has the focus; that case
            // belongs to returnPressed.
            if (edit->hasFocus())
                return;
            emit self->commitData(edit);
            if (view)
                tree->textEditFinished(column);
        });
        return edit;
    }

    if (column == VAR_COL_ISPTR) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->addItems({QStringLiteral("false"), QStringLiteral("true")});
        const QModelIndex current = m_view->currentIndex();
        if (current.isValid())
            combo->setCurrentText(current.sibling(current.row(), VAR_COL_ISPTR).data().toString());
        combo->setGeometry(option.rect);
        // Connected after the start value is set, so presetting the list neither commits nor
        // reports.
        connect(combo, &QComboBox::currentTextChanged, self, [self, view, tree, combo] {
            emit self->commitData(combo);
            if (view)
                tree->NotifySetUpdate(VAR_COL_ISPTR);
        });
        // The list opens once control is back in the event loop, when the view has finished
        // setting up the editor; with the combo as context nothing happens if it is gone by then.
        QTimer::singleShot(0, combo, &QComboBox::showPopup);
        return combo;
    }
    return nullptr;
}
