/*
 * Wraps one gauge: the setters pass straight to it, its change signal is forwarded as it comes,
 * and SetRange turns the step into a digit count that GetValue later reads back from the gauge for
 * rounding.
 */
#include "metergroup.h"

#include "mypanel.h"

#include <QGridLayout>

#include <cmath>

MeterGroup::MeterGroup(QWidget *parent) : QWidget(parent)
{
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gauge = new MyPanel(this);
    gauge->setToolTip(tr("上下方向键可控制加减"));
    gauge->setFocusPolicy(Qt::StrongFocus);
    gauge->setScaleMinor(10);
    gauge->setRingWidth(2);
    gridLayout->addWidget(gauge, 0, 0);
    connect(gauge, &MyPanel::manuSetValue, this, &MeterGroup::manuSetValue);
}

int MeterGroup::StepPrecision(double step)
{
    // Each pass moves one digit before the point and drops it: 0.25 leaves 0.5, then 0, giving 2.
    // An infinite step makes rest NaN, which fails the loop's test at once.
    double rest = std::fabs(step) - std::trunc(std::fabs(step));
    int precision = 0;
    while (std::fabs(rest) >= 1e-7 && precision < GaugePanel::MAX_PRECISION) {
        rest *= 10;
        ++precision;
        rest -= std::trunc(rest);
    }
    return precision;
}

double MeterGroup::RoundToPrecision(double value, int precision)
{
    const double scale = std::pow(10.0, qBound(0, precision, GaugePanel::MAX_PRECISION));
    const double scaled = value * scale;
    // A product too large for a double would come back as infinity, so such a value is returned
    // unrounded.
    if (!std::isfinite(scaled))
        return value;
    return std::round(scaled) / scale;
}

void MeterGroup::SetText(const QString &text)
{
    gauge->setText(text);
}

void MeterGroup::SetUnit(const QString &unit)
{
    gauge->setUnit(unit);
}

void MeterGroup::SetValue(double value)
{
    gauge->setValue(value);
}

void MeterGroup::SetRange(double lower, double upper, double step)
{
    gauge->setRange(lower, upper);
    gauge->SetStep(step);
    const int precision = StepPrecision(step);
    gauge->setPrecision(precision);
    gauge->setScalePrecision(precision);
}

double MeterGroup::GetValue() const
{
    return RoundToPrecision(gauge->getValue(), gauge->getPrecision());
}

void MeterGroup::SetName(const QString &name)
{
    gauge->SetName(name);
}

void MeterGroup::RetranslateTip()
{
    // Setting the same name again renews a linked gauge's tip; otherwise the key hint is
    // translated again.
    if (gauge->HasLinkTip())
        gauge->SetName(gauge->GetName());
    else
        gauge->setToolTip(tr("上下方向键可控制加减"));
}

QString MeterGroup::GetName() const
{
    return gauge->GetName();
}

bool MeterGroup::IsUserActive() const
{
    return gauge->IsUserActive();
}
