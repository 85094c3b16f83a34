#pragma once

#include <QString>
#include <QtGlobal>

#include <limits>

// The refresh intervals the engine's timers serve: whole milliseconds from 1 to the longest
// interval a timer takes. A variable with any other interval is not read cyclically, so no
// window, project or tool hands one on.
constexpr int MIN_REFRESH_MS = 1;
constexpr int MAX_REFRESH_MS = std::numeric_limits<int>::max();

bool IsRefreshInterval(qint64 ms);
// The text as a refresh interval: decimal digits only (blanks around them allowed), within
// the range; false for any other text, ms left alone.
bool ParseRefreshInterval(const QString &text, int *ms);
// The global sample interval when it is a refresh interval, else its default.
int DefaultRefreshInterval();
