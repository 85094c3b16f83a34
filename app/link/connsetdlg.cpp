/*
 * Moves the connection settings between the dialog's widgets and g_globalParams. The constructor
 * fills the fixed choices and the port list, LoadSettings selects the current values, and OK runs
 * CheckNumbers before SaveSettings. The LINK_ values tie it together: they are the radio button
 * ids, the stored linkType and the index of the page to show. Only the chosen link's numbers are
 * checked, while SaveSettings also writes the fields of the other links.
 */
#include "connsetdlg.h"

#include "globalparams.h"
#include "linktype.h"
#include "treefunc.h"
#include "ui_connsetdlg.h"

#include <QButtonGroup>
#include <QMessageBox>
#include <QMovie>
#include <QTabBar>

#include <limits>

namespace {

// The text is only shown. The hz value becomes the entry's item data, which LoadSettings searches
// for and SaveSettings stores, so a label can change without affecting saved settings.
struct ClockItem
{
    const char *text;
    int hz;
};

const ClockItem kJLinkClocks[] = {
    {"25MHz", 25000000}, {"20MHz", 20000000}, {"10MHz", 10000000}, {"5MHz", 5000000},
    {"3MHz", 3000000},   {"2MHz", 2000000},   {"1MHz", 1000000},   {"500kHz", 500000},
    {"200kHz", 200000},  {"100kHz", 100000},  {"50kHz", 50000},    {"20kHz", 20000},
    {"10kHz", 10000},    {"5kHz", 5000},
};

// Ends at 1 MHz, so a uClock of 2000000 finds no entry here and leaves its combo box without a
// selection.
const ClockItem kULinkClocks[] = {
    {"1MHz", 1000000}, {"500kHz", 500000}, {"200kHz", 200000}, {"100kHz", 100000},
    {"50kHz", 50000},  {"20kHz", 20000},   {"10kHz", 10000},   {"5kHz", 5000},
};

// Offered rates only: CheckNumbers judges the text as a number and does not compare it with this
// list.
const char *const kBauds[] = {"9600", "19200", "38400", "43000", "56000", "57600", "115200"};

constexpr quint32 kMaxPort = 65535;
// The serial layer takes the baud rate as an int.
constexpr quint32 kMaxBaud = quint32(std::numeric_limits<int>::max());

// N is deduced from the table, so a clock added there needs no count changed here.
template<size_t N>
void FillClocks(QComboBox *combo, const ClockItem (&clocks)[N])
{
    for (const ClockItem &clock : clocks)
        combo->addItem(QString::fromLatin1(clock.text), clock.hz);
}

} // namespace

// The ports are listed once, here, so a device plugged in later does not appear in an open dialog.
ConnsetDlg::ConnsetDlg(QWidget *parent, const PortLister &ports)
    : QDialog(parent)
    , ui(new Ui::ConnsetDlg)
    , m_linkGroup(new QButtonGroup(this))
{
    ui->setupUi(this);
    // checkedId returns the id given here. LoadSettings uses it as a tab index too, so the form's
    // pages must stand in the order of the LINK_ values.
    m_linkGroup->addButton(ui->radioJLink, LINK_JLINK);
    m_linkGroup->addButton(ui->radioULink, LINK_ULINK);
    m_linkGroup->addButton(ui->radioSerial, LINK_SERIAL);
    m_linkGroup->addButton(ui->radioBLE, LINK_BLE);
    m_linkGroup->addButton(ui->radioTcpS, LINK_TCP_SERVER);
    m_linkGroup->addButton(ui->radioTcpC, LINK_TCP_CLIENT);
    ui->radioTcpC->setEnabled(true);
    ui->radioTcpS->setEnabled(true);
    // Disabled for the user only: a stored linkType of LINK_BLE still checks this button in
    // LoadSettings.
    ui->radioBLE->setEnabled(false);
    ui->tabWidget->setDocumentMode(true);
    ui->tabWidget->tabBar()->hide();

    FillClocks(ui->comboClockJ, kJLinkClocks);
    FillClocks(ui->comboClockU, kULinkClocks);
    // An empty function means no port list; calling it would throw.
    if (ports) {
        const QList<QextPortInfo> infos = ports();
        // The item data holds the bare port name, since the shown text with the friendly name
        // would match no stored commPort.
        for (const QextPortInfo &info : infos)
            ui->comboCommName->addItem(QStringLiteral("%1 - %2").arg(info.portName, info.friendName), info.portName);
    }
    for (const char *baud : kBauds)
        ui->comboCommBaud->addItem(QString::fromLatin1(baud));

    // The label is made the movie's parent because setMovie does not take ownership.
    ui->labelScan->setMovie(new QMovie(QStringLiteral(":/images/busy.gif"), QByteArray(), ui->labelScan));
    ui->labelTipBLE->setText(tr("提示：由于windows系统未提供蓝牙设备的API，无法判断本地蓝牙的状态。") + QLatin1Char('\n')
                             + tr("请确保在搜索蓝牙之前已开启本地蓝牙，否则可能引起未知的程序错误。"));
    InitTreeStyle(ui->treeBLE, true);
    ui->treeBLE->setHeaderLabels({tr("附近的蓝牙设备")});
    ui->btnResetBLE->setToolTip(tr("如果无法搜索到目标设备，请点击复位蓝牙后重试"));

    setWindowTitle(tr("连接设置"));
}

ConnsetDlg::~ConnsetDlg()
{
    delete ui;
}

