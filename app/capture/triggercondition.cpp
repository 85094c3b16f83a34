#include "triggercondition.h"

#include "varsamples.h"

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

namespace {

const QList<double> *ValuesOf(const SampleBatch &batch, const QString &name)
{
    const VarSamples *entry = batch.value(name);
    return entry && !entry->values.isEmpty() ? &entry->values : nullptr;
}

} // namespace

bool EvaluateTriggerConditions(QList<TriggerCondition> &conds, const SampleBatch &batch)
{
    QVector<bool> seededNow(conds.size(), false);
    for (int i = 0; i < conds.size(); ++i) {
        TriggerCondition &cond = conds[i];
        if (cond.latched || cond.seeded)
            continue;
        if (const QList<double> *values = ValuesOf(batch, cond.name)) {
            cond.prevValue = values->last();
            cond.seeded = true;
            seededNow[i] = true;
        }
    }
    for (int i = 0; i < conds.size(); ++i) {
        TriggerCondition &cond = conds[i];
        if (cond.latched)
            continue;
        const QList<double> *values = ValuesOf(batch, cond.name);
        if (!values || seededNow.at(i))
            return false;
        const double cur = values->last();
        if (!cond.Crosses(cond.prevValue, cur)) {
            cond.prevValue = cur;
            return false;
        }
        cond.latched = true;
    }
    return true;
}
