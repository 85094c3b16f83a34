/*
 * Chooses by column how a cell of the motor table is edited. A limit cell gets a line edit whose
 * editingFinished signal runs the table's own slot, while the name cell opens the point chooser
 * inside createEditor and passes the chosen name straight to the table.
 */
#include "motordelegate.h"

#include "selectpoint.h"
#include "tablevarmotor.h"

#include <QLineEdit>

MotorDelegate::MotorDelegate(TableVarMotor *view) : QItemDelegate(view), m_view(view)
{
}

MotorDelegate::~MotorDelegate() = default;

QWidget *MotorDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                     const QModelIndex &index) const
{
    TableVarMotor *view = m_view;
    if (!view)
        return nullptr;
    switch (index.column()) {
    case MOTOR_COL_LOWER:
    case MOTOR_COL_UPPER:
    case MOTOR_COL_STEP: {
        if (index.row() == MOTOR_ROW_SWITCH)
            return nullptr;
        auto *edit = new QLineEdit(parent);
        connect(edit, &QLineEdit::editingFinished, view, &TableVarMotor::lowupReturnPressed);
        return edit;
    }
    case MOTOR_COL_NAME: {
        QString name;
        QString addr;
        QString width;
        if (SelectPoint(view, index.data().toString(), name, addr, width, POINT_LEAVES_ONLY))
            view->SetLinkedName(index.row(), name);
        // Chosen or not, no editor is left to open in the cell.
        return nullptr;
    }
    default:
        return nullptr;
    }
}

void MotorDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                 const QModelIndex &index) const
{
    // The range test relies on the upper column being numbered between the lower and step columns.
    if (index.column() >= MOTOR_COL_LOWER && index.column() <= MOTOR_COL_STEP)
        return;
    QItemDelegate::setModelData(editor, model, index);
}
