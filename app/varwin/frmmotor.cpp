/*
 * Builds the motor panel and carries values both ways between its controls and the linked
 * variables. The parameter table is the source of links and limits: its signals name the controls
 * and set their ranges, and a control's name is then the key for writes and for incoming values.
 * The slider and the two writable gauges write through WriteControl, and the switch writes its own
 * text. Batches and the one-time sync both end in ApplyValue, which passes over controls in use
 * for a batch only.
 */
#include "frmmotor.h"

#include "flatui.h"
#include "imainwindowhost.h"
#include "metergroup.h"
#include "myimageswitch.h"
#include "myslider.h"
#include "numbertext.h"
#include "paramrowinfo.h"
#include "paramrowvars.h"
#include "prompter.h"
#include "tablevarmotor.h"
#include "uihelpers.h"
#include "varhandle.h"

#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>

#include <cmath>

namespace {

// The switch shows on for a value that rounds to anything but 0.
bool IsOn(double value)
{
    return std::trunc(value + 0.5) != 0;
}

// The parameters' source texts (translation context "QObject"), in row order.
const char *const kParamSources[MOTOR_ROW_COUNT] = {
    QT_TRANSLATE_NOOP("QObject", "速度设定"), QT_TRANSLATE_NOOP("QObject", "速度反馈"),
    QT_TRANSLATE_NOOP("QObject", "电流设定"), QT_TRANSLATE_NOOP("QObject", "功率设定"),
    QT_TRANSLATE_NOOP("QObject", "电机启停")};

// Their English texts, as resources/orvane/translations has them. A project keeps each row's
// parameter text in the language the panel was made in; with these a project saved in either
// language links its rows whatever language is in force now.
const char *const kParamEnglish[MOTOR_ROW_COUNT] = {"Speed set-point", "Speed feedback",
                                                    "Current set-point", "Power set-point",
                                                    "Motor start/stop"};

} // namespace

FrmMotor::FrmMotor(QWidget *parent) : MyWidget(parent)
{
    SetupUi();
    SetLayoutSpacing(gridLayout, 0);
    SetLayoutSpacing(gridLayout_2, 0);
    SetLayoutSpacing(gridLayout_3, 0);
    tabWidget->setDocumentMode(true);
    m_formType = FORM_MOTOR;
    BuildControls();
    // Runs a second time here: the call in SetupUi returned early because the controls did not
    // exist yet. This one fills params, which the rows below need.
    RetranslateUi();
    tableMotor->SetOwnerForm(this);
    // The controls take the rows' limits from the start: with the slider's own positions
    // (0 .. 99 over 0 .. 100) every value it showed or wrote would be off.
    connect(tableMotor, &TableVarMotor::lowerupperChanged, this, &FrmMotor::OnLimitsChanged);
    // The row constants index params and also stand for the table's rows in the signal handlers,
    // so the rows have to be added in this order.
    for (int row = MOTOR_ROW_SPEED_SET; row <= MOTOR_ROW_POWER; ++row)
        tableMotor->AddRow(QString(), params.at(row), 0, 100, 1);
    // The switch row gets the limits 0 .. 1. OnLimitsChanged has no control to set for it and
    // ignores the signal.
    tableMotor->AddRow(QString(), params.at(MOTOR_ROW_SWITCH), 0, 1, 1);
    Connect();
}

FrmMotor::~FrmMotor() = default;

void FrmMotor::SetupUi()
{
    resize(681, 346);
    gridLayout_3 = new QGridLayout(this);
    tabWidget = new QTabWidget(this);
    tabWidget->setTabPosition(QTabWidget::South);
    tab = new QWidget();
    gridLayout_2 = new QGridLayout(tab);
    sliderBox = new QGroupBox(tab);
    gridLayout_2->addWidget(sliderBox, 0, 0);
    tabWidget->addTab(tab, QString());
    tab_2 = new QWidget();
    gridLayout = new QGridLayout(tab_2);
    tableMotor = new TableVarMotor(tab_2);
    gridLayout->addWidget(tableMotor, 0, 0);
    tabWidget->addTab(tab_2, QString());
    gridLayout_3->addWidget(tabWidget, 0, 0);
    RetranslateUi();
    tabWidget->setCurrentIndex(0);
}

