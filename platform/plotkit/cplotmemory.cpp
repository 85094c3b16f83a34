/*
 * Prepares raw memory by address, passing whole huge pages to madvise on Linux and splitting the
 * zeroing into 1 MiB pieces for RunPlotWork.
 */
#include "cplotmemory.h"

#include "cplotparallel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

void AdviseLargeBuffer(void *begin, std::size_t bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    if (!begin || bytes < kLargeBufferBytes)
        return;
    const std::uintptr_t huge = std::uintptr_t(2) << 20;
    // The start rounds up and the end down, so neighbouring memory is not advised: 6 MiB starting
    // at 3 MiB gives 4 to 8 MiB.
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(huge - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(begin)
    Q_UNUSED(bytes)
#endif
}

void TouchLarge(void *begin, std::size_t bytes)
{
    if (!begin || bytes == 0)
        return;
    const std::size_t chunk = std::size_t(1) << 20;
    const std::size_t chunks = (bytes + chunk - 1) / chunk;
    char *bytesAt = static_cast<char *>(begin);
    const auto touch = [&](int i) {
        const std::size_t from = std::size_t(i) * chunk;
        // The last piece may be short: 2.5 MiB makes three, the third of 0.5 MiB.
        std::memset(bytesAt + from, 0, std::min(chunk, bytes - from));
    };
    if (chunks > 1)
        RunPlotWork(int(chunks), touch);
    else
        touch(0);
}
