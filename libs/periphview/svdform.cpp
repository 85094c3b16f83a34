/*
 * Shows a chip's registers in a tree, reads the ticked ones, and writes back edited or listed
 * values. LoadSvdModel fills the device from its files, and ShowModel builds rows that point into
 * it, so the rows must be rebuilt whenever the device is reloaded. Reads go through ReadRegs and
 * UpdateAddrVals into the model and then the cells. Typing goes the other way, from editor to
 * model to the neighbouring cells, and posted events do the target access once the edit has ended.
 * All target access ends in ReadRegs and WriteRegs.
 */
#include "svdform.h"
#include "ui_svdform.h"

#include "collineedit.h"
#include "svddelegate.h"
#include "svdparser.h"

#include "functool.h"
#include "treefunc.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimerEvent>

namespace {

// One register address and value travelling with the self-posted events.
class RegEvent : public QEvent
{
public:
    RegEvent(int type, uint address, uint regValue)
        : QEvent(QEvent::Type(type)), addr(address), value(regValue)
    {
    }

    uint addr;
    // Used by EventWriteReg only; a read event carries 0.
    uint value;
};

// Milliseconds, used when the interval box holds no positive number.
constexpr int kDefaultInterval = 1000;

// Each row stores its model pointer in the column of its kind, so these three helpers also tell
// the kinds apart: a row of another kind, or none, gives null.
SPeripheral *PeriphOf(const QTreeWidgetItem *row)
{
    return row ? row->data(svdform::ColPeriph, Qt::UserRole).value<SPeripheral *>() : nullptr;
}

SRegister *RegisterOf(const QTreeWidgetItem *row)
{
    return row ? row->data(svdform::ColRegister, Qt::UserRole).value<SRegister *>() : nullptr;
}

SField *FieldOf(const QTreeWidgetItem *row)
{
    return row ? row->data(svdform::ColField, Qt::UserRole).value<SField *>() : nullptr;
}

// A hexadecimal text of the trees ("0x" optional, blanks anywhere).
bool ParseHexText(QString text, uint &out)
{
    // ParseHex gets the text without the blank that the address and value cells carry in the
    // middle.
    text.remove(QLatin1Char(' '));
    return CSvdParser::ParseHex(text, out);
}

} // namespace

svdform::svdform(QWidget *parent) : QWidget(parent), ui(new Ui::svdform)
{
    qRegisterMetaType<SPeripheral *>("SPeripheral*");
    qRegisterMetaType<SRegister *>("SRegister*");
    qRegisterMetaType<SField *>("SField*");

    ui->setupUi(this);
    InitReadTree();
    InitWriteTree();
    SetHeaders();
    delegate = new SvdDelegate(this);
    ui->lvRead->setItemDelegate(delegate);

    const QStringList &chips = PeriphView::ChipNames();
    for (int i = 0; i < chips.size(); ++i)
        ui->comboSvd->addItem(chips.at(i), i);
    // QComboBox sends activated for a user's choice only, so this loads no files; that waits for
    // Raise or LoadSvdModel.
    ui->comboSvd->setCurrentIndex(chipType);
    ui->splitter->setSizes({600, 400});
    HideWrite();

    // The on_<widget>_<signal> slots are connected by setupUi.
    connect(ui->comboSvd, QOverload<int>::of(&QComboBox::activated), this, &svdform::comboSvd_activated);
    connect(ui->lvRead, &QTreeWidget::customContextMenuRequested, this, &svdform::onReadMenuRequested);
    connect(ui->lvRead, &QTreeWidget::itemClicked, this, &svdform::onReadClicked);
    // A box ticked from the keyboard sends no click.
    connect(ui->lvRead, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        // Value cells being refilled send itemChanged as well, but the tick boxes are all in this
        // column. A mouse click arrives both ways, and the second call finds nothing left to
        // change.
        if (column == ColPeriph)
            onReadClicked(item, column);
    });
    connect(ui->lvRead, &QTreeWidget::itemDoubleClicked, this, &svdform::onReadDoubleClicked);
    connect(ui->lvWrite, &QTreeWidget::customContextMenuRequested, this, &svdform::onWriteMenuRequested);
}

