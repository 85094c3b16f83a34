#pragma once

#include "mywidget.h"
#include "varsamples.h"

#include <QList>
#include <QString>
#include <QStringList>

class MeterGroup;
class MyImageSwitch;
class MySlider;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TableVarMotor;
class VarDef;
struct ParamRowInfo;

// The motor-control panel (form type 12): five fixed parameters, each linked to a variable in
// the parameter table (second tab): the speed set-point on a slider, the speed feedback on a
// gauge, current and power on gauges the user can drag or step with the arrow keys, and a
// start/stop switch. User actions on the controls write their variables while a target is
// connected (a value that is not a finite number is never written); every decoded batch moves
// the controls the user is not operating to the newest values; the sync button reads every
// linked variable once. The label beside the slider shows the set-point's value as read or
// as the user set it, never the value of the slider's position, which the slider's steps may
// round. The main window keeps at most one panel. GUI thread only.
class FrmMotor : public MyWidget
{
    Q_OBJECT

public:
    explicit FrmMotor(QWidget *parent = nullptr);
    ~FrmMotor() override;

    // Links the parameter of that text to the variable with those limits as given; nothing
    // for a text that names no parameter row. The text may be the parameter's text in either
    // language, whatever language the panel was made in.
    void SetParamVar(const QString &varName, const QString &paramName, double lower,
                     double upper, double step);
    // One new record per parameter row; the caller deletes them.
    void GetVars(QList<ParamRowInfo *> &out) const;
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString &widths);
    // As the writer's: the linked variables, read continuously.
    void CollectReadVars(const QList<VarDef *> &candidates, QList<VarDef *> &out);
    void UpdateValues(const SampleBatch &batch);
    // Reads every linked variable once and shows the values, also on controls in use.
    void SyncValues();

    void RetranslateUi() override;

    // The parameter texts in row order.
    QStringList Params() const { return params; }
    TableVarMotor *Table() const { return tableMotor; }
    MeterGroup *SpeedGauge() const { return speedGauge; }
    MeterGroup *CurrentGauge() const { return currentGauge; }
    MeterGroup *PowerGauge() const { return powerGauge; }
    MySlider *SpeedSlider() const { return speedSlider; }
    QLabel *ValueLabel() const { return valueLabel; }
    MyImageSwitch *MotorSwitch() const { return motorSwitch; }
    QPushButton *SyncButton() const { return syncButton; }
    QTabWidget *Tabs() const { return tabWidget; }

private:
    void SetupUi();
    void BuildControls();
    void Connect();
    void OnLimitsChanged(int row, double lower, double upper, double step);
    void OnLinkChanged(int row, const QString &name);
    // The row of a parameter text (ParamRowInfo::desc of any language), -1 for none.
    int ParamRow(const QString &paramName) const;
    void OnSyncClicked();
    // Writes the value of a control to its linked variable while connected.
    void WriteControl(const QString &name, double value);
    // Shows the value on the control of that name (sliders, gauges, switch in turn).
    void ApplyValue(const QString &name, double value, bool skipActive);
    // The set-point's value in the label beside the slider.
    void ShowSpeedValue(double value);

    // The generated form record.
    QGridLayout *gridLayout_3 = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *tab = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QGroupBox *sliderBox = nullptr;
    QWidget *tab_2 = nullptr;
    QGridLayout *gridLayout = nullptr;
    TableVarMotor *tableMotor = nullptr;

    MeterGroup *speedGauge = nullptr;
    MeterGroup *currentGauge = nullptr;
    MeterGroup *powerGauge = nullptr;
    MySlider *speedSlider = nullptr;
    QLabel *speedLabel = nullptr;
    QLabel *valueLabel = nullptr;
    MyImageSwitch *motorSwitch = nullptr;
    QPushButton *syncButton = nullptr;
    QStringList params;
    // What the label shows.
    double m_speedValue = 0.0;
};