void FrmMotor::RetranslateUi()
{
    setWindowTitle(QStringLiteral("Form"));
    sliderBox->setTitle(QString());
    tabWidget->setTabText(tabWidget->indexOf(tab), tr("电机控制"));
    tabWidget->setTabText(tabWidget->indexOf(tab_2), tr("参数设置"));
    // The controls are made after the form record.
    if (!speedGauge)
        return;
    speedGauge->SetText(tr("速度反馈"));
    currentGauge->SetText(tr("电流"));
    powerGauge->SetText(tr("功率"));
    for (MeterGroup *group : {speedGauge, currentGauge, powerGauge})
        group->RetranslateTip();
    speedSlider->SetName(tr("速度设定"));
    speedLabel->setText(tr("速度设定值"));
    syncButton->setText(tr("数值同步"));
    syncButton->setToolTip(tr("刷新并同步当前值"));
    motorSwitch->RetranslateTip();
    // Rebuilt from the source texts in row order, so an index in params is a row number. ParamRow
    // relies on that.
    params.clear();
    for (const char *source : kParamSources)
        params << QObject::tr(source);
    tableMotor->SetParamTexts(params);
}

void FrmMotor::BuildControls()
{
    const auto makeGauge = [this](const QString &unit) {
        auto *group = new MeterGroup(sliderBox);
        group->SetUnit(unit);
        return group;
    };
    speedGauge = makeGauge(QStringLiteral("RPM"));
    currentGauge = makeGauge(QStringLiteral("A"));
    powerGauge = makeGauge(QStringLiteral("W"));

    speedSlider = new MySlider(sliderBox);
    speedSlider->setOrientation(Qt::Horizontal);
    speedSlider->setTickPosition(QSlider::TicksBelow);
    speedSlider->setMinimumHeight(40);
    FlatUI::setSliderQss(speedSlider, 10, QStringLiteral("#CDCDCD"), QStringLiteral("#1ABC9C"),
                         QStringLiteral("#1ABC9C"), QStringLiteral("#FFFFFF"));

    speedLabel = new QLabel(sliderBox);
    speedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLabel = new QLabel(QStringLiteral("0"), sliderBox);
    valueLabel->setAlignment(Qt::AlignCenter);
    valueLabel->setMinimumWidth(50);

    motorSwitch = new MyImageSwitch(sliderBox);
    motorSwitch->setButtonStyle(ImageSwitch::ButtonStyle(2));
    motorSwitch->setMinimumHeight(50);

    syncButton = new QPushButton(QIcon(QStringLiteral(":/images/refresh.png")), QString(), sliderBox);

    auto *boxLayout = new QGridLayout(sliderBox);
    SetLayoutSpacing(boxLayout, 0);
    boxLayout->addWidget(speedGauge, 0, 0);
    boxLayout->addWidget(currentGauge, 0, 1);
    boxLayout->addWidget(powerGauge, 0, 2);
    auto *bar = new QHBoxLayout();
    bar->addWidget(syncButton);
    bar->addSpacing(10);
    bar->addStretch(1);
    bar->addWidget(speedLabel);
    bar->addWidget(speedSlider, 4);
    bar->addWidget(valueLabel);
    bar->addStretch(1);
    bar->addSpacing(10);
    bar->addWidget(motorSwitch);
    // The bar spans the three gauge columns.
    boxLayout->addLayout(bar, 1, 0, 1, 3);
}

