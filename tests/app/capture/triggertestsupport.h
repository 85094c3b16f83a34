#pragma once

// What the trigger capture's tests share: conditions and settings in one expression.
#include "triggerparam.h"

#include <QList>
#include <QString>
#include <QStringList>

inline TriggerCondition Cond(const QString &name, int oper, double thres)
{
    TriggerCondition cond;
    cond.name = name;
    cond.oper = oper;
    cond.thres = thres;
    return cond;
}

// Recorded variables with the default colour and no address.
inline TriggerParam Settings(const QList<TriggerCondition> &conds, const QStringList &vars, int num)
{
    TriggerParam param;
    param.conds = conds;
    for (const QString &name : vars) {
        TriggerSampleVar var;
        var.name = name;
        param.vars << var;
    }
    param.num = num;
    return param;
}
