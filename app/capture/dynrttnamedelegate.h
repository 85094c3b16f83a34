#pragma once

#include <QStyledItemDelegate>

class DynRttDlg;

// The name column's delegate of the dynamic-RTT dialog's pages: a DynRttNameEditor whose
// "..." opens the point chooser and whose Tab moves the editing to the next row.
class DynRttNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DynRttNameDelegate(DynRttDlg *dialog);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    DynRttDlg *m_dialog;
};
