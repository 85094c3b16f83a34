/*
 * Shows the registers of a selected chip as a filterable tree of peripherals, registers and bit
 * fields. A chip arrives through the combo box or through SetChip; both store it in chip and end
 * in LoadSvdRegs, which empties device, reads two description files into it and then has BuildRows
 * fill the tree. The rows and the enumeration tables are both derived from device, and they are
 * tied together by the names FieldEnumName gives. When there is nothing to list, a note under the
 * tree says why.
 */
#include "frmvarreg.h"

#include "enumsources.h"
#include "formtype.h"
#include "periphview.h"
#include "treevarreg.h"
#include "uihelpers.h"
#include "varfilterbox.h"
#include "vartreefunc.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

namespace {

// Item data of the empty chip entry, after the nine chip models.
constexpr int kEmptyChipData = CHIP_COUNT;

// Upper-cases the digits alone, so the prefix stays "0x": 0x4002100c gives "0x4002100C", and small
// values are padded with zeros to eight digits.
QString Hex8(uint value)
{
    return QLatin1String("0x") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

QString Decimal(qint64 value)
{
    return QString::number(value);
}

} // namespace

FrmVarReg::FrmVarReg(QWidget *parent) : MyWidget(parent)
{
    m_formType = FORM_REGISTER_VARS;
    resize(478, 456);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    grid->addWidget(m_label, 0, 0);
    m_comboChip = new QComboBox(this);
    m_comboChip->setObjectName(QStringLiteral("comboChip"));
    m_comboChip->setMinimumWidth(130);
    grid->addWidget(m_comboChip, 0, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    // The callback reads m_tree when it is called, not here, so the filter box can be made before
    // the tree; it must not be called until m_tree is set below.
    m_filter = new CVarFilterBox(this, grid, 0, 3, 0,
                                 [this](const QString &pattern) { m_tree->FilterItems(pattern); });

    m_tree = new TreeVarReg(this);
    m_tree->setObjectName(QStringLiteral("treeVarReg"));
    m_tree->headerItem()->setIcon(VAR_COL_DESC, QIcon(QStringLiteral(":/images/editable2.png")));
    m_tree->InstallVarDelegate();
    grid->addWidget(m_tree, 1, 0, 1, 5);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("labelNote"));
    m_note->setWordWrap(true);
    m_note->hide();
    grid->addWidget(m_note, 2, 0, 1, 5);
    ShowNote(NoChipText());
    SetLayoutSpacing(grid, 0);

    const QStringList &chips = PeriphView::ChipNames();
    for (int i = 0; i < chips.size(); ++i)
        m_comboChip->addItem(chips.at(i), i);
    m_comboChip->addItem(QString(), kEmptyChipData);
    // Selected before the signal is connected, so building the form neither loads registers nor
    // reports a change.
    m_comboChip->setCurrentIndex(m_comboChip->count() - 1);

    connect(m_comboChip, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { comboChipIndexChanged(m_comboChip->itemText(index)); });
    connect(m_filter->Edit(), &QLineEdit::textChanged, this, &FrmVarReg::editFilter_textChanged);
    connect(m_filter->ClearButton(), &QPushButton::clicked, this, &FrmVarReg::on_btnClear_clicked);

    RetranslateUi();
}

FrmVarReg::~FrmVarReg() = default;

void FrmVarReg::RetranslateUi()
{
    setWindowTitle(tr("Form"));
    m_label->setText(tr("芯片型号"));
    m_filter->Retranslate();
}

// Sets the chip from code. Unlike a choice in the combo box, this does not call NotifySetChange. A
// name the box does not list leaves its selection alone, but chip still takes it and LoadSvdRegs
// shows the reason for the empty list.
void FrmVarReg::SetChip(const QString &name)
{
    chip = name;
    const int index = m_comboChip->findText(name);
    if (index >= 0) {
        // With signals on, the new index would run comboChipIndexChanged, which loads and also
        // reports a change.
        const bool blocked = m_comboChip->blockSignals(true);
        m_comboChip->setCurrentIndex(index);
        m_comboChip->blockSignals(blocked);
    }
    LoadSvdRegs();
}

void FrmVarReg::ClearRegs()
{
    m_tree->ClearTree();
    // Leaving a chip for the empty entry emits the index signal, so comboChipIndexChanged empties
    // chip and device and reports the change.
    m_comboChip->setCurrentIndex(m_comboChip->findData(kEmptyChipData));
    m_filter->Clear();
}

void FrmVarReg::CollectVars(QList<VarDef *> &vars) const
{
    m_tree->CollectVars(vars);
}

QString FrmVarReg::GetColumnWidths() const
{
    return m_tree->GetColumnWidths();
}

void FrmVarReg::SetColumnWidths(const QString &text)
{
    m_tree->SetColumnWidths(text);
}

void FrmVarReg::on_btnClear_clicked()
{
    m_filter->Clear();
}

void FrmVarReg::editFilter_textChanged(const QString &)
{
    m_filter->Restart();
}

void FrmVarReg::comboChipIndexChanged(const QString &text)
{
    m_tree->ClearTree();
    chip = text;
    LoadSvdRegs();
    NotifySetChange();
}

// Returns the list's own spelling for a name that matches in any letter case, or an empty string
// when none does.
QString FrmVarReg::KnownChip(const QString &name)
{
    for (const QString &known : PeriphView::ChipNames()) {
        if (known.compare(name, Qt::CaseInsensitive) == 0)
            return known;
    }
    return QString();
}

// Gives the path of the full or the reduced description file, or an empty string when the chip is
// unknown or the file would not lie directly in the description folder.
QString FrmVarReg::SafeSvdPath(const QString &chipName, bool reduced)
{
    const QString known = KnownChip(chipName);
    if (known.isEmpty())
        return QString();
    const QString folder = QDir::cleanPath(PeriphView::SvdFolder());
    const QString path = QDir::cleanPath(reduced ? PeriphView::GetArmSvdPath(known)
                                                 : PeriphView::GetSvdPath(known));
    // The added slash keeps a sibling such as "svd2" from passing as "svd", and the second test
    // refuses subfolders. Both paths are cleaned first, so ".." parts are already resolved.
    if (!path.startsWith(folder + QLatin1Char('/'))
        || path.mid(folder.size() + 1).contains(QLatin1Char('/')))
        return QString();
    return path;
}

void FrmVarReg::LoadSvdRegs()
{
    // The device already holds this chip, so its files are not read again.
    if (chip.compare(device.name, Qt::CaseInsensitive) == 0)
        return;
    qDebug() << "LoadSvdRegs()";
    device.DeInit();
    // Rows of another chip are never left standing beside an empty device.
    m_tree->ClearTree();
    ShowNote(QString());
    const QString svdPath = SafeSvdPath(chip, false);
    const QString armPath = SafeSvdPath(chip, true);
    if (svdPath.isEmpty() || armPath.isEmpty()) {
        if (chip.isEmpty()) {
            ShowNote(NoChipText());
            return;
        }
        qWarning().noquote() << "FrmVarReg: no register description for chip" << chip;
        ShowNote(tr("芯片 %1 不是已知的芯片型号，没有寄存器列表").arg(chip));
        return;
    }
    // Both files make the list: the device file and its reduced companion.
    for (const QString &path : {svdPath, armPath}) {
        if (!QFileInfo::exists(path)) {
            ShowNote(tr("芯片 %1 没有寄存器列表：缺少文件 %2").arg(chip, QDir::toNativeSeparators(path)));
            return;
        }
    }
    QString error;
    // The device file is read first, and the companion only if that succeeds; rows are built only
    // after both.
    if (!device.LoadSvd(svdPath, &error) || !device.LoadArmSvd(armPath, &error)) {
        ShowNote(tr("芯片 %1 的寄存器描述无法读取：%2").arg(chip, error));
        return;
    }
    qDebug() << "finish load svd regs";
    BuildRows();
    qDebug() << "finish show svd regs";
}

QString FrmVarReg::NoChipText()
{
    return tr("未选择芯片型号：选择芯片后这里列出它的寄存器");
}

void FrmVarReg::ShowNote(const QString &text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

// Picks the byte width shared by all fields of a register from its highest bit. With a top bit of
// 17, (17 + 1 + 7) / 8 gives 3, which is rounded up to 4; a register without fields gives 1.
int FrmVarReg::FieldContainerBytes(const SRegister *reg)
{
    int msb = 0;
    for (const SField *field : reg->fields)
        msb = qMax(msb, field->msb);
    const int bytes = (msb + 1 + 7) / 8;
    if (bytes <= 2)
        return bytes < 1 ? 1 : bytes;
    if (bytes <= 4)
        return 4;
    if (bytes <= 8)
        return 8;
    return 4;
}

// Drops one trailing digit of the peripheral, so numbered instances share a table: USART1 and
// USART2 with CR1 and UE both give "enumUSART_CR1_UE".
QString FrmVarReg::FieldEnumName(const QString &periph, const QString &reg, const QString &field)
{
    QString group = periph;
    if (!group.isEmpty() && group.at(group.size() - 1).isDigit())
        group.chop(1);
    return QStringLiteral("enum%1_%2_%3").arg(group, reg, field);
}

// Produces twelve texts per row in a fixed column order, each parent before its children, with
// dotted paths such as "USART1.CR1.UE" carrying the nesting.
QList<QStringList> FrmVarReg::DeviceRows(const SDevice &device)
{
    const QString no = QStringLiteral("false");
    const QString zero = QStringLiteral("0");
    QList<QStringList> rows;
    for (const SPeripheral *periph : device.peripherals) {
        const QString p = periph->name;
        // The size counts four bytes for each register, not the address span: 10 registers give
        // 40.
        rows.append({p, p, Hex8(periph->baseAddress), Decimal(4 * qint64(periph->registers.size())),
                     QStringLiteral("periph_struct"), QStringLiteral("periph"), no, zero, QString(),
                     zero, zero, periph->description});
        for (const SRegister *reg : periph->registers) {
            const QString r = p + QLatin1Char('.') + reg->name;
            const QString addr = Hex8(reg->Addr());
            rows.append({r, r, addr, Decimal(reg->size / 8), QStringLiteral("u%1").arg(reg->size),
                         QStringLiteral("register"), no, zero, QString(), zero, zero, reg->description});
            const int container = FieldContainerBytes(reg);
            for (const SField *field : reg->fields) {
                const QString f = r + QLatin1Char('.') + field->name;
                const QString type = field->enumValues.isEmpty()
                                         ? QStringLiteral("u%1").arg(8 * container)
                                         : FieldEnumName(p, reg->name, field->name);
                // A field keeps its register's address; its bit size and lowest bit tell where it
                // lies in the container.
                rows.append({f, f, addr, Decimal(container), type, QStringLiteral("field"), no, zero,
                             QString(), Decimal(field->BitSize()), Decimal(field->lsb),
                             field->description});
            }
        }
    }
    return rows;
}

void FrmVarReg::BuildRows()
{
    m_tree->ClearTree();
    EnumTable enums;
    for (const SPeripheral *periph : device.peripherals) {
        for (const SRegister *reg : periph->registers) {
            for (const SField *field : reg->fields) {
                // DeviceRows makes the same test, so fields without named values get a plain
                // unsigned type and need no table.
                if (field->enumValues.isEmpty())
                    continue;
                // Instances that share a name add to the same table.
                EnumValueMap &values = enums[FieldEnumName(periph->name, reg->name, field->name)];
                for (const SEnumValue *value : field->enumValues) {
                    values.insert(qint64(value->value),
                                  value->description.isEmpty()
                                      ? value->name
                                      : QStringLiteral("%1(%2)").arg(value->name, value->description));
                }
            }
        }
    }
    // Handed over before the rows are added, since those rows name these enumerations as their
    // types.
    CEnumSources::AddRegisterEnums(enums);
    for (const QStringList &row : DeviceRows(device))
        addVarPathItem(m_tree, row);
}
