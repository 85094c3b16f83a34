#include "pointseldlg.h"
#include "ui_pointseldlg.h"

#include "imainwindowhost.h"
#include "pointseltree.h"
#include "prompter.h"
#include "selectpoint.h"
#include "vardef.h"
#include "vartexts.h"
#include "vartreefunc.h"

#include <QAction>

PointSelDlg::PointSelDlg(QWidget *parent, int leafMode)
    : QDialog(parent), ui(new Ui::PointSelDlg), m_leafMode(leafMode)
{
    ui->setupUi(this);
    setWindowTitle(tr("选择测点"));
    ui->editFilter->addAction(QIcon(QStringLiteral(":/images/search.png")),
                              QLineEdit::LeadingPosition);
    ui->treePoint->setColumnCount(PointSelTree::COLUMN_COUNT);
    ui->treePoint->setHeaderLabels({tr("名称"), tr("地址"), tr("数据宽度")});
    ui->treePoint->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->treePoint->setColumnWidth(0, 200);
    connect(ui->editFilter, &QLineEdit::textChanged, this, &PointSelDlg::editFilter_textChanged);
    connect(ui->treePoint, &QTreeWidget::itemDoubleClicked, this,
            &PointSelDlg::onPointDoubleClicked);
    ClearPoint();
    FillPoints();
}

PointSelDlg::~PointSelDlg()
{
    delete ui;
}

PointSelTree *PointSelDlg::Tree() const
{
    return ui->treePoint;
}

void PointSelDlg::FillPoints()
{
    IMainWindowHost *window = g_mainWindow;
    if (!window)
        return;
    QList<VarDef *> vars;
    window->UpdateVarTabs(vars);
    for (const VarDef *var : qAsConst(vars))
        addVarPathItem(ui->treePoint,
                       {var->name, HexAddrText(var->addr), QString::number(var->length)});
    qDeleteAll(vars);
}

void PointSelDlg::SelectName(const QString &name)
{
    if (!name.isEmpty())
        ui->treePoint->SelectItemByName(name);
}

void PointSelDlg::ClearPoint()
{
    m_name.clear();
    m_addr = QStringLiteral("0");
    m_width = QStringLiteral("0");
}

void PointSelDlg::TakePoint(const QTreeWidgetItem *item)
{
    m_name = ItemVarName(item);
    m_addr = item->text(1);
    m_width = item->text(2);
}

void PointSelDlg::on_checkEmpty_clicked()
{
    if (ui->checkEmpty->isChecked())
        ui->treePoint->clearSelection();
}

void PointSelDlg::on_btnOK_clicked()
{
    const QList<QTreeWidgetItem *> selected = ui->treePoint->selectedItems();
    if (selected.isEmpty()) {
        ClearPoint();
        accept();
        return;
    }
    const QTreeWidgetItem *item = selected.first();
    if (m_leafMode == POINT_LEAVES_ONLY && item->childCount() > 0) {
        Prompter().Warning(this, tr("提示"), tr("仅支持选择叶子节点."));
        return;
    }
    TakePoint(item);
    accept();
}

void PointSelDlg::on_btnCancel_clicked()
{
    ClearPoint();
    reject();
}

void PointSelDlg::editFilter_textChanged(const QString &text)
{
    ui->treePoint->FilterItems(text);
}

void PointSelDlg::onPointDoubleClicked(QTreeWidgetItem *item, int)
{
    if (!item || item->childCount() > 0)
        return;
    TakePoint(item);
    accept();
}
