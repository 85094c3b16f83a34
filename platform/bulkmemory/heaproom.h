#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33)) \
    && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORVANE_HEAP_ROOM 1
#include "bulkmemory.h"
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// Room on the heap, on huge pages, for a task that is about to take a few megabytes from
// the heap in many small pieces (a reader building its strings, tables and lists). Fresh
// heap memory costs a page fault for every 4 KiB on its first use, and on a virtual machine
// a second one in the host: a reader of a small firmware spent as long on that as on its
// parse. While this object lives, the end of the heap (where the task's pieces come from)
// lies on huge pages made in one call, one page per 2 MiB; where the system gives no huge
// pages, on pages of 4 KiB made in that call all the same.
//
// Nothing is made when the heap's free memory holds `bytes` or all but less than 1 MiB of
// it (a program that has been running a while, a small task), nor with another allocator
// than the C library's (sanitizers). The memory stays with the heap when the object goes.
// It only ever changes where the heap's pieces are and how their pages are made, never what
// is in them, so another thread allocating meanwhile is no concern.
class CHeapRoom
{
public:
    explicit CHeapRoom(std::size_t bytes)
    {
#ifdef ORVANE_HEAP_ROOM
        const std::size_t free = mallinfo2().fordblks;
        if (bytes > kMaxBytes)
            bytes = kMaxBytes;
        // Less than half a huge page missing is not worth a whole one.
        if (free + kHugePage / 2 > bytes)
            return;
        const std::size_t room = (bytes - free + kHugePage - 1) & ~(kHugePage - 1);
        // The block reaches past every free byte at the heap's end: pages there may have been
        // used before and are still there, and a huge page cannot be made over any of them.
        const std::size_t length = room + kHugePage + free;
        // The C library serves a block of this size from mapped memory of its own, unless it
        // has freed such a mapped block before: then it raises its threshold to that size and
        // takes later blocks up to it from the heap, which it then keeps when they are freed.
        BulkMemory::Detail::RaiseHeapThreshold(length + kHugePage);
        const std::size_t mapped = mallinfo2().hblkhd;
        char *block = static_cast<char *>(std::malloc(length));
        if (!block)
            return;
        if (mallinfo2().hblkhd != mapped) {
            std::free(block);   // mapped all the same: no heap to make room in
            return;
        }
        // The room starts on the first 2 MiB boundary after the block's last page in use so
        // far; the block is cut back to just before it and kept while the room lasts, so that
        // the task's pieces do not start on the small pages before the boundary, and the rest
        // goes back to the heap, made first.
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t start = RoomStart(at, length, room);
        if (start == 0) {
            std::free(block);
            return;
        }
        // Never a size of 0, with which the C library would free the block.
        void *const head = std::realloc(block, std::max<std::uintptr_t>(start - at - kHeader, 1));
        m_head = head ? head : block;
        if (head != block)
            return;   // not cut in place: nothing to rely on
        BulkMemory::Detail::MakeHugePages(reinterpret_cast<void *>(start), room);
#else
        (void)bytes;
#endif
    }
    ~CHeapRoom() { std::free(m_head); }
    CHeapRoom(const CHeapRoom &) = delete;
    CHeapRoom &operator=(const CHeapRoom &) = delete;

private:
#ifdef ORVANE_HEAP_ROOM
    // The first 2 MiB boundary in the block [at, at + length) that leaves room for the
    // header before it and has no page in use from it on for `room` bytes; 0 where the
    // block has none.
    static std::uintptr_t RoomStart(std::uintptr_t at, std::size_t length, std::size_t room)
    {
        const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const std::uintptr_t end = at + length;
        std::uintptr_t from = at + kHeader;
        const std::uintptr_t first = at & ~(page - 1);
        const std::uintptr_t last = (end - room) & ~(page - 1);
        if (last > first) {
            std::vector<unsigned char> present((last - first) / page);
            if (mincore(reinterpret_cast<void *>(first), last - first, present.data()) != 0)
                return 0;
            for (std::size_t i = present.size(); i > 0; --i) {
                if (present[i - 1] & 1) {
                    from = std::max(from, first + i * page);
                    break;
                }
            }
        }
        const std::uintptr_t start = (from + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        return start + room <= end ? start : 0;
    }

    static constexpr std::size_t kHugePage = BulkMemory::Detail::kHugePage;
    // Above this the C library maps every block on its own whatever it freed before.
    static constexpr std::size_t kMaxBytes = std::size_t(24) << 20;
    static constexpr std::uintptr_t kHeader = BulkMemory::Detail::kHeapHeader;
#endif

    void *m_head = nullptr;
};
