#pragma once

#include <QItemDelegate>

// The painting shared by the watch views' delegates. A cell without check box and decoration
// (every cell of the watch columns) is painted as QItemDelegate paints it, without measuring
// its text first: that measure only places a decoration or a check box beside the text, and
// it cost a second text layout per cell on every tick. Other cells go to QItemDelegate.
class WatchCellDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