// Connects the controls to their writers. The lambdas ask for the control's name when the user
// acts, not when they are connected, so a link changed later in the table is followed without
// connecting again.
void FrmMotor::Connect()
{
    connect(syncButton, &QPushButton::clicked, this, &FrmMotor::OnSyncClicked);
    connect(tableMotor, &TableVarMotor::aboutPointChanged, this, &FrmMotor::OnLinkChanged);
    // The value the user chose, as the slider reports it: a step from a value between two
    // positions stays exact.
    connect(speedSlider, &MySlider::manuSetValue, this, [this](double value) {
        ShowSpeedValue(value);
        WriteControl(speedSlider->objectName(), value);
    });
    // The speed gauge is left out: it shows feedback and has no write connected.
    for (MeterGroup *group : {currentGauge, powerGauge}) {
        connect(group, &MeterGroup::manuSetValue, this,
                [this, group] { WriteControl(group->GetName(), group->GetValue()); });
    }
    connect(motorSwitch, &MyImageSwitch::clicked, this, [this] {
        const QString name = motorSwitch->GetName();
        if (name.isEmpty() || !IsMainWindowConnected())
            return;
        // Writes the reverse of the state the switch reports at this moment: checked writes "0",
        // unchecked writes "1". The handler does not set the state itself; ApplyValue does so when
        // a value of the variable arrives.
        const QString text = motorSwitch->getChecked() ? QStringLiteral("0") : QStringLiteral("1");
        if (!VarHandle::instance()->WriteVar(name, text))
            qWarning().noquote() << QStringLiteral("FrmMotor: write failed: ") + name
                                        + QStringLiteral(" = ") + text;
    });
}

void FrmMotor::OnSyncClicked()
{
    if (!IsMainWindowConnected()) {
        // Without a main window the message takes the panel as its parent.
        IMainWindowHost *window = g_mainWindow;
        Prompter().Information(window ? window->Widget() : this, tr("提示"),
                               tr("请先启动连接，再同步数据!"));
        return;
    }
    SyncValues();
}

// Gives a row's new limits to its control. A value that no longer fits goes to the lower limit,
// not to the nearest one: when 0 .. 100 becomes 0 .. 50, a shown 80 turns into 0 and a shown 30
// stays.
void FrmMotor::OnLimitsChanged(int row, double lower, double upper, double step)
{
    const auto inRange = [lower, upper](double v) { return lower <= v && v <= upper; };
    if (row == MOTOR_ROW_SPEED_SET) {
        // Uses the exact value kept by ShowSpeedValue, because the slider's position may have been
        // rounded to a step.
        const double value = inRange(m_speedValue) ? m_speedValue : lower;
        speedSlider->SetRange(lower, upper, step);
        speedSlider->SetRealValue(value);
        ShowSpeedValue(value);
        return;
    }
    MeterGroup *group = row == MOTOR_ROW_SPEED     ? speedGauge
                        : row == MOTOR_ROW_CURRENT ? currentGauge
                        : row == MOTOR_ROW_POWER   ? powerGauge
                                                   : nullptr;
    if (!group)
        return;
    // Read before the range changes, so that the check is made on the value shown under the old
    // limits.
    const double value = group->GetValue();
    group->SetRange(lower, upper, step);
    group->SetValue(inRange(value) ? value : lower);
}

// Makes the linked variable's name the key of the row's control. An empty name unlinks it, since
// WriteControl and ApplyValue both return at once for an empty name.
void FrmMotor::OnLinkChanged(int row, const QString &name)
{
    switch (row) {
    case MOTOR_ROW_SPEED_SET:
        // SetName of the slider carries its caption, so the variable's name goes into objectName,
        // where the write connection and ApplyValue look for it.
        speedSlider->setObjectName(name);
        break;
    case MOTOR_ROW_SPEED:
        speedGauge->SetName(name);
        break;
    case MOTOR_ROW_CURRENT:
        currentGauge->SetName(name);
        break;
    case MOTOR_ROW_POWER:
        powerGauge->SetName(name);
        break;
    case MOTOR_ROW_SWITCH:
        motorSwitch->SetName(name);
        break;
    default:
        break;
    }
}

void FrmMotor::WriteControl(const QString &name, double value)
{
    // A control without a link, or an action without a connection, is dropped without a log entry;
    // only refused or failed writes are logged.
    if (name.isEmpty() || !IsMainWindowConnected())
        return;
    if (!std::isfinite(value)) {
        qWarning().noquote() << QStringLiteral("FrmMotor: refused to write ") + name
                                    + QStringLiteral(" = ") + QString::number(value);
        return;
    }
    const QString text = SteppedNumberText(value);
    if (!VarHandle::instance()->WriteVar(name, text))
        qWarning().noquote() << QStringLiteral("FrmMotor: write failed: ") + name
                                    + QStringLiteral(" = ") + text;
}

