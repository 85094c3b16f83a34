#pragma once

#include "triggercondition.h"

#include <QList>
#include <QString>
#include <QStringList>

// One variable a trigger capture records.
struct TriggerSampleVar
{
    QString name;
    QString color = QStringLiteral("#000000"); // as QColor::name gives it
    quint32 addr = 0;  // as the settings dialog last showed it; not used to read the variable
    quint32 width = 0; // bytes, likewise
};

// The settings of one trigger capture window: the conditions (evaluated in list order), the
// recorded variables, the record period in ms (the refresh interval of every variable of the
// window) and the number of samples recorded after the trigger. A value type: copies hold
// their own lists.
struct TriggerParam
{
    QList<TriggerCondition> conds;
    QList<TriggerSampleVar> vars;
    int interval = 100;
    int num = 500;

    // The variable names of the conditions, then of the recorded variables, each once, in
    // that order; rows without a variable are left out.
    QStringList VarNames() const;
};
