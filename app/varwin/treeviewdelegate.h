#pragma once

#include "watchcelldelegate.h"

#include <QPointer>

class TreeVarView;

// The cell editors of the watch tree, as those of the watch table with the cells read from the
// edited row under its own parent: a line edit for the description; for the value the
// enumeration list of the variable's type (display type "Enum") or a line edit, both writing
// to the target when the user confirms, the variable marked as being edited by its name; line
// edits for unit and formula; the display-type list (none for a row that only holds members);
// an interval edit (none while connected); the colour dialog for the colour cell. Other
// columns are not edited in place. The value cell is not set from its editor: the tree shows
// a value once the engine wrote it.
class TreeViewDelegate : public WatchCellDelegate
{
    Q_OBJECT

public:
    explicit TreeViewDelegate(TreeVarView *view);
    ~TreeViewDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private:
    QPointer<TreeVarView> m_view;
};