svdform::~svdform()
{
    StopTimer();
    QCoreApplication::removeTranslator(&translator);
    delete ui;
}

// Reports failure, which the callers take as nothing read: cells and refresh time stay as they
// are.
bool svdform::ReadRegs(QList<unsigned int>, QMap<unsigned int, unsigned int> &)
{
    return false;
}

// Reports failure; the write button shows that in a message, while WriteReg does not look at the
// result.
bool svdform::WriteRegs(QList<unsigned int>, QList<unsigned int>)
{
    return false;
}

void svdform::Init(_enumChipType chip, enumLanguage language)
{
    LoadLanguage(language);
    // As unsigned, a negative number becomes a large one, so this single test covers both ends of
    // the range.
    if (uint(chip) < uint(CHIP_COUNT)) {
        chipType = chip;
        ui->comboSvd->setCurrentIndex(chipType);
    }
}

// Only selects the chip and loads nothing; an unknown name leaves the selection as it was.
void svdform::InitChip(const QString &chipName)
{
    const QStringList &chips = PeriphView::ChipNames();
    for (int i = 0; i < chips.size(); ++i) {
        if (chips.at(i).compare(chipName, Qt::CaseInsensitive) == 0) {
            chipType = i;
            ui->comboSvd->setCurrentIndex(chipType);
            return;
        }
    }
}

void svdform::InitLanguage(enumLanguage language)
{
    LoadLanguage(language);
}

void svdform::LoadLanguage(enumLanguage language)
{
    // Installing twice would need two removals, so it always starts from removed.
    QCoreApplication::removeTranslator(&translator);
    // Any other language runs without a translator and shows the source texts. Qt announces the
    // change with LanguageChange, which changeEvent answers.
    if (language == LanguageEnglish && translator.load(QStringLiteral(":/i18n/periphview_en.qm")))
        QCoreApplication::installTranslator(&translator);
}

int svdform::GetChipType() const
{
    return chipType;
}

QString svdform::GetDeviceName() const
{
    return device.name;
}

void svdform::Raise()
{
    const QString chipName = ui->comboSvd->itemText(chipType);
    // A chip that is already loaded keeps its rows, ticks and values when the window is shown
    // again.
    if (chipName.isEmpty() || chipName.compare(device.name, Qt::CaseInsensitive) != 0)
        LoadSvdModel(chipType);
    show();
}

bool svdform::LoadSvdModel(int chip)
{
    if (chip < 0 || chip >= ui->comboSvd->count())
        return false;
    ui->comboSvd->setCurrentIndex(chip);
    const QString chipName = ui->comboSvd->currentText();
    bool ok = true;
    if (chipName.compare(device.name, Qt::CaseInsensitive) != 0) {
        // The old rows still point at the objects deleted here, so no row's data may be followed
        // until ShowModel has cleared them.
        device.DeInit();
        ok = LoadSvd(PeriphView::GetSvdPath(chipName));
        // The title takes the name from the device, so it has to wait for the load.
        SetTitle();
        // The call stands left of && so that the reduced file is read even when the main one
        // failed.
        ok = LoadArmSvd(PeriphView::GetArmSvdPath(chipName)) && ok;
    }
    // Runs for an unchanged chip too, which gives fresh rows without ticks or values.
    ShowModel();
    ui->checkAll->setChecked(false);
    ui->checkNone->setChecked(false);
    ui->checkAuto->setChecked(false);
    StopTimer();
    return ok;
}

void svdform::StopAuto()
{
    ui->checkAuto->setChecked(false);
    StopTimer();
}

// Refills the cells from the model without reading the target.
void svdform::UpdateValue()
{
    for (int i = 0; i < ui->lvRead->topLevelItemCount(); ++i)
        UpdatePeriph(ui->lvRead->topLevelItem(i));
}

void svdform::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The headers and the title are put together in code, so they are set again after the
        // form's own texts.
        ui->retranslateUi(this);
        SetHeaders();
        SetTitle();
    }
}

