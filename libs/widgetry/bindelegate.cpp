/*
 * Supplies the cell editors of a BinTreeWidget: a masked line edit for the address, one with a
 * hint for the range, a BinLineEdit for the path and none for other columns. The path editor
 * reports each text change to the list while it is still open, and setEditorData keeps the
 * resulting cell update from disturbing the typing.
 */
#include "bindelegate.h"

#include "binlineedit.h"
#include "bintreewidget.h"
#include "widgetrylog.h"

#include <QLineEdit>
#include <QPersistentModelIndex>

BinDelegate::BinDelegate(BinTreeWidget *list)
    : QItemDelegate(list), m_list(list)
{
}

QWidget *BinDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    Q_UNUSED(option)
    if (!index.isValid())
        return nullptr;

    switch (index.column()) {
    case BinTreeWidget::ColAddr: {
        auto *edit = new QLineEdit(parent);
        // Each H demands one hexadecimal digit, so an address has exactly five, up to 0xFFFFF.
        edit->setInputMask(QStringLiteral("0xHHHHH"));
        return edit;
    }
    case BinTreeWidget::ColRange: {
        auto *edit = new QLineEdit(parent);
        edit->setPlaceholderText(QStringLiteral("例:0~65536"));
        return edit;
    }
    case BinTreeWidget::ColPath: {
        qCDebug(lcWidgetry) << "BinDelegate::createEditor";
        auto *edit = new BinLineEdit(parent);
        // Rows can be inserted or removed while the editor is open. The persistent index follows
        // its cell and turns invalid when the row goes, which the handler checks.
        const QPersistentModelIndex cell(index);
        BinTreeWidget *list = m_list;
        // With the list as context object the connection ends when the list is destroyed, so the
        // captured pointer is not used afterwards.
        connect(edit, &QLineEdit::textChanged, list, [list, cell](const QString &text) {
            if (cell.isValid())
                list->pathChanged(cell.row(), text);
        });
        return edit;
    }
    default:
        return nullptr;
    }
}

void BinDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The list writes the typed path back into the cell while the editor is open; handing
    // the same text back to the editor would only move its cursor to the end.
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        if (edit->text() == index.data(Qt::EditRole).toString())
            return;
    }
    QItemDelegate::setEditorData(editor, index);
}
