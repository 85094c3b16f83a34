#include "triggerparam.h"

QStringList TriggerParam::VarNames() const
{
    QStringList names;
    for (const TriggerCondition &cond : conds)
        if (cond.HasVariable() && !names.contains(cond.name))
            names << cond.name;
    for (const TriggerSampleVar &var : vars)
        if (IsTriggerVarName(var.name) && !names.contains(var.name))
            names << var.name;
    return names;
}
