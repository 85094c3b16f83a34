#pragma once

#include <QItemDelegate>
#include <QPointer>

class TableVarMotor;

// The cell editors of the motor parameter table: line edits for the limits of the first four
// rows, which hand their text to the table (it takes them only when they still make a range);
// the point chooser for the linked variable. The parameter names and the limits of the
// start/stop row are not edited.
class MotorDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit MotorDelegate(TableVarMotor *view);
    ~MotorDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    // The limit cells are set by the table once it accepted them.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private:
    QPointer<TableVarMotor> m_view;
};
