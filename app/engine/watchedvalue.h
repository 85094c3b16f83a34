#pragma once

#include <QString>
#include <QtGlobal>

class VarDef;

// The value of a watched record as a reader outside its windows (a tool, the console) is given
// it: the newest of a sample waiting for the analysis, a direct read and the last value, so that
// no answer is older than one given before; made text in the display type.
struct WatchedValue
{
    QString text;       // the last value as the record holds it when nothing was read yet
    int showType = 0;   // the display type the text is in
    bool read = false;  // a value was read since the record was made
    bool stale = false; // not read within its interval and the link's failure budget
    qint64 ageMs = -1; // the last cyclic sample's age when stale, -1 when there was none
};

// The newest value in the override display type (>= 0) or the record's own, under the engine's
// mutex; the target is not read.
WatchedValue NewestWatchedValue(const VarDef *var, int overrideType);
// The same, reading the target now while the cyclic reads have given the record no value since
// it was made (a connect makes the records anew) and nothing fresh waits: that read is kept
// with the record, so no later answer is older than it. False when that read failed.
bool ReadWatchedValue(VarDef *var, int overrideType, WatchedValue &value);
