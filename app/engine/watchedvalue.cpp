/*
 * Picks the newest value known for a watched record and makes it text, reading the target only as
 * a last resort. NewestWatchedValue works on what the record already holds; ReadWatchedValue asks
 * it first, and after a read of its own stores the bytes in the record and asks it again, so both
 * ways share one formatting and staleness rule.
 */
#include "watchedvalue.h"

#include "linkadaptor.h"
#include "linkmanager.h"
#include "steadyclock.h"
#include "vardef.h"
#include "varhandle.h"

#include <QMutexLocker>

WatchedValue NewestWatchedValue(const VarDef *var, int overrideType)
{
    WatchedValue value;
    qint64 timeUs = 0;
    {
        QMutexLocker lock(&VarHandle::instance()->Mutex());
        value.showType = overrideType >= 0 ? overrideType : var->showTypeIndex.load();
        QByteArray bytes;
        if (var->NewestSample(var->HasValue() ? var->lastTimeUs : 0, bytes, timeUs)) {
            value.text = var->FormatRawValue(bytes, value.showType);
            value.read = true;
        } else {
            // With no sample chosen, freshness rests on IsStale alone.
            timeUs = 0;
            value.read = var->HasValue();
            if (overrideType < 0) {
                value.text = var->FormatValue(var->lastVal);
            } else {
                // The override goes into a copy, so the record keeps its own display type.
                VarDef copy(*var);
                copy.SetShowTypeIndex(overrideType);
                value.text = copy.FormatValue(var->lastVal);
            }
        }
    }
    // A direct read answered within the budget is as fresh as a cyclic one.
    const qint64 budgetUs = 1000 * (qint64(qMax(0, int(var->interval))) + CLinkAdaptor::FAIL_BUDGET_MS);
    const bool answeredLately = timeUs > 0 && SteadyUs() - timeUs <= budgetUs;
    if (!answeredLately && var->IsStale(CLinkAdaptor::FAIL_BUDGET_MS)) {
        value.stale = true;
        value.ageMs = var->SampleAgeMs();
    }
    return value;
}

bool ReadWatchedValue(VarDef *var, int overrideType, WatchedValue &value)
{
    value = NewestWatchedValue(var, overrideType);
    // A cyclic value is returned even when stale, with its age.
    if (value.read && (var->HasValue() || !value.stale))
        return true;
    QByteArray bytes;
    if (!LinkManager::instance()->ReadVarRaw(var, bytes))
        return false;
    var->NoteDirectRead(bytes, SteadyUs());
    value = NewestWatchedValue(var, overrideType);
    return true;
}
