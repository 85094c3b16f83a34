/*
 * Shows the trigger settings as rows of two trees and reads them back from the cells, which are
 * the only place where edits are held. The caller fills the dialog before showing it and collects
 * once it was accepted. OK runs the checks first, because collecting does not validate. Choosing
 * variables and colours and converting conditions is left to CSettingsTree.
 */
#include "triggersetdlg.h"

#include "conddelegate.h"
#include "csettingstree.h"
#include "prompter.h"
#include "recdeletegate.h"
#include "varhandle.h"
#include "vartexts.h"

#include "ui_triggersetdlg.h"

#include <colorpool.h>

#include <QEvent>

TriggersetDlg::TriggersetDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TriggersetDlg)
{
    ui->setupUi(this);
    CSettingsTree::Init(ui->treeCond, new CondDelegate);
    CSettingsTree::Init(ui->treeRec, new RecDeletegate);
    RetranslateUi();
    connect(ui->treeCond, &QTreeWidget::itemDoubleClicked, this, &TriggersetDlg::onCondDoubleClicked);
    connect(ui->treeRec, &QTreeWidget::itemDoubleClicked, this, &TriggersetDlg::onRecDoubleClicked);
}

TriggersetDlg::~TriggersetDlg()
{
    delete ui;
}

void TriggersetDlg::RetranslateUi()
{
    setWindowTitle(tr("Trigger参数设置"));
    ui->treeCond->setHeaderLabels({tr("变量"), tr("变量地址"), tr("条件"), tr("阈值")});
    ui->treeRec->setHeaderLabels({tr("变量"), tr("变量地址"), tr("变量宽度"), tr("曲线颜色")});
}

void TriggersetDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    ui->retranslateUi(this);
    RetranslateUi();
    // The operator is kept in the cell as translated text, so each one is turned into its code and
    // written again in the current language. A text that yields CROSS_NONE is left as it stands.
    for (int i = 0; i < ui->treeCond->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ui->treeCond->topLevelItem(i);
        const int oper = LimitStateFromName(row->text(CSettingsTree::COND_OPER));
        if (oper != CROSS_NONE)
            row->setText(CSettingsTree::COND_OPER, LimitStateText(oper));
    }
}

// Both trees are emptied first, so filling again replaces the rows instead of adding to them.
void TriggersetDlg::fillTriggerSettings(const TriggerParam &param)
{
    ui->treeCond->clear();
    ui->treeRec->clear();
    for (const TriggerCondition &cond : param.conds)
        CSettingsTree::ShowCondition(CSettingsTree::AddRow(ui->treeCond, {}), cond);
    VarHandle *engine = VarHandle::instance();
    for (const TriggerSampleVar &var : param.vars) {
        // The stored address and width go in as start values, so they are what the row shows
        // wherever the engine's lookup leaves them alone.
        quint32 addr = var.addr;
        quint32 width = var.width;
        engine->GetVarAddrLen(var.name, addr, width);
        QTreeWidgetItem *row = CSettingsTree::AddRow(
            ui->treeRec, {var.name, HexAddrText(addr), QString::number(width), QString()});
        CSettingsTree::SetColorCell(row, REC_COLOR, var.color);
    }
    ui->editInterval->setText(QString::number(param.interval));
    ui->editCount->setText(QString::number(param.num));
}