void svdform::timerEvent(QTimerEvent *event)
{
    // An automatic refresh takes the same path as the read button; other timers go to the base
    // class.
    if (timerId != 0 && event->timerId() == timerId)
        on_btnRead_clicked();
    else
        QWidget::timerEvent(event);
}

void svdform::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type != EventWriteReg && type != EventReadReg)
        return;
    // Holds as long as these two event types are posted with a RegEvent and nothing else.
    const auto *regEvent = static_cast<RegEvent *>(event);
    if (type == EventWriteReg)
        WriteReg(regEvent->addr, regEvent->value);
    // Reached after a write as well, so the cells show what the register holds afterwards and not
    // merely what was sent.
    ReadReg(regEvent->addr);
}

void svdform::comboSvd_activated(int index)
{
    chipType = index;
    LoadSvdModel(index);
}

void svdform::on_btnRead_clicked()
{
    QList<uint> addrs;
    device.CollectRegs(addrs);
    if (addrs.isEmpty()) {
        // Logged and not shown in a box, because with automatic refresh on this comes back at
        // every tick.
        qWarning().noquote() << tr("请至少选中一个寄存器!");
        return;
    }
    QMap<uint, uint> values;
    if (!ReadRegs(addrs, values))
        return;
    // Reached after a successful read only, so the time shown is that of the values.
    UpdateAddrVals(values);
    ui->labelTime->setText(QObject::tr("刷新时间: ")
                           + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")));
}

void svdform::on_btnWrite_clicked()
{
    QList<uint> addrs;
    QList<uint> values;
    for (int i = 0; i < ui->lvWrite->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ui->lvWrite->topLevelItem(i);
        uint addr = 0;
        uint value = 0;
        // The user can edit these cells, so every row is parsed before the single WriteRegs call;
        // one bad row stops the whole write.
        if (!ParseHexText(row->text(1), addr) || !ParseHexText(row->text(2), value)) {
            QMessageBox::warning(this, tr("提示"),
                                 tr("写值列表第 %1 行 (%2) 的地址或数值无法解析，未写入任何寄存器。")
                                     .arg(QString::number(i + 1), row->text(0)));
            return;
        }
        addrs.append(addr);
        values.append(value);
    }
    if (WriteRegs(addrs, values))
        QMessageBox::information(this, tr("提示"), tr("写寄存器成功!"));
    else
        QMessageBox::information(this, tr("提示"), tr("写寄存器失败!"));
}

void svdform::on_btnExport_clicked()
{
    QString path = QFileDialog::getSaveFileName(this, tr("选择导出文件位置"));
    if (path.isEmpty())
        return;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));

    QStringList lines;
    // Exports the values held in the model, for all registers whether ticked or not; nothing is
    // read from the target here.
    device.CollectLines(lines);
    // Every peripheral adds at least its blank line, so an empty list means that no peripheral is
    // loaded.
    if (lines.isEmpty()) {
        QMessageBox::warning(this, tr("导出失败"),
                             tr("寄存器列表为空，请确认型号选择是否正确!"));
        return;
    }
    // The widths match CollectLines: 25 for the name, 10 for "0x" and eight digits. The empty last
    // entry makes the joined header end in a line break, so the first register starts on its own
    // line.
    const QStringList header{
        QStringLiteral("chip: ") + device.name,
        QStringLiteral("time: ")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
        QString(),
        QStringLiteral("%1    %2    %3")
            .arg(QStringLiteral("[REG_NAME]").leftJustified(25, QLatin1Char(' ')),
                 QStringLiteral("[REG_ADDR]").leftJustified(10, QLatin1Char(' ')),
                 QStringLiteral("[REG_VALUE]")),
        QString()};
    const QString text = header.join(QLatin1Char('\n')) + lines.join(QLatin1Char('\n'));
    QString error;
    if (FuncTool::WriteFile(path, text, &error))
        QMessageBox::information(this, tr("导出成功"),
                                 tr("已导出寄存器数据文件:") + path);
    else
        QMessageBox::warning(this, tr("导出失败"), tr("导出文件失败: %1").arg(error));
}

