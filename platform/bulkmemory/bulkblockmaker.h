#pragma once

#include "bulkmemory.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

// Makes blocks of bulk memory of one size ahead, on a thread of its own, for a reader that
// fills block after block: the system's making of a block's pages (most of the time of
// filling it) then runs beside the filling instead of before it. From the second block taken
// on (a reader that fills one block does not pay for a thread), it keeps as many blocks ready
// as have been taken, at most kMaxAhead; the blocks not taken go back when it is destroyed.
// Take() is for one thread.
class CBulkBlockMaker
{
public:
    static constexpr int kMaxAhead = 4;

    explicit CBulkBlockMaker(std::size_t bytes) : m_bytes(bytes) {}
    ~CBulkBlockMaker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        for (void *block : m_ready)
            BulkMemory::Free(block, m_bytes);
    }
    CBulkBlockMaker(const CBulkBlockMaker &) = delete;
    CBulkBlockMaker &operator=(const CBulkBlockMaker &) = delete;

    // A block of the size given, made ahead or, when none is ready, now; throws
    // std::bad_alloc when the system has no memory left.
    void *Take()
    {
        void *block = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_taken;
            if (!m_ready.empty()) {
                block = m_ready.front();
                m_ready.pop_front();
            }
            if (m_taken >= 2 && !m_thread.joinable()) {
                try {
                    m_thread = std::thread([this] { Run(); });
                } catch (const std::system_error &) {
                    // No thread: every block is made when it is taken.
                }
            }
        }
        m_wake.notify_one();
        if (!block)
            block = BulkMemory::Allocate(m_bytes);
        if (!block)
            throw std::bad_alloc();
        return block;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || int(m_ready.size()) < Ahead(); });
            if (m_stop)
                return;
            lock.unlock();
            void *block = BulkMemory::Allocate(m_bytes);
            lock.lock();
            if (!block)
                return;   // taken blocks are then made, or refused, by Take()
            m_ready.push_back(block);
        }
    }
    int Ahead() const { return m_taken < kMaxAhead ? m_taken : kMaxAhead; }

    const std::size_t m_bytes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<void *> m_ready;
    int m_taken = 0;
    bool m_stop = false;
    std::thread m_thread;
};
