#include "heapreserve.h"

#include <cstdlib>
#include <system_error>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Blocks below the size the C library serves from mapped memory of their own, so that they
// come from the heap the windows will use.
constexpr size_t kBlock = 64 * 1024;
constexpr size_t kPage = 4096;

// The heap's free memory now, or -1 where the C library does not tell.
qint64 HeapFree()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return qint64(mallinfo2().fordblks);
#else
    return -1;
#endif
}

} // namespace

CHeapReserve::CHeapReserve(qint64 bytes, QObject *parent) : QObject(parent), m_bytes(bytes) {}

CHeapReserve::~CHeapReserve()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_resume.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    for (void *block : m_blocks)
        std::free(block);
    std::free(m_keeper);
}

void CHeapReserve::Start()
{
    if (m_started)
        return;
    m_started = true;
    const qint64 free = HeapFree();
    if (free < 0 || free >= m_bytes) {
        m_done = true;
        return;
    }
    const qint64 wanted = m_bytes - free;
    m_blocks.reserve(size_t(wanted / qint64(kBlock)) + 1);
    for (qint64 taken = 0; taken < wanted; taken += qint64(kBlock)) {
        void *block = std::malloc(kBlock);
        if (!block)
            break;
        m_blocks.push_back(block);
    }
    try {
        m_worker = std::thread([this] { TouchBlocks(); });
    } catch (const std::system_error &) {
        Finish(); // no thread: the pages are left to whoever uses them first
    }
}

void CHeapReserve::SetPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paused = paused;
    }
    m_resume.notify_all();
}

void CHeapReserve::TouchBlocks()
{
    for (void *block : m_blocks) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_resume.wait(lock, [this] { return !m_paused || m_stop; });
            if (m_stop)
                return;
        }
        auto *bytes = static_cast<volatile char *>(block);
        for (size_t at = 0; at < kBlock; at += kPage)
            bytes[at] = 0;
        m_taken.fetch_add(qint64(kBlock), std::memory_order_relaxed);
    }
    // The blocks go back on the GUI thread; dropped when the object goes first.
    QMetaObject::invokeMethod(this, [this] { Finish(); }, Qt::QueuedConnection);
}

void CHeapReserve::Finish()
{
    if (m_worker.joinable())
        m_worker.join();
    // The last block, taken from the end of the heap, stays: the others, freed below it, stay
    // with the heap instead of being handed back to the system as its free end would be.
    if (!m_blocks.empty()) {
        m_keeper = m_blocks.back();
        m_blocks.pop_back();
    }
    for (void *block : m_blocks)
        std::free(block);
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_done = true;
}