void svdform::on_checkAll_clicked()
{
    // Unticking the box changes no register. Clearing the opposite box below with setChecked sends
    // no clicked signal, so the two slots do not call each other.
    if (!ui->checkAll->isChecked())
        return;
    ui->checkNone->setChecked(false);
    SetAllChecked(true);
}

void svdform::on_checkNone_clicked()
{
    if (!ui->checkNone->isChecked())
        return;
    ui->checkAll->setChecked(false);
    SetAllChecked(false);
}

void svdform::on_checkAuto_stateChanged(int state)
{
    // Stopping first keeps a second timer from starting beside the running one.
    StopTimer();
    if (state > 0)
        StartTimer();
}

// A new interval takes effect on Enter, by restarting the timer; with automatic refresh off it is
// read when the box is next ticked.
void svdform::on_editInterval_returnPressed()
{
    if (!ui->checkAuto->isChecked())
        return;
    StopTimer();
    StartTimer();
}

void svdform::onReadMenuRequested(const QPoint &pos)
{
    QTreeWidgetItem *row = ui->lvRead->itemAt(pos);
    // Only register rows have an address, so peripherals and fields get no menu.
    if (!row || row->text(ColAddr).isEmpty())
        return;
    QMenu menu(this);
    QAction *add = menu.addAction(QObject::tr("增加到写值列表"));
    if (menu.exec(QCursor::pos()) == add) {
        // The parent of a register row is its peripheral, which makes the name
        // "peripheral.register".
        const QString parentName = row->parent() ? row->parent()->text(ColPeriph) : QString();
        AddToWrite(QStringLiteral("%1.%2").arg(parentName, row->text(ColRegister)), row->text(ColAddr),
                   row->text(ColHex));
    }
    ShowWrite();
}

void svdform::onReadClicked(QTreeWidgetItem *item, int column)
{
    if (!item || column != ColPeriph)
        return;
    const bool ticked = item->checkState(ColPeriph) == Qt::Checked;
    if (SPeripheral *per = PeriphOf(item)) {
        // A click that leaves the box alone must not touch the children: with a ticked peripheral
        // and one register unticked by hand, clicking the peripheral's name keeps that register
        // unticked.
        if (per->checked != ticked) {
            per->checked = ticked;
            SetChildrenChecked(item, ticked);
        }
    } else if (SRegister *reg = RegisterOf(item)) {
        reg->checked = ticked;
    }
}

void svdform::onReadDoubleClicked(QTreeWidgetItem *item, int column)
{
    // Value cells are empty until the register has been read, so there is nothing to edit before
    // that.
    if (!item || item->text(column).isEmpty())
        return;
    if (column == ColHex) {
        ui->lvRead->editItem(item, column);
    } else if (column == ColBit || column == ColDec) {
        if (const SField *field = FieldOf(item)) {
            delegate->bitCount = field->BitSize();
            ui->lvRead->editItem(item, column);
        }
    }
}

void svdform::onWriteMenuRequested(const QPoint &)
{
    if (ui->lvWrite->selectedItems().isEmpty())
        return;
    QMenu menu(this);
    QAction *remove = menu.addAction(QObject::tr("从列表删除"));
    if (menu.exec(QCursor::pos()) != remove)
        return;
    // A copy of the selection, so removing rows does not disturb the loop.
    const QList<QTreeWidgetItem *> rows = ui->lvWrite->selectedItems();
    for (QTreeWidgetItem *row : rows)
        TakeTreeWidgetItem(ui->lvWrite, row);
}

