#pragma once

#include "recorderchannel.h"
#include "triggercondition.h"

#include <QList>

// The settings of one recorder window. The recorder arms on the first condition only (its
// address goes into the control block); the settings dialog always produces exactly one. A
// value type: copies hold their own lists.
struct RecorderParam
{
    QList<TriggerCondition> conds;
    QList<RecorderChannel> channels;
    int timeBase = 0;
    int postNum = 20;
};
