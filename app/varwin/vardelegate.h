#pragma once

#include <QItemDelegate>
#include <QPointer>

class VarTreeWidget;

// The editors of a variable tree's cells. Columns 1, 2, 3, 4, 7, 9 and 10 (and the name,
// column 0, when names are editable) get a line edit that reports to the tree as the user
// types, presses Return or leaves it; column 6 a "false"/"true" list that reports every
// change; columns 5, 8 and 11 (and a fixed name) no editor. The cell's text is updated
// before the tree reports an edit, so the report carries the new text.
class VarDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    VarDelegate(VarTreeWidget *tree, bool namesEditable);
    ~VarDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

    // Whether the column gets a line edit.
    bool IsLineColumn(int column) const;

private:
    QPointer<VarTreeWidget> m_tree;
    bool m_namesEditable;
};
