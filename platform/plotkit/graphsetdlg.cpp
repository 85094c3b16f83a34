/*
 * Edits a copy of one plot's settings. SetParam stores the whole record and shows it in the
 * widgets; OK checks the Y range, writes the widgets back into that record and accepts. Until then
 * GetParam returns what SetParam brought, and fields without a widget keep their values.
 */
#include "graphsetdlg.h"

#include "ui_graphsetdlg.h"

#include <prompter.h>

#include <QEvent>

#include <cmath>

GraphsetDlg::GraphsetDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::GraphsetDlg)
{
    ui->setupUi(this);
    // The combo boxes need their items before SetParam can select one.
    FillChoices();
    SetParam(m_param);
}

GraphsetDlg::~GraphsetDlg()
{
    delete ui;
}

void GraphsetDlg::FillChoices()
{
    // Clearing a combo box loses its selection, so the indexes are kept and put back at the end.
    // On the first call the boxes are empty and give -1, which becomes 0.
    const int xTag = ui->comboXTag->currentIndex();
    const int line = ui->comboLine->currentIndex();
    const int scatter = ui->comboScatter->currentIndex();

    ui->spinCount->setSpecialValueText(tr("手动"));
    ui->comboXTag->clear();
    ui->comboXTag->addItem(tr("采样点"), XTagSample);
    ui->comboXTag->addItem(tr("时间(s)"), XTagTime);
    ui->comboLine->clear();
    // The count before each insertion becomes the item's data, so the list order must match the
    // style numbers: "左阶梯" comes third and gets 2.
    for (const QString &name : {tr("无"), tr("直线"), tr("左阶梯"), tr("右阶梯"), tr("中阶梯"), tr("脉冲")})
        ui->comboLine->addItem(name, ui->comboLine->count());
    ui->comboScatter->clear();
    for (const QString &name : {tr("无"), tr("点"), tr("叉"), tr("加号"), tr("圆"), tr("实心圆"),
                                tr("方块"), tr("菱形"), tr("星形"), tr("三角")})
        ui->comboScatter->addItem(name, ui->comboScatter->count());

    ui->comboXTag->setCurrentIndex(qMax(0, xTag));
    ui->comboLine->setCurrentIndex(qMax(0, line));
    ui->comboScatter->setCurrentIndex(qMax(0, scatter));
}

void GraphsetDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        FillChoices();
    }
}

void GraphsetDlg::SetParam(const GraphParam &param)
{
    m_param = param;
    const double count = std::isfinite(param.xCount) ? param.xCount : 0.0;
    // The bounds apply before the conversion to int, which is undefined for a double out of range:
    // -5 becomes 0, and 1e12 the spin box's maximum.
    ui->spinCount->setValue(int(qBound(0.0, std::round(count), double(ui->spinCount->maximum()))));
    ui->comboXTag->setCurrentIndex(param.xTag == XTagTime ? 1 : 0);
    ui->editMin->setText(QString::number(param.min, 'g', 10));
    ui->editMax->setText(QString::number(param.max, 'g', 10));
    ui->checkAuto->setChecked(param.autoRange);
    // A style number out of range leaves the current selection in place.
    if (param.lineStyle >= 0 && param.lineStyle < GraphParam::kLineStyleCount)
        ui->comboLine->setCurrentIndex(param.lineStyle);
    if (param.scatterStyle >= 0 && param.scatterStyle < GraphParam::kScatterStyleCount)
        ui->comboScatter->setCurrentIndex(param.scatterStyle);
}

void GraphsetDlg::on_btnOK_clicked()
{
    bool minOk = false;
    bool maxOk = false;
    const double min = ui->editMin->text().trimmed().toDouble(&minOk);
    const double max = ui->editMax->text().trimmed().toDouble(&maxOk);
    if (!minOk || !maxOk || !std::isfinite(min) || !std::isfinite(max) || !(min < max)) {
        Prompter().Information(this, tr("提示"), tr("Y轴最小值和最大值须为数字, 且最小值小于最大值"));
        ui->editMin->setFocus();
        return;
    }
    m_param.xCount = ui->spinCount->value();
    m_param.xTag = ui->comboXTag->currentData().toInt();
    m_param.min = min;
    m_param.max = max;
    m_param.autoRange = ui->checkAuto->isChecked();
    m_param.lineStyle = ui->comboLine->currentData().toInt();
    m_param.scatterStyle = ui->comboScatter->currentData().toInt();
    accept();
}

void GraphsetDlg::on_btnCancel_clicked()
{
    reject();
}
