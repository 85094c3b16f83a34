/*
 * Checks and parses refresh intervals, with a fallback for an unusable global setting.
 */
#include "refreshinterval.h"

#include "globalparams.h"

bool IsRefreshInterval(qint64 ms)
{
    return ms >= MIN_REFRESH_MS && ms <= MAX_REFRESH_MS;
}

bool ParseRefreshInterval(const QString &text, int *ms)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return false;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
        // Checking after each digit keeps value far from overflowing 64 bits, however long the
        // text.
        if (value > MAX_REFRESH_MS)
            return false;
    }
    // Only a zero such as "0" or "000" still fails here.
    if (!IsRefreshInterval(value))
        return false;
    if (ms)
        *ms = int(value);
    return true;
}

int DefaultRefreshInterval()
{
    const int configured = g_globalParams.sampleInterval;
    // A freshly constructed GlobalParams supplies the default.
    return IsRefreshInterval(configured) ? configured : GlobalParams().sampleInterval;
}
