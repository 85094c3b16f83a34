/*
 * Creates the cell editors of the variable writer table and decides which of them write their text
 * into the model. createEditor picks the editor by column and connects it to the view's slots;
 * setEditorData and setModelData then hold back the default item-delegate steps for seeded editors
 * and for the limit and step columns.
 */
#include "writerdelegate.h"

#include "delegateeditors.h"
#include "tablevarwriter.h"
#include "valueeditseed.h"

#include <QLineEdit>

WriterDelegate::WriterDelegate(TableVarWriter *view) : QItemDelegate(view), m_view(view)
{
}

WriterDelegate::~WriterDelegate() = default;

QWidget *WriterDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                      const QModelIndex &index) const
{
    TableVarWriter *view = m_view;
    if (!view)
        return nullptr;
    switch (index.column()) {
    case WRITER_COL_DESC:
        return new QLineEdit(parent);
    case WRITER_COL_LOWER:
    case WRITER_COL_UPPER:
    case WRITER_COL_STEP: {
        auto *edit = new QLineEdit(parent);
        connect(edit, &QLineEdit::editingFinished, view, &TableVarWriter::lowupReturnPressed);
        return edit;
    }
    case WRITER_COL_VALUE: {
        // The line edit's signals carry no row, so the view is told the row before either can
        // fire.
        view->SetEditingRow(index.row());
        auto *edit = new QLineEdit(parent);
        const QString seed = ValueEditorSeed(view->GetItemText(index.row(), WRITER_COL_NAME),
                                             index.data().toString());
        edit->setText(seed);
        // Marks the editor as filled, so that setEditorData does not replace the seed with the
        // cell's text.
        SetEditorSeed(edit, seed);
        connect(edit, &QLineEdit::returnPressed, view, &TableVarWriter::valueReturnPressed);
        connect(edit, &QLineEdit::editingFinished, view, &TableVarWriter::valueEditFinished);
        return edit;
    }
    case WRITER_COL_COLOR: {
        // The choice is handled inside this call and no editor opens; an invalid colour changes
        // nothing.
        const QColor color = AskCellColor(view);
        if (color.isValid())
            view->slotColorSelected(color);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

void WriterDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (HasEditorSeed(editor))
        return;
    QItemDelegate::setEditorData(editor, index);
}

void WriterDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                  const QModelIndex &index) const
{
    // The default would copy the text into the cell; these columns leave it to lowupReturnPressed,
    // connected in createEditor. The range test relies on the upper limit's column lying between
    // the other two.
    if (index.column() >= WRITER_COL_LOWER && index.column() <= WRITER_COL_STEP)
        return;
    QItemDelegate::setModelData(editor, model, index);
}
