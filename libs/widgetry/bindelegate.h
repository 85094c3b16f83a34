#pragma once

#include <QItemDelegate>

class BinTreeWidget;

// Editors of the binary file list: masked address, free range text, path editor.
// Size and CRC columns get none.
class BinDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit BinDelegate(BinTreeWidget *list);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

private:
    BinTreeWidget *m_list = nullptr;
};
