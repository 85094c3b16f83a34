/*
 * Shows comma-separated rows as a checkable tree and hands back the ones ticked when the user
 * accepts. InitData builds the tree, InitSeled then ticks rows by their first field, and the check
 * state of column 0 holds the choice while the dialog is open. Double click, context menu and the
 * check-all box change that state; OK copies the ticked rows into m_selData, which the two getters
 * read.
 */
#include "seldatadlg.h"
#include "ui_seldatadlg.h"

#include "treefunc.h"

#include <QCursor>
#include <QFile>
#include <QMenu>

namespace {

// The host program's image when it ships one, else the library's own.
QIcon HostIcon(const QString &hostPath, const QString &ownPath)
{
    return QIcon(QFile::exists(hostPath) ? hostPath : ownPath);
}

} // namespace

SelDataDlg::SelDataDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SelDataDlg)
{
    // setupUi() also connects the on_ slots by name, so renaming a widget or such a slot cuts the
    // link without a compile error.
    ui->setupUi(this);
    setWindowTitle(tr("对象选择"));
    ui->btnok->setIcon(HostIcon(QStringLiteral(":/images/yes.png"),
                                QStringLiteral(":/common_images/yes.png")));
    ui->btncancel->setIcon(HostIcon(QStringLiteral(":/images/close.png"),
                                    QStringLiteral(":/common_images/close.png")));
    InitTreeStyle(ui->treeData, false);
    connect(ui->treeData, &QTreeWidget::customContextMenuRequested, this,
            &SelDataDlg::contextMenuRequested);
    connect(ui->treeData, &QTreeWidget::itemDoubleClicked, this,
            &SelDataDlg::treeData_doubleClicked);
}

SelDataDlg::~SelDataDlg()
{
    delete ui;
}

// Replaces all rows and their ticks, so InitSeled has to come after it. A row "7,Pump,on" becomes
// three columns; a comma inside a field would start another one.
void SelDataDlg::InitData(const QStringList &headers, const QStringList &rows)
{
    QTreeWidget *tree = ui->treeData;
    tree->clear();
    tree->setColumnCount(headers.size());
    tree->setHeaderLabels(headers);
    tree->setColumnWidth(0, 200);
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const QString &row : rows) {
        auto *item = new QTreeWidgetItem(row.split(QLatin1Char(',')));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        items.append(item);
    }
    tree->addTopLevelItems(items);
}

// Compares each key with the whole text of column 0. With single selection on, the first match
// ends the pass: rows above it are unchecked by then, rows below keep the state they had.
void SelDataDlg::InitSeled(const QStringList &keys)
{
    QTreeWidget *tree = ui->treeData;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        if (keys.contains(item->text(0))) {
            item->setCheckState(0, Qt::Checked);
            if (m_singleSelection)
                return;
        } else {
            item->setCheckState(0, Qt::Unchecked);
        }
    }
}

void SelDataDlg::SetSingleSelection(bool single)
{
    m_singleSelection = single;
}

bool SelDataDlg::SingleSelection() const
{
    return m_singleSelection;
}

QStringList SelDataDlg::GetSelData() const
{
    return m_selData;
}

QStringList SelDataDlg::GetSelIndex() const
{
    QStringList indexes;
    // "7,Pump,on" gives "7", the same text that InitSeled takes as a key.
    for (const QString &entry : m_selData)
        indexes.append(entry.section(QLatin1Char(','), 0, 0));
    return indexes;
}

void SelDataDlg::on_btnok_clicked()
{
    m_selData.clear();
    QTreeWidget *tree = ui->treeData;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked)
            continue;
        QStringList fields;
        // This is the item's own column count, so a row with more fields than headers still comes
        // back whole.
        for (int c = 0; c < item->columnCount(); ++c)
            fields.append(item->text(c));
        m_selData.append(fields.join(QLatin1Char(',')));
    }
    accept();
}

void SelDataDlg::on_btncancel_clicked()
{
    reject();
}

void SelDataDlg::on_checkAll_clicked()
{
    SetAllChecked(true, ui->checkAll->isChecked() ? Qt::Checked : Qt::Unchecked);
}

void SelDataDlg::treeData_doubleClicked(QTreeWidgetItem *item, int)
{
    if (!item)
        return;
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void SelDataDlg::contextMenuRequested(const QPoint &)
{
    QMenu menu(this);
    menu.addAction(tr("选中"), this, &SelDataDlg::slotSel);
    menu.addAction(tr("不选"), this, &SelDataDlg::slotUnsel);
    // exec() blocks until the menu closes, so the menu can live on the stack. The signal's
    // position is relative to the widget, hence the cursor's screen position.
    menu.exec(QCursor::pos());
}

void SelDataDlg::slotSel()
{
    SetAllChecked(false, Qt::Checked);
}

void SelDataDlg::slotUnsel()
{
    SetAllChecked(false, Qt::Unchecked);
}

// Sets the check state of every top-level item, or only of the selected ones.
void SelDataDlg::SetAllChecked(bool all, Qt::CheckState state)
{
    QTreeWidget *tree = ui->treeData;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        if (all || item->isSelected())
            item->setCheckState(0, state);
    }
}
