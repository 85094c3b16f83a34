#pragma once

#include <QItemDelegate>

class svdform;

// Editors of the read tree: the register's hexadecimal value and a field's binary and
// decimal value, each sized to what it edits.
class SvdDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit SvdDelegate(svdform *owner);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // The cell shows the model's value in its own notation, not the raw editor text.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    svdform *form;
    // Width of the field last opened for editing.
    mutable int bitCount = 0;
};