// Replaces the whole content of param and returns true in every case; whether the input is
// acceptable is decided by CheckSettings.
bool TriggersetDlg::collectTriggerSettings(TriggerParam &param)
{
    param.conds.clear();
    param.vars.clear();
    for (int i = 0; i < ui->treeCond->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ui->treeCond->topLevelItem(i);
        // A row still named "null", as the add button creates it, is dropped rather than stored as
        // a condition.
        if (IsTriggerVarName(row->text(CSettingsTree::COND_NAME)))
            param.conds << CSettingsTree::ReadCondition(row, false);
    }
    for (int i = 0; i < ui->treeRec->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ui->treeRec->topLevelItem(i);
        if (!IsTriggerVarName(row->text(REC_NAME)))
            continue;
        TriggerSampleVar var;
        var.name = row->text(REC_NAME);
        // Each cell is read in the base it was shown in: the address in hexadecimal, the width in
        // decimal. Read in base 16, a width of "16" would become 22.
        var.addr = row->text(REC_ADDR).toUInt(nullptr, 16);
        var.width = row->text(REC_WIDTH).toUInt(nullptr, 10);
        var.color = row->text(REC_COLOR);
        param.vars << var;
    }
    param.interval = ui->editInterval->text().trimmed().toInt(nullptr, 10);
    param.num = ui->editCount->text().trimmed().toInt(nullptr, 10);
    return true;
}

// Returns the first problem found, or an empty string when there is none: first the period, then
// the count, then the conditions from top to bottom. The rows of recorded variables are not
// examined here.
QString TriggersetDlg::CheckSettings() const
{
    bool ok = false;
    const int interval = ui->editInterval->text().trimmed().toInt(&ok, 10);
    if (!ok || interval <= 0)
        return tr("记录周期必须是大于0的整数(ms): %1").arg(ui->editInterval->text());
    const int count = ui->editCount->text().trimmed().toInt(&ok, 10);
    // A count of 0 is accepted, unlike a period of 0.
    if (!ok || count < 0)
        return tr("记录数量必须是不小于0的整数: %1").arg(ui->editCount->text());
    for (int i = 0; i < ui->treeCond->topLevelItemCount(); ++i) {
        // The second argument is the row's number counted from 1.
        const QString problem = CSettingsTree::CheckCondition(ui->treeCond->topLevelItem(i), i + 1);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

void TriggersetDlg::on_btnAddCond_clicked()
{
    // The name "null" marks the row as having no variable until one is chosen.
    CSettingsTree::AddRow(ui->treeCond, {QStringLiteral("null"), QStringLiteral("0"),
                                         LimitStateText(CROSS_NONE), QStringLiteral("0")});
}

void TriggersetDlg::on_btnDelCond_clicked()
{
    CSettingsTree::DeleteSelectedRows(ui->treeCond);
}

void TriggersetDlg::on_btnAddRec_clicked()
{
    QTreeWidgetItem *row = CSettingsTree::AddRow(
        ui->treeRec, {QStringLiteral("null"), QStringLiteral("0"), QStringLiteral("0"), QString()});
    // The row is already in the tree, so the count less one is its own index: the third row gets
    // colour 2 of the pool.
    CSettingsTree::SetColorCell(row, REC_COLOR,
                                ColorPool::GetColor(ui->treeRec->topLevelItemCount() - 1).name());
}

void TriggersetDlg::on_btnDelRec_clicked()
{
    CSettingsTree::DeleteSelectedRows(ui->treeRec);
}

void TriggersetDlg::on_btnOK_clicked()
{
    // On a problem the dialog stays open with the input kept, so an accepted dialog has passed the
    // checks.
    const QString problem = CheckSettings();
    if (!problem.isEmpty()) {
        Prompter().Information(this, tr("提示"), problem);
        return;
    }
    accept();
}

void TriggersetDlg::on_btnCancel_clicked()
{
    reject();
}

void TriggersetDlg::onCondDoubleClicked(QTreeWidgetItem *item, int column)
{
    // The column is passed on unfiltered; what a double click does there is decided by
    // EditCondition.
    CSettingsTree::EditCondition(this, item, column);
}

void TriggersetDlg::onRecDoubleClicked(QTreeWidgetItem *item, int column)
{
    if (!item)
        return;
    // Choosing a variable is given the address and width columns too, so a double click on those
    // two cells does nothing by itself.
    if (column == REC_NAME)
        CSettingsTree::ChoosePoint(this, item, REC_NAME, REC_ADDR, REC_WIDTH);
    else if (column == REC_COLOR)
        CSettingsTree::ChooseColor(this, item, REC_COLOR);
}
