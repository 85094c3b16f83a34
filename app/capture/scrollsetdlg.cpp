/*
 * Loads the widgets from a copy of the scroll settings and writes them back to that copy only on
 * OK. SetParam comes before the dialog is shown and GetParam after it was accepted.
 */
#include "scrollsetdlg.h"
#include "numbertext.h"

#include "ui_scrollsetdlg.h"

#include <QEvent>

ScrollsetDlg::ScrollsetDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ScrollsetDlg)
{
    qRegisterMetaType<enumTrigType>("enumTrigType");
    ui->setupUi(this);
    FillEdges();
    ui->editValue->setText(QStringLiteral("0"));
}

ScrollsetDlg::~ScrollsetDlg()
{
    delete ui;
}

void ScrollsetDlg::FillEdges()
{
    // The selection is saved because clear() drops it; qMax turns the -1 of an empty box into 0,
    // the rising edge.
    const int current = ui->comboTrig->currentIndex();
    ui->comboTrig->clear();
    ui->comboTrig->addItem(tr("上升沿"), QVariant::fromValue(TrigRising));
    ui->comboTrig->addItem(tr("下降沿"), QVariant::fromValue(TrigFalling));
    ui->comboTrig->addItem(tr("双沿"), QVariant::fromValue(TrigBoth));
    ui->comboTrig->setCurrentIndex(qMax(0, current));
}

void ScrollsetDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        FillEdges();
    }
}

void ScrollsetDlg::SetParam(const QStringList &names, const XScrollParam &param)
{
    m_param = param;
    ui->comboName->clear();
    ui->comboName->addItems(names);
    ui->comboName->addItem(QString());
    // A name that is not among the curves selects the empty entry, whose index is names.size():
    // with three curves it is 3.
    ui->comboName->setCurrentIndex(names.contains(param.trigName) ? names.indexOf(param.trigName)
                                                                  : names.size());
    if (param.trigType >= 0 && param.trigType < 3)
        ui->comboTrig->setCurrentIndex(param.trigType); // entries in the order of enumTrigType
    ui->editValue->setText(NumberText(param.trigValue));
}

void ScrollsetDlg::on_btnOK_clicked()
{
    m_param.scrollType = 1;
    m_param.trigName = ui->comboName->currentText();
    // The edge comes from the entry's data, so it does not depend on the translated text.
    m_param.trigType = ui->comboTrig->currentData().value<enumTrigType>();
    m_param.trigValue = ui->editValue->text().toDouble();
    accept();
}

void ScrollsetDlg::on_btnCancel_clicked()
{
    reject();
}
