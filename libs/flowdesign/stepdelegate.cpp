/*
 * Gives the description and the two time columns a line edit and the other columns no editor,
 * which keeps their cells from being edited in place; typing is reported to the form when one is
 * set.
 */
#include "stepdelegate.h"

#include "flowdesignform.h"

#include <QIntValidator>
#include <QLineEdit>

StepDelegate::StepDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

void StepDelegate::SetForm(FlowDesignForm* form)
{
    m_form = form;
}

QWidget* StepDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    Q_UNUSED(option)
    const int column = index.column();
    if (column != FlowDesignForm::ColDesc && column != FlowDesignForm::ColTimeOut
        && column != FlowDesignForm::ColTimeDelay)
        return nullptr;

    auto* editor = new QLineEdit(parent);
    // Both times take whole numbers. No range is set, so a negative one passes too. The editor
    // owns the validator and deletes it.
    if (column != FlowDesignForm::ColDesc)
        editor->setValidator(new QIntValidator(editor));
    // textEdited, not textChanged: filling the editor with the cell's text is not a change.
    if (m_form)
        connect(editor, &QLineEdit::textEdited, m_form, &FlowDesignForm::stepTextChanged);
    return editor;
}
