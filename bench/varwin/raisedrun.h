#pragma once

// Shared by the benchmarks whose reference reads the target beside the engine's road: the road
// reads in the engine's timer thread, which the program raises above ordinary threads; a
// reference read at ordinary priority would measure the machine's load, not the road's cost.
#include "threadpriority.h"

#include <QString>

#include <thread>

// Runs work on a thread of its own, raised as the engine raises its timer thread, and waits
// for it. raise, when given, tells what the system granted.
template <typename Work>
void RunRaised(Work work, ThreadPriority::Raise *raise = nullptr)
{
    std::thread thread([&] {
        const ThreadPriority::Raise granted = ThreadPriority::RaiseCurrentThread();
        if (raise)
            *raise = granted;
        work();
    });
    thread.join();
}

inline QString RaiseText(ThreadPriority::Raise raise)
{
    switch (raise) {
    case ThreadPriority::REAL_TIME:
        return QStringLiteral("the real-time class");
    case ThreadPriority::NICE:
        return QStringLiteral("a lower nice value");
    case ThreadPriority::UNCHANGED:
        break;
    }
    return QStringLiteral("no raise (none granted)");
}