void svdform::valueEdited(const QString &text)
{
    // Qt sends textEdited for typing but not for setText, so filling the editor does not count as
    // an edit.
    edited = true;
    QTreeWidgetItem *row = ui->lvRead->currentItem();
    const auto *editor = qobject_cast<const ColLineEdit *>(sender());
    if (!row || !editor)
        return;
    if (editor->column == ColHex) {
        SRegister *reg = RegisterOf(row);
        if (!reg)
            return;
        // Sets the fields as well; their rows are then redrawn from the model, while the
        // hexadecimal cell itself is left to the delegate.
        reg->SetHexValue(text);
        for (int i = 0; i < row->childCount(); ++i)
            UpdateField(row->child(i));
        return;
    }
    // A field row sits directly under its register's row.
    QTreeWidgetItem *regRow = row->parent();
    SRegister *reg = RegisterOf(regRow);
    SField *field = FieldOf(row);
    if (!reg || !field)
        return;
    if (editor->column == ColBit) {
        // Text that does not fit leaves the field at its last valid value, and the other cells
        // then show that one.
        field->SetBitValue(text);
        row->setText(ColDec, field->ValueDec());
    } else if (editor->column == ColDec) {
        field->SetDecValue(text);
        row->setText(ColBit, field->ValueBit());
    } else {
        return;
    }
    row->setText(ColEnum, field->ValueEnum());
    // Comes after the field has changed: it puts these bits into the register and leaves the
    // others, so the hexadecimal cell below shows the combined value.
    reg->MergeFieldValue(field);
    regRow->setText(ColHex, reg->ValueDesc());
}

void svdform::valueEditFinished()
{
    const auto *editor = qobject_cast<const QWidget *>(sender());
    // Enter raises this signal while the editor still has the focus. The work waits for the second
    // one, raised when the focus is lost.
    if (editor && editor->hasFocus())
        return;
    // The edit was confirmed and its write event is posted already, so only the flags are reset.
    if (returnPressed) {
        returnPressed = false;
        edited = false;
        return;
    }
    qDebug() << "svdform::valueEditFinished";
    const uint addr = GetSelectedAddr();
    // Typing has already changed the model, so dropping the edit takes a new read. It is posted so
    // that it runs from the event loop, outside the editor's own signal.
    if (addr != 0 && edited) {
        // The edit was not confirmed with Enter: show the target's value again.
        QCoreApplication::postEvent(this, new RegEvent(EventReadReg, addr, 0));
        qInfo() << "ReadReg";
    } else if (QTreeWidgetItem *row = ui->lvRead->currentItem()) {
        // Nothing was typed: the cells are refilled from the model, for a register or for a single
        // field.
        if (!row->text(ColHex).isEmpty())
            UpdateReg(row);
        else if (!row->text(ColBit).isEmpty())
            UpdateField(row);
    }
    edited = false;
}

// Sets the flag even for an unchanged value, so that valueEditFinished treats the edit as closed.
void svdform::valueReturnPressed()
{
    returnPressed = true;
    // Enter on the value as it was read writes nothing: a register may have changed since it
    // was read, and some take a write of their own value as a command.
    if (!edited)
        return;
    const uint addr = GetSelectedAddr();
    const uint value = GetSelectedValue();
    if (addr != 0)
        QCoreApplication::postEvent(this, new RegEvent(EventWriteReg, addr, value));
}

// False does not mean an empty device: what could be read stays in it, and LoadSvdModel goes on to
// show it.
bool svdform::LoadSvd(const QString &path)
{
    if (!path.endsWith(QLatin1String(".svd"), Qt::CaseInsensitive))
        return false;
    QString error;
    if (device.LoadSvd(path, &error))
        return true;
    qWarning().noquote() << error;
    return false;
}

bool svdform::LoadArmSvd(const QString &path)
{
    if (!path.endsWith(QLatin1String(".armsvd"), Qt::CaseInsensitive))
        return false;
    QString error;
    if (device.LoadArmSvd(path, &error))
        return true;
    qWarning().noquote() << error;
    return false;
}

