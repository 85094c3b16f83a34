#pragma once

#include <QTreeWidgetItem>

class FrmVarMap;

// A top-level item of the model-file tree that reads its texts from the form's variable of
// the debug information when they are shown, instead of holding eleven copies: a firmware
// has a hundred thousand of these. Texts set later (an edit) take precedence.
class ModelVarItem : public QTreeWidgetItem
{
public:
    static constexpr int ItemType = QTreeWidgetItem::UserType + 1;

    ModelVarItem(const FrmVarMap *form, int index);

    // Gives the item the twelve columns of a filled item, as records are made only from the
    // columns an item has.
    void EnsureColumns();

    // The variable this item shows, an index into the form's variables.
    int Index() const { return m_index; }
    void SetIndex(int index) { m_index = index; }

    QVariant data(int column, int role) const override;

private:
    const FrmVarMap *m_form;
    int m_index;
};
