#include "bulkmemory.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

namespace {

#ifdef Q_OS_LINUX
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Linux 5.14 and later; the C library may not name it yet.
constexpr int kPopulateWrite = 23;   // MADV_POPULATE_WRITE
#endif

} // namespace

namespace BulkMemory {

void *Allocate(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
#ifdef Q_OS_LINUX
    if (bytes >= kHugePage) {
        // Mapped with room to place the block on a 2 MiB boundary; the rest goes back.
        const std::size_t length = bytes + kHugePage;
        void *map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return nullptr;
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(map);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        const std::size_t pageSize = std::size_t(sysconf(_SC_PAGESIZE));
        const std::uintptr_t end = (aligned + bytes + pageSize - 1) & ~std::uintptr_t(pageSize - 1);
        if (aligned > start)
            munmap(map, aligned - start);
        if (start + length > end)
            munmap(reinterpret_cast<void *>(end), start + length - end);
        void *block = reinterpret_cast<void *>(aligned);
        madvise(block, end - aligned, MADV_HUGEPAGE);
        // A kernel without it makes each page on its first use.
        madvise(block, end - aligned, kPopulateWrite);
        return block;
    }
#endif
#ifdef MAP_POPULATE
    void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return map == MAP_FAILED ? nullptr : map;
#else
    return std::calloc(bytes, 1);
#endif
}

void Free(void *block, std::size_t bytes)
{
    if (!block)
        return;
#ifdef MAP_POPULATE
    munmap(block, bytes);
#else
    Q_UNUSED(bytes)
    std::free(block);
#endif
}

} // namespace BulkMemory
