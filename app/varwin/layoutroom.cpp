#include "layoutroom.h"

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORVANE_LAYOUT_ROOM 1
#include "bulkmemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#endif


namespace {

#ifdef ORVANE_LAYOUT_ROOM
constexpr std::size_t kHugePage = BulkMemory::Detail::kHugePage;
constexpr std::uintptr_t kHeader = BulkMemory::Detail::kHeapHeader;
// The C library's header of a block of the heap.
constexpr std::uintptr_t kChunkHeader = 2 * sizeof(std::size_t);
#endif

} // namespace

CLayoutRoom::CLayoutRoom(std::size_t bytes, std::size_t touched, When when) : m_bytes(bytes), m_touched(touched)
{
#ifdef ORVANE_LAYOUT_ROOM
    if (bytes == 0 || touched > bytes) {
        m_open = true;
        return;
    }
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // The block from a 2 MiB boundary on, its header before it, a page more before the fence's
    // header.
    const std::size_t length = bytes + kHugePage + kHeader + page;
    // The room lies inside the first slice, so that no slice's header is in it: slices as large
    // as the room needs, at most kSlice (the threshold below is raised no further).
    std::size_t room = (touched + kHugePage - 1) & ~(kHugePage - 1);
    const std::size_t slice = std::min(kSlice, (room + kHugePage + kHeader + 2 * page) & ~(page - 1));
    // The C library maps a block above its threshold, and raises the threshold to the size of
    // a mapped block it frees: the room's slices then come from the heap.
    BulkMemory::Detail::RaiseHeapThreshold(slice + kHugePage);
    // The slices, one after another, for the block and one more, the fence.
    const std::size_t count = (length + slice - 1) / slice;
    std::vector<void *> slices;
    slices.reserve(count + 1);
    bool adjacent = true;
    while (slices.size() <= count && adjacent) {
        void *next = std::malloc(slice);
        if (!next)
            break;
        adjacent = slices.empty()
                   || reinterpret_cast<std::uintptr_t>(next)
                          == reinterpret_cast<std::uintptr_t>(slices.back()) + slice + kChunkHeader;
        slices.push_back(next);
    }
    if (slices.size() != count + 1 || !adjacent) {
        for (void *each : slices)
            std::free(each);
        m_open = true;
        return;
    }
    // The room starts on the first 2 MiB boundary and ends a page before the second slice.
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(slices.front());
    const std::uintptr_t start = (at + kHeader + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const std::uintptr_t firstEnd = (at + slice) & ~std::uintptr_t(page - 1);
    m_room = start + page < firstEnd ? std::min<std::size_t>(room, firstEnd - page - start) : 0;
    m_start = start;
    m_slices = std::move(slices);
    if (when == Ahead && m_room > 0) {
        try {
            m_pages = std::thread([this] { MakePages(); });
        } catch (const std::system_error &) {
            // No thread: Open() makes them.
        }
    }
    if (when == Now)
        Open();
#else
    (void)when;
    m_open = true;
#endif
}

void CLayoutRoom::MakePages()
{
#ifdef ORVANE_LAYOUT_ROOM
    // Made while the slices are held: no other thread can be given any of it meanwhile. The
    // pages of it in use so far (what the heap used before) go first, since a huge page cannot
    // be made over any of them; none of them holds anything now. A huge page at a time, taken
    // by whichever thread comes: the room's own, or Open()'s when that thread is late.
    const std::size_t count = (m_room + kHugePage - 1) / kHugePage;
    for (std::size_t next; (next = m_nextPage.fetch_add(1)) < count;) {
        void *const at = reinterpret_cast<void *>(m_start + next * kHugePage);
        const std::size_t length = std::min(kHugePage, m_room - next * kHugePage);
        madvise(at, length, MADV_DONTNEED);
        BulkMemory::Detail::MakeHugePages(at, length);
    }
#endif
}

void CLayoutRoom::Open()
{
#ifdef ORVANE_LAYOUT_ROOM
    if (m_open)
        return;
    m_open = true;
    if (m_room > 0)
        MakePages();
    if (m_pages.joinable())
        m_pages.join();
    // The first slice is cut back to just before the room and kept while the room lives, so
    // that the view's block starts there, and the slices after it are freed into one with it.
    m_fence = m_slices.back();
    for (std::size_t i = 1; i + 1 < m_slices.size(); ++i)
        std::free(m_slices[i]);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(m_slices.front());
    void *const head = std::realloc(m_slices.front(), m_start - at - kHeader + 1);
    m_head = head ? head : m_slices.front();
    m_slices.clear();
#endif
}

CLayoutRoom::~CLayoutRoom()
{
#ifdef ORVANE_LAYOUT_ROOM
    Open();
    std::free(m_head);
    std::free(m_fence);
#endif
}
