#pragma once

#include <QString>
#include <QWidget>

class MyPanel;
class QGridLayout;

// One gauge of the motor panel in a widget of its own: the gauge shows a linked variable in
// a range whose step also sets the digits shown, and the values it hands out are rounded to
// those digits. GUI thread only.
class MeterGroup : public QWidget
{
    Q_OBJECT

public:
    explicit MeterGroup(QWidget *parent);

    // Digits after the point of the step, counted until the rest is below 1e-7 and at most
    // GaugePanel::MAX_PRECISION (0 for a step that is not finite).
    static int StepPrecision(double step);
    // value rounded to precision digits (halves away from zero).
    static double RoundToPrecision(double value, int precision);

    void SetText(const QString &text);
    void SetUnit(const QString &unit);
    void SetValue(double value);
    // The gauge's range (the kit keeps its old one for a range it cannot show), its arrow-key
    // step and the digits of its value and scale.
    void SetRange(double lower, double upper, double step);
    // The gauge's value rounded to the digits it shows.
    double GetValue() const;
    void SetName(const QString &name);
    // The gauge's tooltip again in the language now in force.
    void RetranslateTip();
    QString GetName() const;
    bool IsUserActive() const;

    MyPanel *gauge = nullptr;

signals:
    void manuSetValue(double value);

private:
    QGridLayout *gridLayout = nullptr;
};
