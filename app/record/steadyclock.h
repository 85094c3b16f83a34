#pragma once

#include <QtGlobal>

// Milliseconds of a clock that only moves forward (not the wall clock, which the user or the
// network may set back): for ages and time budgets that are compared across threads.
qint64 SteadyMs();
// Microseconds of the same clock: the time of a read round.
qint64 SteadyUs();
