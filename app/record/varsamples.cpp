#include "varsamples.h"

void InsertSamples(SampleBatch &batch, VarSamples *entry)
{
    if (!entry)
        return;
    auto it = batch.find(entry->name);
    if (it != batch.end()) {
        if (it.value() != entry)
            delete it.value();
        it.value() = entry;
        return;
    }
    batch.insert(entry->name, entry);
}

void ClearSampleBatch(SampleBatch &batch)
{
    qDeleteAll(batch);
    batch.clear();
}
