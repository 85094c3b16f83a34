#pragma once

#include <QString>

// The embedded side's failures: the text into *error (when asked for) and false.
inline bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}
