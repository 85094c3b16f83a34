#pragma once

// Shared by the benchmarks that set a road of exchanges against a raw exchange with the same
// agent: both ends of every exchange run on cores of their own, the same for the road and for
// the reference. Left to the scheduler, the asking thread lands now on the agent's core, now
// beside it, and an exchange's time moves by a quarter from one turn to the next with nothing
// else changed, so that one round's ratio says more about where the threads ran than about the
// road.
#include <QString>

#include <memory>
#include <utility>

#include <pthread.h>
#include <sched.h>

// The agent's core and the asking side's (the raw exchange's thread, the engine's timer thread,
// the worker's): the first two cores the process may run on; -1 for both when it may run on
// fewer than two.
struct ExchangePlacement
{
    int agentCore = -1;
    int askingCore = -1;

    static ExchangePlacement Choose()
    {
        ExchangePlacement placement;
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
            return placement;
        for (int core = 0; core < CPU_SETSIZE && placement.askingCore < 0; ++core) {
            if (CPU_ISSET(core, &allowed))
                (placement.agentCore < 0 ? placement.agentCore : placement.askingCore) = core;
        }
        return placement;
    }

    QString Text() const
    {
        return askingCore < 0 ? QStringLiteral("both ends where the scheduler puts them (fewer than two cores)")
                              : QStringLiteral("the agent on core %1, the asking side on core %2")
                                    .arg(agentCore)
                                    .arg(askingCore);
    }
};

// While it lives, the calling thread runs on one core, and so does every thread it starts
// meanwhile (a new thread takes its maker's cores); a core of -1 changes nothing.
class OnCore
{
public:
    explicit OnCore(int core)
    {
        if (core < 0 || pthread_getaffinity_np(pthread_self(), sizeof m_before, &m_before) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        m_placed = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    }
    ~OnCore()
    {
        if (m_placed)
            pthread_setaffinity_np(pthread_self(), sizeof m_before, &m_before);
    }
    OnCore(const OnCore &) = delete;
    OnCore &operator=(const OnCore &) = delete;

private:
    cpu_set_t m_before;
    bool m_placed = false;
};

// Makes a T whose constructor starts its thread, that thread on core.
template <typename T, typename... Args>
std::unique_ptr<T> MakeOnCore(int core, Args &&...args)
{
    OnCore placed(core);
    return std::make_unique<T>(std::forward<Args>(args)...);
}