void svdform::ShowModel()
{
    ui->lvRead->clear();
    ui->lvWrite->clear();
    // Holds pointers to the rows just deleted, so it is emptied together with the tree.
    regItems.clear();
    // Keeps the tree's own signals, itemChanged among them, from the form's slots while the rows
    // are built and attached.
    const QSignalBlocker blocker(ui->lvRead);
    QList<QTreeWidgetItem *> tops;
    tops.reserve(device.peripherals.size());
    for (SPeripheral *per : qAsConst(device.peripherals)) {
        auto *perRow = new QTreeWidgetItem;
        perRow->setText(ColPeriph, per->name);
        perRow->setText(ColDesc, per->description);
        perRow->setData(ColPeriph, Qt::UserRole, QVariant::fromValue(per));
        // Not editable, unlike the register and field rows.
        perRow->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        perRow->setCheckState(ColPeriph, Qt::Unchecked);
        // The model's ticks are reset with the boxes, because CollectRegs goes by the model.
        per->checked = false;
        for (SRegister *reg : qAsConst(per->registers)) {
            auto *regRow = new QTreeWidgetItem(perRow);
            regRow->setText(ColRegister, reg->name);
            regRow->setText(ColAddr, reg->AddrDesc());
            regRow->setText(ColDesc, reg->description);
            regRow->setData(ColRegister, Qt::UserRole, QVariant::fromValue(reg));
            regRow->setFlags(Qt::ItemIsEditable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            // The box sits in the peripheral column here too, the one column onReadClicked
            // handles.
            regRow->setCheckState(ColPeriph, Qt::Unchecked);
            // Only what the user ticks is read: reading can clear a register's flags.
            reg->checked = false;
            // Lets UpdateAddrVals find the row for an address that was read.
            regItems.insert(reg->Addr(), regRow);
            for (SField *field : qAsConst(reg->fields)) {
                auto *fieldRow = new QTreeWidgetItem(regRow);
                fieldRow->setText(ColField, field->name);
                fieldRow->setText(ColBitRange, field->BitRange());
                fieldRow->setText(ColDesc, field->description);
                fieldRow->setData(ColField, Qt::UserRole, QVariant::fromValue(field));
                fieldRow->setFlags(Qt::ItemIsEditable | Qt::ItemIsEnabled);
            }
        }
        tops.append(perRow);
    }
    ui->lvRead->addTopLevelItems(tops);
}

void svdform::ReadReg(uint addr)
{
    QMap<uint, uint> values;
    // A failed read leaves the row as it is.
    if (ReadRegs({addr}, values))
        UpdateAddrVals(values);
}

// The result is not reported; the read that customEvent does next shows what the register holds.
void svdform::WriteReg(uint addr, uint value)
{
    WriteRegs({addr}, {value});
}

void svdform::UpdateAddrVals(const QMap<uint, uint> &values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        QTreeWidgetItem *row = regItems.value(it.key());
        SRegister *reg = RegisterOf(row);
        // An address without a row gives a null row, and so a null register, and is skipped.
        if (!reg)
            continue;
        reg->SetValue(it.value());
        UpdateReg(row);
    }
}

void svdform::UpdateReg(QTreeWidgetItem *row)
{
    const SRegister *reg = RegisterOf(row);
    if (!reg)
        return;
    row->setText(ColHex, reg->ValueDesc());
    for (int i = 0; i < row->childCount(); ++i)
        UpdateField(row->child(i));
}

void svdform::UpdateField(QTreeWidgetItem *row)
{
    const SField *field = FieldOf(row);
    if (!field)
        return;
    row->setText(ColBit, field->ValueBit());
    row->setText(ColDec, field->ValueDec());
    row->setText(ColEnum, field->ValueEnum());
}

void svdform::UpdatePeriph(QTreeWidgetItem *row)
{
    for (int i = 0; i < row->childCount(); ++i)
        UpdateReg(row->child(i));
}

void svdform::AddToWrite(const QString &name, const QString &addr, const QString &value)
{
    for (int i = 0; i < ui->lvWrite->topLevelItemCount(); ++i) {
        // The name is the key: adding a register again keeps the row in the list with any value
        // the user typed there.
        if (ui->lvWrite->topLevelItem(i)->text(0) == name)
            return;
    }
    auto *row = new QTreeWidgetItem(QStringList{name, addr, value});
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    ui->lvWrite->addTopLevelItem(row);
}

