#pragma once

#include "watchcelldelegate.h"

#include <QPointer>

class TableVarView;

// The cell editors of the watch table: a line edit for the description; for the value either
// the enumeration list of the variable's type (display type "Enum") or a line edit, both
// writing to the target when the user confirms; line edits for unit and formula that store
// them in the variable; the display-type list; an interval edit (none while connected); the
// colour dialog for the colour cell. Other columns are not edited in place. The value cell is
// not set from its editor: the table shows a value once the engine wrote it.
class TableViewDelegate : public WatchCellDelegate
{
    Q_OBJECT

public:
    explicit TableViewDelegate(TableVarView *view);
    ~TableViewDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private:
    QPointer<TableVarView> m_view;
};
