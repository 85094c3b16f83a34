/*
 * Builds the shared button row and returns the buttons through the reference parameters; no signal
 * is connected here, so the caller does that.
 */
#include "okcancelrow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

QHBoxLayout *MakeOkCancelRow(QWidget *dialog, QPushButton *&ok, QPushButton *&cancel)
{
    // The texts keep the dialog's own translation context.
    const char *context = dialog->metaObject()->className();
    ok = new QPushButton(QIcon(QStringLiteral(":/common_images/yes.png")),
                         QCoreApplication::translate(context, "确定"), dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    cancel = new QPushButton(QIcon(QStringLiteral(":/common_images/no.png")),
                             QCoreApplication::translate(context, "取消"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // The layout is made without a parent, so the caller must add it to the dialog's layout; the
    // buttons already belong to the dialog.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
