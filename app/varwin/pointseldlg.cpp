#include "pointseldlg.h"
#include "ui_pointseldlg.h"

#include "frmvarmap.h"
#include "imainwindowhost.h"
#include "pointseltree.h"
#include "prompter.h"
#include "selectpoint.h"
#include "sharedicon.h"
#include "vardef.h"
#include "varpathtree.h"
#include "vartreeindex.h"

#include <QAction>

PointSelDlg::PointSelDlg(QWidget *parent, int leafMode)
    : QDialog(parent), ui(new Ui::PointSelDlg), m_leafMode(leafMode)
{
    ui->setupUi(this);
    IMainWindowHost *window = g_mainWindow;
    FrmVarMap *map = window ? window->GetFrmVarMap() : nullptr;
    // Another dialog still holding the tree leaves this one with its own.
    if (map && map->PointTree()->parentWidget() == map) {
        m_lender = map;
        PointSelTree *lent = map->PointTree();
        ui->gridLayout->replaceWidget(ui->treePoint, lent);
        delete ui->treePoint;
        ui->treePoint = lent;
        lent->ResetView();
        lent->show();
    }
    setWindowTitle(tr("选择测点"));
    // Icons shared by every opening: the sizes the buttons draw are made once, not once per
    // dialog into the application's pixmap cache.
    ui->btnOK->setIcon(SharedIcon(QStringLiteral(":/common_images/yes.png")));
    ui->btnCancel->setIcon(SharedIcon(QStringLiteral(":/common_images/no.png")));
    ui->editFilter->addAction(SharedIcon(QStringLiteral(":/images/search.png")), QLineEdit::LeadingPosition);
    ui->treePoint->Model()->SetHeaderTexts({tr("名称"), tr("地址"), tr("数据宽度")});
    ui->treePoint->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(ui->editFilter, &QLineEdit::textChanged, this, &PointSelDlg::editFilter_textChanged);
    connect(ui->treePoint, &QAbstractItemView::doubleClicked, this, &PointSelDlg::onPointDoubleClicked);
    ClearPoint();
    FillPoints();
    ui->treePoint->setColumnWidth(0, 200);
}

PointSelDlg::~PointSelDlg()
{
    if (m_lender && ui->treePoint->parentWidget() == this) {
        ui->treePoint->hide();
        m_lender->ReturnPointTree(ui->treePoint);
    }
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
    QList<VarDef *> custom;
    QList<VarDef *> registers;
    window->CollectVarTabs(custom, registers);
    FrmVarMap *map = window->GetFrmVarMap();
    ui->treePoint->Model()->SetSources(custom, map ? map->PathTree() : QSharedPointer<CVarPathTree>(), registers);
    qDeleteAll(custom);
    qDeleteAll(registers);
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

void PointSelDlg::TakePoint(const QModelIndex &index)
{
    m_name = VarNameOf(index);
    m_addr = index.sibling(index.row(), 1).data().toString();
    m_width = index.sibling(index.row(), 2).data().toString();
}

void PointSelDlg::on_checkEmpty_clicked()
{
    if (ui->checkEmpty->isChecked())
        ui->treePoint->clearSelection();
}

void PointSelDlg::on_btnOK_clicked()
{
    const QModelIndexList selected = SelectedVarRows(ui->treePoint);
    if (selected.isEmpty()) {
        ClearPoint();
        accept();
        return;
    }
    const QModelIndex row = selected.first();
    if (m_leafMode == POINT_LEAVES_ONLY && ui->treePoint->model()->hasChildren(row)) {
        Prompter().Warning(this, tr("提示"), tr("仅支持选择叶子节点."));
        return;
    }
    TakePoint(row);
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

void PointSelDlg::onPointDoubleClicked(const QModelIndex &index)
{
    if (!index.isValid() || ui->treePoint->model()->hasChildren(index.sibling(index.row(), 0)))
        return;
    TakePoint(index.sibling(index.row(), 0));
    accept();
}
