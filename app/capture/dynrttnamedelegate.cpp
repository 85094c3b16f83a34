/*
 * Connects the editor of a name cell to the dialog. A commit only writes the text into the model;
 * a button click or a Tab goes to the dialog through a zero timer instead, so that work starts
 * after the editor's event has been handled. The pointers are guarded, since their objects may be
 * gone by then.
 */
#include "dynrttnamedelegate.h"

#include "dynrttdlg.h"
#include "dynrttnameeditor.h"

#include <QPointer>
#include <QTableWidget>
#include <QTimer>

DynRttNameDelegate::DynRttNameDelegate(DynRttDlg *dialog) : QStyledItemDelegate(dialog), m_dialog(dialog)
{
}

QWidget *DynRttNameDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &index) const
{
    if (index.column() != DynRttDlg::COL_NAME)
        return nullptr;
    auto *editor = new DynRttNameEditor(parent);
    QPointer<DynRttDlg> dialog = m_dialog;
    QPointer<DynRttNameEditor> guarded = editor;
    connect(editor, &DynRttNameEditor::selectClicked, m_dialog, [dialog, guarded] {
        if (!dialog || !guarded)
            return;
        const QTableWidget *table = dialog->CurrentTable();
        // Row and text are taken at the click and passed by value, because the current row may
        // have changed when the timer fires.
        const int row = table ? table->currentRow() : -1;
        const QString current = guarded->Text().trimmed();
        QTimer::singleShot(0, dialog, [dialog, guarded, row, current] {
            if (!dialog || row < 0)
                return;
            const QString chosen = dialog->SelectForRow(row, current);
            // An editor still open gets the chosen name too; otherwise its later commit would put
            // the old text back over it.
            if (guarded && !chosen.isEmpty())
                guarded->SetText(chosen);
        });
    });
    connect(editor, &DynRttNameEditor::tabPressed, m_dialog, [dialog] {
        QTimer::singleShot(0, dialog, [dialog] {
            if (dialog)
                dialog->EditNextRow();
        });
    });
    return editor;
}

void DynRttNameDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *name = qobject_cast<DynRttNameEditor *>(editor))
        name->SetText(index.data(Qt::EditRole).toString());
}

void DynRttNameDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    if (auto *name = qobject_cast<DynRttNameEditor *>(editor))
        model->setData(index, name->Text(), Qt::EditRole);
}

void DynRttNameDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
