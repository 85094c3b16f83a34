#pragma once

#include <QItemDelegate>
#include <QPointer>

class RTTVarView;

// The cell editors of the RTT variable table: a line edit for the description, line edits
// for unit and formula whose editingFinished store them in the series' display record, and
// the colour dialog for a colour cell (the table has none). Other columns are not edited.
class RTTDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit RTTDelegate(RTTVarView *view);
    ~RTTDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

private:
    QPointer<RTTVarView> m_view;
};
