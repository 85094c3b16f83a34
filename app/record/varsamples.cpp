/*
 * Files sample entries under their names in a batch that owns them, and converts lists between
 * doubles and typed values.
 */
#include "varsamples.h"

void InsertSamples(SampleBatch &batch, VarSamples *entry)
{
    if (!entry)
        return;
    auto it = batch.find(entry->name);
    if (it != batch.end()) {
        // Filing the same pointer again must not delete it; only a different entry is replaced.
        if (it.value() != entry)
            delete it.value();
        it.value() = entry;
        return;
    }
    batch.insert(entry->name, entry);
}

void ClearSampleBatch(SampleBatch &batch)
{
    // This leaves dangling pointers in the hash, so clear has to follow.
    qDeleteAll(batch);
    batch.clear();
}

QVector<VarValue> DoubleValues(const QList<double> &values)
{
    QVector<VarValue> result;
    result.reserve(values.size());
    for (const double v : values)
        result.append(VarValue::FromDouble(v));
    return result;
}

QList<double> ToDoubles(const QVector<VarValue> &values)
{
    QList<double> result;
    result.reserve(values.size());
    for (const VarValue &v : values)
        result.append(v.ToDouble());
    return result;
}
