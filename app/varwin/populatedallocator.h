#pragma once

#include <cstddef>
#include <memory>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

// An allocator for large arrays that are filled as soon as they are made (a load's tables of
// a hundred thousand entries): memory of kPopulatedBytes and more comes straight from the
// system with its pages, in one call, instead of a page fault for every 4 KiB that is written
// first, which on some machines (virtual ones above all) costs tens of microseconds each. Such
// memory goes back to the system when it is freed. Smaller arrays come from the heap.
constexpr std::size_t kPopulatedBytes = std::size_t(64) << 10;

template <typename T>
class CPopulatedAllocator
{
public:
    using value_type = T;

    CPopulatedAllocator() = default;
    template <typename U>
    CPopulatedAllocator(const CPopulatedAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t count)
    {
#if defined(__linux__) && defined(MAP_POPULATE)
        if (count * sizeof(T) >= kPopulatedBytes) {
            void *memory = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (memory == MAP_FAILED)
                throw std::bad_alloc();
            return static_cast<T *>(memory);
        }
#endif
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T *memory, std::size_t count) noexcept
    {
#if defined(__linux__) && defined(MAP_POPULATE)
        if (count * sizeof(T) >= kPopulatedBytes) {
            munmap(memory, count * sizeof(T));
            return;
        }
#endif
        std::allocator<T>().deallocate(memory, count);
    }

    template <typename U>
    bool operator==(const CPopulatedAllocator<U> &) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const CPopulatedAllocator<U> &) const noexcept
    {
        return false;
    }
};
