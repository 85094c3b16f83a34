/*
 * Paints plain text cells directly, hands the others to QItemDelegate, and controls when an
 * editor's text is loaded or committed. CommitAndCloseEditor finds its editor through sender(), so
 * it works only as a slot connected to the editor's own signal.
 */
#include "watchcelldelegate.h"

#include "valueeditseed.h"

#include <QPainter>

void WatchCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (index.data(Qt::DecorationRole).isValid() || index.data(Qt::CheckStateRole).isValid()
        || (value.isValid() && value.userType() != QMetaType::QString)) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyleOptionViewItem opt = setOptions(index, option);
    painter->save();
    if (hasClipping())
        painter->setClipRect(opt.rect);
    QString text = value.toString();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Without check box and decoration the text takes the whole cell.
    drawBackground(painter, opt, index);
    drawDisplay(painter, opt, opt.rect, text);
    drawFocus(painter, opt, opt.rect);
    painter->restore();
}

void WatchCellDelegate::CommitAndCloseEditor()
{
    auto *editor = qobject_cast<QWidget *>(sender());
    if (!editor)
        return;
    // The commit comes first because closing lets the view dispose of the editor.
    emit commitData(editor);
    emit closeEditor(editor);
}

void WatchCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // Views call this again when the cell's data changes; reloading a seeded editor would
    // overwrite what is being typed.
    if (HasEditorSeed(editor))
        return;
    QItemDelegate::setEditorData(editor, index);
}
