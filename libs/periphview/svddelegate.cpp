/*
 * Creates the cell editors of the read tree and moves text between cell and editor. While the user
 * types, the editor's signals let the form change the register or field. When the editor commits,
 * setModelData ignores its text and writes the value the form has already stored, in the cell's
 * notation.
 */
#include "svddelegate.h"

#include "collineedit.h"
#include "myuintvalidator.h"
#include "sfield.h"
#include "sregister.h"
#include "svdform.h"

SvdDelegate::SvdDelegate(svdform *owner) : QItemDelegate(owner), form(owner) {}

QWidget *SvdDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                   const QModelIndex &index) const
{
    // The column goes into the editor too, since the form's valueEdited asks its sender which
    // notation was typed.
    const int column = index.column();
    if (column != svdform::ColHex && column != svdform::ColBit && column != svdform::ColDec)
        return nullptr;
    // Only values that have been read can be edited, whether the editor is opened by mouse or key.
    if (index.data(Qt::DisplayRole).toString().isEmpty())
        return nullptr;

    ColLineEdit *editor = nullptr;
    if (column == svdform::ColHex) {
        if (!index.sibling(index.row(), svdform::ColRegister).data(Qt::UserRole).value<SRegister *>())
            return nullptr;
        editor = new ColLineEdit(column, parent);
        // "0x" and the blank are fixed. H demands a hexadecimal digit, so Qt reports Enter only
        // with all eight filled in.
        editor->setInputMask(QStringLiteral("\\0\\xHHHH HHHH"));
    } else {
        const SField *field =
            index.sibling(index.row(), svdform::ColField).data(Qt::UserRole).value<SField *>();
        if (!field)
            return nullptr;
        // Bounded because the value is 32 bits wide, whatever width the description gives.
        bitCount = qBound(1, field->BitSize(), 32);
        editor = new ColLineEdit(column, parent);
        if (column == svdform::ColBit) {
            // One required binary digit per bit of the field.
            editor->setInputMask(QString(bitCount, QLatin1Char('B')));
        } else {
            // 5 bits allow up to 31. The full width is separate because shifting a 32-bit 1 by 32
            // is undefined.
            const quint32 top = bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1;
            editor->setValidator(new MyUIntValidator(top, editor));
        }
    }
    connect(editor, &QLineEdit::textEdited, form, &svdform::valueEdited);
    connect(editor, &QLineEdit::returnPressed, form, &svdform::valueReturnPressed);
    connect(editor, &QLineEdit::editingFinished, form, &svdform::valueEditFinished);
    return editor;
}

void SvdDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    // The bit mask has places for digits only, so the cell's "b0101" enters the editor as "0101".
    QString text = index.data(Qt::DisplayRole).toString();
    if (index.column() == svdform::ColBit && text.startsWith(QLatin1Char('b')))
        text.remove(0, 1);
    edit->setText(text);
}

void SvdDelegate::setModelData(QWidget *, QAbstractItemModel *model, const QModelIndex &index) const
{
    QString text;
    if (index.column() == svdform::ColHex) {
        // The register or field pointer sits in another column of the same row.
        const auto *reg = index.sibling(index.row(), svdform::ColRegister).data(Qt::UserRole).value<SRegister *>();
        if (!reg)
            return;
        text = reg->ValueDesc();
    } else {
        const auto *field = index.sibling(index.row(), svdform::ColField).data(Qt::UserRole).value<SField *>();
        if (!field)
            return;
        text = index.column() == svdform::ColBit ? field->ValueBit() : field->ValueDec();
    }
    model->setData(index, text, Qt::DisplayRole);
}
