#pragma once

#include "mytableview.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ParamRowInfo;

// The columns of the motor parameter table.
enum MotorColumn {
    MOTOR_COL_PARAM = 0, // parameter text, not editable
    MOTOR_COL_LOWER = 1, // every digit of the number
    MOTOR_COL_UPPER = 2,
    MOTOR_COL_STEP = 3,
    MOTOR_COL_NAME = 4,  // linked variable name, chosen with the point chooser
    MOTOR_COL_COUNT = 5
};

// The five fixed parameters of the motor panel, rows of the table in this order.
enum MotorRow {
    MOTOR_ROW_SPEED_SET = 0, // the speed slider
    MOTOR_ROW_SPEED = 1,     // speed gauge, display only
    MOTOR_ROW_CURRENT = 2,   // current gauge
    MOTOR_ROW_POWER = 3,     // power gauge
    MOTOR_ROW_SWITCH = 4,    // start/stop switch; its limits are fixed
    MOTOR_ROW_COUNT = 5
};

// The motor panel's parameter table: each row links one parameter to a variable and gives its
// lower limit, upper limit and step. Every change of a row's limits or link is signalled to
// the panel. Limits typed into the table are taken only when they make a range (a number
// each, lower below upper, a step of at least SLIDER_MIN_STEP), else the cell keeps its text
// and a message says why. GUI thread only.
class TableVarMotor : public MyTableView
{
    Q_OBJECT

public:
    explicit TableVarMotor(QWidget *parent = nullptr);

    static QStringList HeaderTexts();

    // Appends a parameter row; false for an empty parameter text. Limits less than 1e-6 apart
    // get an upper limit 100 higher; a step below 1e-6 becomes a hundredth of the range.
    // Signals the row's limits and link.
    bool AddRow(const QString &varName, const QString &paramName, double lower, double upper,
                double step);
    // Sets the row's limits and link as they are (no defaults) and signals both.
    void SetRow(int row, const QString &varName, double lower, double upper, double step);
    // One new record per row: name (column 4), description (column 0), the limits; the
    // caller deletes them.
    void GetRows(QList<ParamRowInfo *> &out) const;
    // Column 0 of the first rows, in order: the parameters named in another language.
    void SetParamTexts(const QStringList &texts);
    // The link chosen by the user: the cell, the signal, and the engine told to read anew.
    void SetLinkedName(int row, const QString &name);

signals:
    void lowerupperChanged(int row, double lower, double upper, double step);
    void aboutPointChanged(int row, const QString &name);

public slots:
    void lowupReturnPressed();

protected:
    void changeEvent(QEvent *event) override;
};
