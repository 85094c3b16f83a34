#include "heapreserve.h"

#include <QTimer>

#include <cstdlib>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Blocks below the size the C library serves from mapped memory of their own, so that they
// come from the heap the windows will use.
constexpr size_t kBlock = 64 * 1024;
// A step's page faults hold the event loop: 32 pages are a fraction of a millisecond on an idle
// machine and about one on a loaded one, so that what the user or an agent asks meanwhile
// (a tool call, a tick, a key) waits no longer than that.
constexpr qint64 kStep = 128 * 1024;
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
    m_bytes -= free;
    m_blocks.reserve(size_t(m_bytes / qint64(kBlock)) + 1);
    QueueStep();
}

void CHeapReserve::SetPaused(bool paused)
{
    m_paused = paused;
    if (!paused && m_started && !m_done)
        QueueStep();
}

void CHeapReserve::QueueStep()
{
    if (m_stepQueued)
        return;
    m_stepQueued = true;
    QTimer::singleShot(0, this, &CHeapReserve::Step);
}

void CHeapReserve::Step()
{
    m_stepQueued = false;
    if (m_paused || m_done)
        return;
    bool refused = false;
    for (qint64 step = 0; step < kStep && m_taken < m_bytes; step += qint64(kBlock)) {
        auto *block = static_cast<char *>(std::malloc(kBlock));
        if (!block) {
            refused = true;
            break;
        }
        for (size_t at = 0; at < kBlock; at += kPage)
            block[at] = 0;
        m_blocks.push_back(block);
        m_taken += qint64(kBlock);
    }
    if (m_taken < m_bytes && !refused)
        QueueStep();
    else
        Finish();
}

void CHeapReserve::Finish()
{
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