void FrmMotor::SetParamVar(const QString &varName, const QString &paramName, double lower,
                           double upper, double step)
{
    // ParamRow gives -1 for an unknown text. The row count of the model is checked as well, so
    // SetRow is called only for a row that is there.
    const int row = ParamRow(paramName);
    if (row < 0 || row >= tableMotor->Model()->rowCount())
        return;
    tableMotor->SetRow(row, varName, lower, upper, step);
}

// Looks in the panel's current texts first and then in the source text, the English text and the
// translation now in force for each row. For example, "Speed feedback" from a project opened in a
// Chinese panel is not in params, but matches the second English entry and gives row 1.
int FrmMotor::ParamRow(const QString &paramName) const
{
    const int row = params.indexOf(paramName);
    if (row >= 0)
        return row;
    for (int candidate = 0; candidate < MOTOR_ROW_COUNT; ++candidate) {
        if (paramName == QString::fromUtf8(kParamSources[candidate])
            || paramName == QLatin1String(kParamEnglish[candidate])
            || paramName == QObject::tr(kParamSources[candidate]))
            return candidate;
    }
    return -1;
}

void FrmMotor::GetVars(QList<ParamRowInfo *> &out) const
{
    tableMotor->GetRows(out);
}

QString FrmMotor::GetColumnWidths() const
{
    return tableMotor->GetColumnWidths();
}

void FrmMotor::SetColumnWidths(const QString &widths)
{
    tableMotor->SetColumnWidths(widths);
}

void FrmMotor::CollectReadVars(const QList<VarDef *> &candidates, QList<VarDef *> &out)
{
    CollectParamReadVars(tableMotor->ColumnTexts(MOTOR_COL_NAME), candidates, out);
}

// Each control is tested on its own, with no return after a match, because several rows may be
// linked to the same variable and all their controls have to follow it. Values that are not finite
// are dropped before they reach a control.
void FrmMotor::ApplyValue(const QString &name, double value, bool skipActive)
{
    if (name.isEmpty() || !std::isfinite(value))
        return;
    // With skipActive a control the user is operating keeps its position, so incoming values do
    // not pull it away; without it every control of that name takes the value.
    const auto takes = [&name, skipActive](const QString &linked, bool active) {
        return linked == name && !(skipActive && active);
    };
    if (takes(speedGauge->GetName(), speedGauge->IsUserActive()))
        speedGauge->SetValue(value);
    if (takes(speedSlider->objectName(), speedSlider->IsUserActive())) {
        speedSlider->SetRealValue(value);
        // The label moves together with the slider, so while the user holds the slider an incoming
        // value changes neither.
        ShowSpeedValue(value);
    }
    if (takes(currentGauge->GetName(), currentGauge->IsUserActive()))
        currentGauge->SetValue(value);
    if (takes(powerGauge->GetName(), powerGauge->IsUserActive()))
        powerGauge->SetValue(value);
    if (takes(motorSwitch->GetName(), motorSwitch->IsUserActive()))
        motorSwitch->setChecked(IsOn(value));
}

void FrmMotor::ShowSpeedValue(double value)
{
    // Kept as the number itself, not as the label's text, so that OnLimitsChanged can test it and
    // set it again without loss.
    m_speedValue = value;
    valueLabel->setText(SteppedNumberText(value));
}

void FrmMotor::UpdateValues(const SampleBatch &batch)
{
    if (batch.isEmpty())
        return;
    // ApplyValue serves all controls of a name in one call, so a variable linked to several
    // controls is looked up and applied only once.
    QStringList seen;
    for (const QString &name : {speedGauge->GetName(), speedSlider->objectName(),
                                currentGauge->GetName(), powerGauge->GetName(),
                                motorSwitch->GetName()}) {
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen << name;
        const VarSamples *entry = batch.value(name);
        // Only the newest sample of the batch is shown; the earlier ones are passed over.
        if (entry && !entry->values.isEmpty())
            ApplyValue(name, entry->values.last().ToDouble(), true);
    }
}

void FrmMotor::SyncValues()
{
    const QMap<QString, QString> texts =
        ReadParamValueTexts(tableMotor->ColumnTexts(MOTOR_COL_NAME));
    // The map has one text for each name, and ApplyValue spreads it to the controls linked to that
    // name. Passing false lets the user's request reach controls in use too.
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        ApplyValue(it.key(), it.value().toDouble(), false);
}