void ConnsetDlg::LoadSettings()
{
    // Connected before the button is checked below, so that this change already brings up the
    // matching page. A second call would connect the handler twice.
    connect(m_linkGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Switching links reports two changes, the old button going off and the new one going on;
        // only the latter may pick the page.
        if (checked)
            ui->tabWidget->setCurrentIndex(id);
    });
    const GlobalParams &params = g_globalParams;
    if (QAbstractButton *button = m_linkGroup->button(params.linkType))
        button->setChecked(true);

    // An unlisted clock gives index -1, which clears the selection. CheckNumbers then refuses OK
    // if that link is chosen, and otherwise SaveSettings keeps the old clock.
    ui->comboClockJ->setCurrentIndex(ui->comboClockJ->findData(int(params.jClock)));
    ui->comboClockU->setCurrentIndex(ui->comboClockU->findData(int(params.uClock)));
    int port = -1;
    for (int i = 0; i < ui->comboCommName->count() && port < 0; ++i) {
        if (ui->comboCommName->itemData(i).toString() == params.commPort)
            port = i;
    }
    // A port the list does not hold (a virtual one, a device path, one unplugged now) stays the
    // chosen one: OK must not put the first listed port in its place.
    if (port < 0 && !params.commPort.isEmpty()) {
        ui->comboCommName->addItem(QStringLiteral("%1 - %2").arg(params.commPort, tr("已配置, 未在端口列表中")),
                                   params.commPort);
        // The new entry is the last one: with two ports listed it becomes number 2, from a count
        // of 3.
        port = ui->comboCommName->count() - 1;
    }
    if (port >= 0)
        ui->comboCommName->setCurrentIndex(port);
    ui->comboCommBaud->setCurrentText(params.commBaud);
    ui->editLocalIP->setText(params.localIP);
    ui->editLocalPort->setText(params.localPort);
    ui->editRemoteIP->setText(params.remoteIP);
    ui->editRemotePort->setText(params.remotePort);
}

// For a port, " 8080 " gives 8080, while "0", "65536", "-1" and "0x10" are refused. On failure
// value keeps what it held.
bool ConnsetDlg::ParsePositive(const QString &text, quint32 max, quint32 &value)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    // Converted in 64 bits so that the range check sees the real number: 4294967297 is refused
    // instead of wrapping to 1. Longer texts that overflow even this clear ok.
    const qulonglong number = digits.toULongLong(&ok);
    if (!ok || number < 1 || number > max)
        return false;
    value = quint32(number);
    return true;
}

// An empty error means success, so the caller must pass it in empty. Each failing case sets field
// as well, because the OK handler uses it without a null check.
bool ConnsetDlg::CheckNumbers(QString &error, QWidget *&field) const
{
    quint32 number = 0;
    switch (m_linkGroup->checkedId()) {
    case LINK_JLINK:
        if (ui->comboClockJ->currentIndex() < 0) {
            error = tr("请选择JLink最大时钟。");
            field = ui->comboClockJ;
        }
        break;
    case LINK_ULINK:
        if (ui->comboClockU->currentIndex() < 0) {
            error = tr("请选择ULink最大时钟。");
            field = ui->comboClockU;
        }
        break;
    case LINK_SERIAL:
        if (!ParsePositive(ui->comboCommBaud->currentText(), kMaxBaud, number)) {
            error = tr("波特率必须是正整数。");
            field = ui->comboCommBaud;
        }
        break;
    case LINK_TCP_SERVER:
        if (!ParsePositive(ui->editLocalPort->text(), kMaxPort, number)) {
            error = tr("端口号必须是1到65535之间的整数。");
            field = ui->editLocalPort;
        }
        break;
    case LINK_TCP_CLIENT:
        if (!ParsePositive(ui->editRemotePort->text(), kMaxPort, number)) {
            error = tr("端口号必须是1到65535之间的整数。");
            field = ui->editRemotePort;
        }
        break;
    default:
        break;
    }
    return error.isEmpty();
}

void ConnsetDlg::SaveSettings()
{
    GlobalParams &params = g_globalParams;
    if (QTreeWidgetItem *item = ui->treeBLE->currentItem())
        params.bleName = item->text(0);
    params.linkType = m_linkGroup->checkedId();
    // A clock the list does not hold keeps its value: 0 Hz would be no clock at all.
    if (ui->comboClockJ->currentIndex() >= 0)
        params.jClock = ui->comboClockJ->currentData().toUInt();
    if (ui->comboClockU->currentIndex() >= 0)
        params.uClock = ui->comboClockU->currentData().toUInt();
    params.commPort = ui->comboCommName->currentData().toString();
    // ParsePositive tolerates blanks around the digits, so they are cut before the text is stored.
    params.commBaud = ui->comboCommBaud->currentText().trimmed();
    params.localIP = ui->editLocalIP->text();
    params.localPort = ui->editLocalPort->text().trimmed();
    params.remoteIP = ui->editRemoteIP->text();
    params.remotePort = ui->editRemotePort->text().trimmed();
}

// setupUi connects this slot by its name; renaming it or the button loses the connection.
void ConnsetDlg::on_btnOK_clicked()
{
    QString error;
    QWidget *field = nullptr;
    // A refusal returns before SaveSettings, so the dialog stays open and no setting has changed.
    if (!CheckNumbers(error, field)) {
        QMessageBox::warning(this, windowTitle(), error);
        field->setFocus();
        return;
    }
    SaveSettings();
    accept();
}

void ConnsetDlg::on_btnCancel_clicked()
{
    reject();
}

void ConnsetDlg::on_btnScanBLE_clicked()
{
}

void ConnsetDlg::on_btnResetBLE_clicked()
{
}
