#pragma once

#include <QStyledItemDelegate>

// The type column's delegate of the dynamic-RTT dialog's pages: a list of "Unsigned",
// "Signed" and, for a size of 4 or 8 bytes, "Real"; the choice marks the cell as chosen by the
// user (Qt::UserRole true).
class DynRttTypeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DynRttTypeDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};
