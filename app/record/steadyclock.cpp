/*
 * Reads one steady clock in two units, truncating: 1999 us is 1 ms. Only differences between
 * readings carry meaning.
 */
#include "steadyclock.h"

#include <chrono>

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
