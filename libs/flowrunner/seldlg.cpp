/*
 * Shows a list of ticket names and turns the chosen row into a file name. SetTickets fills the
 * tree, OK stores the current row's text plus the suffix and accepts, and Cancel empties the
 * result and rejects. A double click is passed on to the OK button, so both ways of choosing share
 * one path.
 */
#include "seldlg.h"

#include "treefunc.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

SelDlg::SelDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelDlg"));
    setWindowTitle(tr("序列化流程选择"));
    resize(493, 466);

    auto* layout = new QVBoxLayout(this);
    m_treeTicket = new QTreeWidget(this);
    m_treeTicket->setObjectName(QStringLiteral("treeTicket"));
    InitTreeStyle(m_treeTicket, true);
    m_treeTicket->setSelectionMode(QAbstractItemView::SingleSelection);
    m_treeTicket->setHeaderLabels({tr("流程名称")});
    layout->addWidget(m_treeTicket);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnOK = new QPushButton(QIcon(QStringLiteral(":/common_images/yes.png")), tr("确定"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnCancel = new QPushButton(QIcon(QStringLiteral(":/common_images/no.png")), tr("取消"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);

    connect(m_treeTicket, &QTreeWidget::itemDoubleClicked, this, &SelDlg::treeDoubleClicked);
    // Links on_btnOK_clicked and on_btnCancel_clicked through the object names set above, so it
    // must run after both buttons exist. Renaming a button or a slot breaks the link without a
    // compile error.
    QMetaObject::connectSlotsByName(this);
}

void SelDlg::SetTickets(const QStringList& names)
{
    m_treeTicket->clear();
    for (const QString& name : names)
        m_treeTicket->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
}

void SelDlg::on_btnOK_clicked()
{
    const QTreeWidgetItem* row = m_treeTicket->currentItem();
    if (!row) {
        QMessageBox::warning(this, tr("提示"), tr("请选择一个流程名称"));
        return;
    }
    // Rows are ticket names, so the suffix is always added: a ticket listed as "x.ticket"
    // lives in "x.ticket.ticket", and "x.ticket" would be another file.
    m_selection = row->text(0) + QStringLiteral(".ticket");
    accept();
}

void SelDlg::on_btnCancel_clicked()
{
    m_selection.clear();
    reject();
}

// The item passed in is ignored: on_btnOK_clicked reads the tree's current row, which the mouse
// press has already set.
void SelDlg::treeDoubleClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(item)
    Q_UNUSED(column)
    m_btnOK->click();
}
