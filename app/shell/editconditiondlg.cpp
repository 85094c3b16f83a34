/*
 * Dialog that edits one condition as a variable name, an operator and a value. SetCondition()
 * splits a stored text into the three fields and GetCondition() joins them again. The checks on
 * the value run only in the OK handler, so GetCondition() by itself does not tell whether the
 * value is a number.
 */
#include "editconditiondlg.h"

#include "okcancelrow.h"
#include "prompter.h"
#include "selectpoint.h"
#include "ticketexpr.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

EditConditionDlg::EditConditionDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EditConditionDlg"));
    resize(483, 257);
    setWindowTitle(tr("动作条件编辑"));

    ui.groupBox_2 = new QGroupBox(tr("动作条件"), this);
    ui.groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    ui.btnSel = new QPushButton(tr("选择测点"), ui.groupBox_2);
    ui.btnSel->setObjectName(QStringLiteral("btnSel"));
    ui.editName = new QLineEdit(ui.groupBox_2);
    ui.editName->setObjectName(QStringLiteral("editName"));
    ui.comboOper = new QComboBox(ui.groupBox_2);
    ui.comboOper->setObjectName(QStringLiteral("comboOper"));
    // Filling the empty combo box selects its first entry, so a new condition starts with an
    // operator.
    ui.comboOper->addItems(g_condOperators);
    ui.editValue = new QLineEdit(ui.groupBox_2);
    ui.editValue->setObjectName(QStringLiteral("editValue"));
    auto *row = new QHBoxLayout(ui.groupBox_2);
    row->addWidget(ui.btnSel);
    row->addWidget(ui.editName, 3);
    row->addWidget(ui.comboOper, 1);
    row->addWidget(ui.editValue, 2);

    QHBoxLayout *buttons = MakeOkCancelRow(this, ui.btnOK, ui.btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ui.groupBox_2);
    layout->addStretch();
    layout->addLayout(buttons);

    // Finds the click slots by the children's object names, so the widgets must exist and be named
    // by now.
    QMetaObject::connectSlotsByName(this);
}

void EditConditionDlg::SetCondition(const QString &condition)
{
    QString name, oper, value;
    if (!ParseActCondition(condition, name, oper, value))
        return;
    ui.editName->setText(name);
    ui.editValue->setText(value);
    ui.comboOper->setCurrentIndex(ui.comboOper->findText(oper));
}

QString EditConditionDlg::GetCondition() const
{
    const QString name = ui.editName->text();
    const QString value = ui.editValue->text();
    // Clearing the name is how a condition is removed: OK accepts an empty name whatever the value
    // holds, and the result is then "null".
    if (name.isEmpty() || value.isEmpty())
        return QStringLiteral("null");
    return QStringLiteral("%1%2%3").arg(name, ui.comboOper->currentText(), value);
}

void EditConditionDlg::on_btnSel_clicked()
{
    QString name, addr, width;
    if (SelectPoint(this, ui.editName->text(), name, addr, width, POINT_LEAVES_ONLY))
        ui.editName->setText(name);
}

void EditConditionDlg::on_btnOK_clicked()
{
    // Comes before the number check so that a missing value gets its own message.
    if (!ui.editName->text().isEmpty() && ui.editValue->text().isEmpty()) {
        Prompter().Warning(this, tr("提示"), tr("请输入条件判断值，或清空判断对象."));
        return;
    }
    // The value is compared with the variable's value as a number; any other text would be
    // compared as 0.
    double number = 0.0;
    // The number itself is not used: the condition keeps the value as typed.
    if (!ui.editName->text().isEmpty() && !ConditionNumber(ui.editValue->text(), number)) {
        Prompter().Warning(this, tr("提示"), tr("条件判断值须为十进制数值: %1").arg(ui.editValue->text()));
        return;
    }
    accept();
}

void EditConditionDlg::on_btnCancel_clicked()
{
    reject();
}
