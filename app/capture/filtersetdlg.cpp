/*
 * Loads a filter setting into the widgets and reads it back on OK. SetParam keeps a copy of the
 * setting and fills the widgets from it, OK writes the widgets into that copy, and GetParam hands
 * it out. The operator entries are added once, in the constructor, and their order matters:
 * SetParam selects one by index, while OK reads the enum value stored with the entry.
 */
#include "filtersetdlg.h"
#include "numbertext.h"

#include "ui_filtersetdlg.h"

#include <QEvent>

FiltersetDlg::FiltersetDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FiltersetDlg)
{
    qRegisterMetaType<enumRefType>("enumRefType");
    ui->setupUi(this);
    // The operators read the same in every language.
    ui->comboRef->addItem(QStringLiteral(">"), QVariant::fromValue(RefGreater));
    ui->comboRef->addItem(QStringLiteral(">="), QVariant::fromValue(RefGreaterEqual));
    ui->comboRef->addItem(QStringLiteral("=="), QVariant::fromValue(RefEqual));
    ui->comboRef->addItem(QStringLiteral("<="), QVariant::fromValue(RefLessEqual));
    ui->comboRef->addItem(QStringLiteral("<"), QVariant::fromValue(RefLess));
    ui->editValue->setText(QStringLiteral("0"));
}

FiltersetDlg::~FiltersetDlg()
{
    delete ui;
}

void FiltersetDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void FiltersetDlg::SetParam(const QStringList &names, const XFilterParam &param)
{
    m_param = param;
    ui->comboName->clear();
    ui->comboName->addItems(names);
    ui->comboName->addItem(QString());
    // With two curves the empty entry is at index 2, which is names.size(); a reference name not
    // among the curves selects it.
    ui->comboName->setCurrentIndex(names.contains(param.refName) ? names.indexOf(param.refName)
                                                                 : names.size());
    if (param.refType >= 0 && param.refType < 5)
        ui->comboRef->setCurrentIndex(param.refType); // entries in the order of enumRefType
    ui->editValue->setText(NumberText(param.refValue));
}

void FiltersetDlg::on_btnOK_clicked()
{
    m_param.filterType = 0;
    m_param.refName = ui->comboName->currentText();
    m_param.refType = ui->comboRef->currentData().value<enumRefType>();
    // Text that is not a number gives 0.
    m_param.refValue = ui->editValue->text().toDouble();
    accept();
}

void FiltersetDlg::on_btnCancel_clicked()
{
    reject();
}
