#pragma once

#include "boundedfilereader.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

// Large blocks of memory for the bulk data of a reader (a file's bytes, records by the
// hundred thousand), taken from the system with all their pages at once. Where the system
// offers huge pages, a block from 1 MiB on lies on them, 2 MiB aligned: one page per 2 MiB
// instead of 512, which the first write to fresh memory pays for page by page. Elsewhere the
// block's pages are made in the one call that maps it. The memory is zero-filled.
namespace BulkMemory {

#ifdef Q_OS_LINUX
namespace Detail {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Linux 5.14 and later; the C library may not name it yet.
constexpr int kPopulateWrite = 23;   // MADV_POPULATE_WRITE

// The length mapped for a block: blocks from half a huge page on fill whole huge pages.
inline std::size_t MappedLength(std::size_t bytes)
{
    if (bytes >= kHugePage / 2)
        return (bytes + kHugePage - 1) & ~(kHugePage - 1);
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) & ~(page - 1);
}

// Puts [at, at + length) on huge pages where the system has them and makes its pages now; a
// kernel without the populate advice makes each page on its first use.
inline void MakeHugePages(void *at, std::size_t length)
{
    madvise(at, length, MADV_HUGEPAGE);
    madvise(at, length, kPopulateWrite);
}

// The C library maps a block above its threshold, and raises the threshold to the size of a
// mapped block it frees: afterwards it takes blocks up to `bytes` from its heap, which keeps them
// when they are freed.
inline void RaiseHeapThreshold(std::size_t bytes)
{
    void *volatile raise = std::malloc(bytes);
    std::free(raise);
}

// Room for the C library's header of the piece that follows a heap block cut back in front of
// room made in the heap.
constexpr std::uintptr_t kHeapHeader = 64;

} // namespace Detail
#endif

// Null when the system has no memory left.
inline void *Allocate(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
#ifdef Q_OS_LINUX
    using namespace Detail;
    const std::size_t length = MappedLength(bytes);
    if (length % kHugePage == 0) {
        // Mapped with room to place the block on a 2 MiB boundary; the rest goes back.
        const std::size_t room = length + kHugePage;
        void *map = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return nullptr;
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(map);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        if (aligned > start)
            munmap(map, aligned - start);
        if (start + room > aligned + length)
            munmap(reinterpret_cast<void *>(aligned + length), start + room - (aligned + length));
        void *block = reinterpret_cast<void *>(aligned);
        MakeHugePages(block, length);
        return block;
    }
    void *map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return map == MAP_FAILED ? nullptr : map;
#elif defined(MAP_POPULATE)
    void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return map == MAP_FAILED ? nullptr : map;
#else
    return std::calloc(bytes, 1);
#endif
}

// Takes back a block of Allocate(), with the same size.
inline void Free(void *block, std::size_t bytes)
{
    if (!block)
        return;
#ifdef Q_OS_LINUX
    munmap(block, Detail::MappedLength(bytes));
#elif defined(MAP_POPULATE)
    munmap(block, bytes);
#else
    Q_UNUSED(bytes)
    std::free(block);
#endif
}

} // namespace BulkMemory

// An allocator for the standard containers of a reader's bulk data: an array from 128 KiB on
// is a block of bulk memory, a smaller one comes from the heap. The C library maps arrays that
// large on its own only until it has freed one: from then on it takes arrays up to the size
// of the largest freed one from the heap, so that a second parse put its arrays among the
// heap's other memory (which then stays the program's) where the first one had them mapped.
template <typename T>
class CBulkAllocator
{
public:
    static constexpr std::size_t kMinBulkBytes = std::size_t(128) << 10;

    using value_type = T;

    CBulkAllocator() = default;
    template <typename U>
    CBulkAllocator(const CBulkAllocator<U> &) noexcept {}

    T *allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        if (!IsBulk(count))
            return std::allocator<T>().allocate(count);
        void *block = BulkMemory::Allocate(count * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T *>(block);
    }
    void deallocate(T *array, std::size_t count) noexcept
    {
        if (IsBulk(count))
            BulkMemory::Free(array, count * sizeof(T));
        else
            std::allocator<T>().deallocate(array, count);
    }

    template <typename U>
    bool operator==(const CBulkAllocator<U> &) const noexcept { return true; }
    template <typename U>
    bool operator!=(const CBulkAllocator<U> &) const noexcept { return false; }

private:
    static bool IsBulk(std::size_t count) { return count * sizeof(T) >= kMinBulkBytes; }
};

// A vector whose large arrays are bulk memory.
template <typename T>
using CBulkVector = std::vector<T, CBulkAllocator<T>>;

// The bytes of a whole file, read within its reader's bound (CBoundedFileReader: exactly the
// size decided when it was opened, a file that grows or shrinks meanwhile refused). A large one
// is read into bulk memory, not a page fault every 4 KiB as a buffer on the heap would take
// them. It is a snapshot: a file rewritten or cut short while it is parsed cannot disturb it (a
// mapped file that shrinks ends the process with a bus error).
class CBulkFileBytes
{
public:
    CBulkFileBytes() = default;
    CBulkFileBytes(const CBulkFileBytes &) = delete;
    CBulkFileBytes &operator=(const CBulkFileBytes &) = delete;
    ~CBulkFileBytes() { BulkMemory::Free(m_block, m_length); }

    // Reads the file the reader opened; false with the reader's reason.
    bool Read(CBoundedFileReader &reader, QString *error)
    {
        const qint64 size = reader.Size();
        if (size >= kMinBulk) {
            m_block = BulkMemory::Allocate(size_t(size));
            if (m_block) {
                m_length = size_t(size);
                char *data = static_cast<char *>(m_block);
                if (!reader.ReadInto(data, error))
                    return false;
                m_bytes = QByteArray::fromRawData(data, int(size));
                m_inPlace = true;
                return true;
            }
        }
        return reader.Read(m_bytes, error);
    }
    // The bytes; raw data that stay valid while this object lives.
    const QByteArray &Bytes() const { return m_bytes; }
    // The bytes, moved out; raw data stay valid while this object lives.
    QByteArray Take() { return std::move(m_bytes); }
    // The bytes are raw data in writable memory of this object.
    bool InPlace() const { return m_inPlace; }

private:
    static constexpr qint64 kMinBulk = 1 << 20;

    void *m_block = nullptr;
    size_t m_length = 0;
    QByteArray m_bytes;
    bool m_inPlace = false;
};
