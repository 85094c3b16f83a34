/*
 * Collects names with a set for the duplicate test and a list for the order, so a variable both
 * tested and recorded appears once, at its condition's place.
 */
#include "triggerparam.h"

#include <QSet>

QStringList TriggerParam::VarNames() const
{
    QStringList names;
    QSet<QString> seen;
    const auto add = [&](const QString &name) {
        if (!seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    };
    for (const TriggerCondition &cond : conds)
        if (cond.HasVariable())
            add(cond.name);
    for (const TriggerSampleVar &var : vars)
        if (IsTriggerVarName(var.name))
            add(var.name);
    return names;
}
