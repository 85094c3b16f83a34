/*
 * Tests threshold crossings and applies them to a list of conditions round by round. The previous
 * value and the two flags carry over between calls, so ResetRuntime must run before a new capture.
 */
#include "triggercondition.h"

#include <QVector>

bool IsTriggerVarName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String("null");
}

bool TriggerCondition::HasVariable() const
{
    return IsTriggerVarName(name);
}

void TriggerCondition::ResetRuntime()
{
    prevValue = 0.0;
    latched = false;
    seeded = false;
}

bool TriggerCondition::Crosses(double prev, double cur) const
{
    switch (oper) {
    case CROSS_UP:
        // With threshold 5, the moves 4 to 5 and 5 to 6 both cross, while 5 to 5 does not.
        return (prev < thres && cur >= thres) || (prev == thres && cur > thres);
    case CROSS_DOWN:
        return (prev > thres && cur <= thres) || (prev == thres && cur < thres);
    default:
        return false;
    }
}

QString TriggerCondition::LabelText() const
{
    return QStringLiteral("(%1 %2 %3)").arg(name, LimitStateText(oper), QString::number(thres, 'g', 6));
}

bool EvaluateTriggerConditions(QList<TriggerCondition> &conds, const QHash<QString, double> &values)
{
    // Seeding has a pass of its own because the second loop can return early and would leave later
    // conditions unseeded.
    QVector<bool> seededNow(conds.size(), false);
    for (int i = 0; i < conds.size(); ++i) {
        TriggerCondition &cond = conds[i];
        if (cond.latched || cond.seeded)
            continue;
        const auto value = values.constFind(cond.name);
        if (value != values.cend()) {
            cond.prevValue = *value;
            cond.seeded = true;
            seededNow[i] = true;
        }
    }
    for (int i = 0; i < conds.size(); ++i) {
        TriggerCondition &cond = conds[i];
        if (cond.latched)
            continue;
        const auto value = values.constFind(cond.name);
        if (value == values.cend() || seededNow.at(i))
            return false;
        const double cur = *value;
        if (!cond.Crosses(cond.prevValue, cur)) {
            cond.prevValue = cur;
            return false;
        }
        cond.latched = true;
    }
    // Once all conditions are latched, further calls also end here until the state is reset.
    return true;
}
