#pragma once

#include "utilbase_global.h"

// Lifts the calling thread above the ordinary threads of the system, for a thread that must run
// when its timer fires rather than when the processors are free. Qt's TimeCriticalPriority sets
// nothing on Linux: the normal scheduling policy there has a single priority, so a thread
// started with it runs exactly like every other one and waits its turn behind a loaded
// machine's processes. RaiseCurrentThread puts it into the round-robin real-time class at that
// class's lowest priority (above every ordinary thread, below the system's own real-time threads
// such as the interrupt threads a USB probe's transfers wait on); where the system refuses that,
// it takes the lowest nice value the process's limit allows; where neither is granted it leaves
// the thread as it is. Elsewhere Qt's thread priority does the work and this changes nothing.
class UTILBASE_EXPORT ThreadPriority
{
public:
    enum Raise {
        UNCHANGED, // nothing granted (or not needed on this system)
        REAL_TIME, // round-robin real-time class
        NICE,      // a lower nice value
    };

    static Raise RaiseCurrentThread();
};
