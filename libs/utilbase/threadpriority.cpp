/*
 * Tries two ways of raising the calling thread, one after the other, and reports which one took
 * effect.
 */
#include "threadpriority.h"

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

ThreadPriority::Raise ThreadPriority::RaiseCurrentThread()
{
#ifdef Q_OS_LINUX
    sched_param param = {};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (param.sched_priority >= 0 && pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
        return REAL_TIME;
    // The lowest nice value the limit allows is 20 minus the limit; on Linux the nice value is
    // the thread's own.
    rlimit limit = {};
    if (getrlimit(RLIMIT_NICE, &limit) != 0)
        return UNCHANGED;
    // A limit of 30 gives 20 - 30 = -10; capping it at 40 keeps the result from going below -20.
    const long allowed = limit.rlim_cur == RLIM_INFINITY ? -20 : 20 - long(qMin<rlim_t>(limit.rlim_cur, 40));
    const id_t thread = id_t(syscall(SYS_gettid));
    // getpriority can return -1 as a valid nice value, so only errno, cleared beforehand, tells a
    // failure apart.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return UNCHANGED;
    const int target = int(qMax(-20L, allowed));
    if (target >= current || setpriority(PRIO_PROCESS, thread, target) != 0)
        return UNCHANGED;
    return NICE;
#else
    return UNCHANGED;
#endif
}
