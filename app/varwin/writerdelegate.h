#pragma once

#include <QItemDelegate>
#include <QPointer>

class TableVarWriter;

// The cell editors of the writer table: a line edit for the description; line edits for the
// limits that hand their text to the table, which takes it only when the limits still make a
// range; the value editor, which starts with the variable's value in full precision, marks its row as
// being edited and writes on Enter what the user changed; the colour
// dialog for the colour cell. Other columns are not edited in place.
class WriterDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit WriterDelegate(TableVarWriter *view);
    ~WriterDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    // The value editor keeps the value it started with (ValueEditorSeed).
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // The limit cells are set by the table once it accepted them.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private:
    QPointer<TableVarWriter> m_view;
};
