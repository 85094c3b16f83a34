/*
 * Dialog that edits one action as a type and an object text. The field groups for all three types
 * are built at once, and SwitchType() shows the one that matches the combo box. SetAction() puts a
 * stored object into the fields of its type, and GetActObj() builds the text again from the fields
 * of the type then selected. A name's position in m_actTypes is compared directly with the ACT_
 * constants, so the order of ActTypeNames() must agree with them.
 */
#include "editactiondlg.h"

#include "okcancelrow.h"
#include "selectpoint.h"
#include "ticketexpr.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *NamedEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QGroupBox *UntitledGroup(const char *name, QWidget *parent)
{
    auto *group = new QGroupBox(parent);
    group->setObjectName(QLatin1String(name));
    return group;
}

} // namespace

EditActionDlg::EditActionDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EditActionDlg"));
    resize(509, 263);
    setWindowTitle(tr("动作类型&动作对象编辑"));

    ui.groupBox = new QGroupBox(tr("动作类型"), this);
    ui.groupBox->setObjectName(QStringLiteral("groupBox"));
    ui.comboActType = new QComboBox(ui.groupBox);
    ui.comboActType->setObjectName(QStringLiteral("comboActType"));
    (new QHBoxLayout(ui.groupBox))->addWidget(ui.comboActType);

    ui.groupBox_2 = new QGroupBox(tr("动作对象"), this);
    ui.groupBox_2->setObjectName(QStringLiteral("groupBox_2"));

    ui.groupWrite = UntitledGroup("groupWrite", ui.groupBox_2);
    ui.btnSel = new QPushButton(tr("选择测点"), ui.groupWrite);
    ui.btnSel->setObjectName(QStringLiteral("btnSel"));
    ui.editActName = NamedEdit("editActName", ui.groupWrite);
    ui.editActValue = NamedEdit("editActValue", ui.groupWrite);
    auto *writeRow = new QHBoxLayout(ui.groupWrite);
    writeRow->addWidget(ui.btnSel);
    writeRow->addWidget(ui.editActName, 3);
    writeRow->addWidget(new QLabel(QStringLiteral("="), ui.groupWrite));
    writeRow->addWidget(ui.editActValue, 2);

    ui.groupCmd = UntitledGroup("groupCmd", ui.groupBox_2);
    ui.editActCmd = NamedEdit("editActCmd", ui.groupCmd);
    auto *cmdRow = new QHBoxLayout(ui.groupCmd);
    cmdRow->addWidget(new QLabel(tr("命令内容"), ui.groupCmd));
    cmdRow->addWidget(ui.editActCmd, 1);

    ui.groupDesc = UntitledGroup("groupDesc", ui.groupBox_2);
    ui.editActDesc = NamedEdit("editActDesc", ui.groupDesc);
    auto *descRow = new QHBoxLayout(ui.groupDesc);
    descRow->addWidget(new QLabel(tr("描述内容"), ui.groupDesc));
    descRow->addWidget(ui.editActDesc, 1);

    auto *objects = new QVBoxLayout(ui.groupBox_2);
    objects->addWidget(ui.groupWrite);
    objects->addWidget(ui.groupCmd);
    objects->addWidget(ui.groupDesc);

    QHBoxLayout *buttons = MakeOkCancelRow(this, ui.btnOK, ui.btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ui.groupBox);
    layout->addWidget(ui.groupBox_2);
    layout->addLayout(buttons);

    ui.editActName->setToolTip(QObject::tr("待写变量的名称"));
    ui.editActValue->setToolTip(QObject::tr("待写变量的值"));
    ui.editActCmd->setToolTip(QObject::tr("以RTT下行命令发送给MCU"));
    ui.editActDesc->setToolTip(QObject::tr("仅作为描述提示项，无执行内容"));

    m_actTypes = ActTypeNames();
    ui.comboActType->addItems(m_actTypes);
    connect(ui.comboActType, &QComboBox::currentTextChanged, this, &EditActionDlg::SwitchType);
    // The first type became current inside addItems(), before the connection was made, so the
    // groups are set up by a direct call.
    SwitchType(ui.comboActType->currentText());

    // Binds the on_<object>_clicked slots by the object names of the children, so it runs after
    // the widgets exist. Renaming btnSel without its slot would leave the button without effect.
    QMetaObject::connectSlotsByName(this);
}

void EditActionDlg::SwitchType(const QString &typeText)
{
    // Text that is not in the list gives -1, and the groups then keep their present visibility.
    const int kind = m_actTypes.indexOf(typeText);
    if (kind < 0)
        return;
    ui.groupWrite->setVisible(kind == ACT_WRITE);
    ui.groupCmd->setVisible(kind == ACT_COMMAND);
    ui.groupDesc->setVisible(kind == ACT_DESC);
}

void EditActionDlg::SetAction(const QString &actType, const QString &actObj)
{
    // A type stored under the other language selects its own kind here too.
    const int kind = ActKindOf(actType);
    // An unknown type shows the first entry, while kind stays negative so that the switch below
    // fills no field.
    ui.comboActType->setCurrentIndex(kind < 0 ? 0 : kind);
    // The combo box emits no change signal when the index stays the same, so the groups are
    // switched here in either case.
    SwitchType(ui.comboActType->currentText());
    switch (kind) {
    case ACT_WRITE: {
        QString name, value;
        // An object that does not parse as a write leaves both fields as they were.
        if (ParseWriteObj(actObj, name, value)) {
            ui.editActName->setText(name);
            ui.editActValue->setText(value);
        }
        break;
    }
    case ACT_COMMAND:
        ui.editActCmd->setText(actObj);
        break;
    case ACT_DESC:
        ui.editActDesc->setText(actObj);
        break;
    default:
        break;
    }
}

QString EditActionDlg::GetActType() const
{
    return ui.comboActType->currentText();
}

QString EditActionDlg::GetActObj() const
{
    // Only the selected type's fields are read; text typed under another type stays in its hidden
    // group and is not returned.
    switch (m_actTypes.indexOf(ui.comboActType->currentText())) {
    case ACT_WRITE:
        // Both texts go into one arg() call, so a "%2" typed in the name is kept as text and not
        // replaced by the value. Name P1 and value 3 give "P1=3".
        return QStringLiteral("%1=%2").arg(ui.editActName->text(), ui.editActValue->text());
    case ACT_COMMAND:
        return ui.editActCmd->text();
    case ACT_DESC:
        return ui.editActDesc->text();
    default:
        return QString();
    }
}

void EditActionDlg::on_btnSel_clicked()
{
    QString name, addr, width;
    // Of the chosen point only the name is kept; the address and width are dropped. When
    // SelectPoint() returns false the field is unchanged.
    if (SelectPoint(this, ui.editActName->text(), name, addr, width, POINT_LEAVES_ONLY))
        ui.editActName->setText(name);
}

void EditActionDlg::on_btnOK_clicked()
{
    accept();
}

void EditActionDlg::on_btnCancel_clicked()
{
    reject();
}