QTreeWidgetItem *svdform::SelectedRegisterRow() const
{
    QTreeWidgetItem *row = ui->lvRead->currentItem();
    // Field rows have no hexadecimal text, so this steps up to their register. A peripheral has no
    // parent and gives null.
    if (row && row->text(ColHex).isEmpty())
        row = row->parent();
    return row;
}

uint svdform::GetSelectedAddr() const
{
    const QTreeWidgetItem *row = SelectedRegisterRow();
    uint addr = 0;
    if (!row || !ParseHexText(row->text(ColAddr), addr))
        return 0;
    return addr;
}

uint svdform::GetSelectedValue() const
{
    // The model holds what the editor typed; the cell under an open editor still shows the old text.
    const SRegister *reg = RegisterOf(SelectedRegisterRow());
    return reg ? reg->value : 0;
}

void svdform::SetChildrenChecked(QTreeWidgetItem *row, bool checked)
{
    for (int i = 0; i < row->childCount(); ++i) {
        QTreeWidgetItem *child = row->child(i);
        // The box is for the user and the flag below is what CollectRegs reads; both have to
        // change together.
        child->setCheckState(ColPeriph, checked ? Qt::Checked : Qt::Unchecked);
        if (SRegister *reg = RegisterOf(child))
            reg->checked = checked;
    }
}

void svdform::SetAllChecked(bool checked)
{
    for (int i = 0; i < ui->lvRead->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ui->lvRead->topLevelItem(i);
        row->setCheckState(ColPeriph, checked ? Qt::Checked : Qt::Unchecked);
        if (SPeripheral *per = PeriphOf(row))
            per->checked = checked;
        // Needed beside the signal handler: a peripheral already in the wanted state sends no
        // itemChanged, yet single registers under it may differ.
        SetChildrenChecked(row, checked);
    }
}

void svdform::InitReadTree()
{
    QTreeWidget *tree = ui->lvRead;
    tree->setColumnCount(ColCount);
    InitTreeStyle(tree);
    tree->setColumnWidth(ColPeriph, 120);
    tree->setColumnWidth(ColRegister, 180);
    // A double click goes through onReadDoubleClicked instead; the edit key reaches the delegate,
    // which refuses all but the value columns.
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
}

void svdform::InitWriteTree()
{
    QTreeWidget *tree = ui->lvWrite;
    // Name, address and value, in the order on_btnWrite_clicked reads them.
    tree->setColumnCount(3);
    InitTreeStyle(tree);
    tree->setColumnWidth(0, 180);
}

void svdform::SetHeaders()
{
    // The labels must follow the order of the column constants.
    ui->lvRead->setHeaderLabels({QObject::tr("Periph"), QObject::tr("Register"), QObject::tr("Addr"),
                                 QObject::tr("Field"), QObject::tr("BitRange"), QObject::tr("HexValue"),
                                 QObject::tr("BitValue"), QObject::tr("DecValue"), QObject::tr("Enum"),
                                 QObject::tr("Description")});
    ui->lvWrite->setHeaderLabels({QObject::tr("Register"), QObject::tr("Addr"), QObject::tr("BitValue")});
}

// Call StopTimer first: timerId is overwritten, and a timer still running could no longer be
// stopped through it.
void svdform::StartTimer()
{
    bool ok = false;
    int interval = ui->editInterval->text().toInt(&ok, 10);
    // "250" gives 250 ms; "abc", "0" or an empty box gives the default.
    if (!ok || interval <= 0)
        interval = kDefaultInterval;
    timerId = startTimer(interval, Qt::CoarseTimer);
}

void svdform::StopTimer()
{
    if (timerId != 0)
        killTimer(timerId);
    // 0 marks that no timer runs, so calling this twice does no harm.
    timerId = 0;
}

void svdform::ShowWrite()
{
    ui->groupWrite->show();
}

void svdform::HideWrite()
{
    ui->groupWrite->hide();
}

void svdform::SetTitle()
{
    setWindowTitle(tr("寄存器读写") + QStringLiteral(" - ") + device.name);
}
