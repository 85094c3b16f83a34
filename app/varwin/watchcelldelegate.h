#pragma once

#include <QItemDelegate>

// What the watch views' delegates share.
//
// Painting: a cell without check box and decoration (every cell of the watch columns) is
// painted as QItemDelegate paints it, without measuring its text first: that measure only
// places a decoration or a check box beside the text, and it cost a second text layout per
// cell on every tick. Other cells go to QItemDelegate.
//
// The enumeration list of a value cell (MyEnumCombo) writes what the user commits, never
// while a text is being typed: an entry picked from the list commits the list and closes it
// (CommitAndCloseEditor); Return and leaving the cell commit it as any editor; Escape writes
// nothing.
class WatchCellDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

public slots:
    // Commits the sending editor and closes it.
    void CommitAndCloseEditor();
};
