#pragma once

#include <functional>
#include <thread>
#include <utility>

// A thread of a test that is joined when it goes out of scope. A failed check returns from the
// test function; a std::thread still joinable then would end the whole test program. When the
// thread is left to the destructor (the test did not get to its own Join), unblock runs first
// (release the latch or the flag the thread waits for), so that the join cannot hang.
class JoinedThread
{
public:
    template <typename Fn>
    explicit JoinedThread(Fn &&fn, std::function<void()> unblock = std::function<void()>())
        : m_unblock(std::move(unblock)), m_thread(std::forward<Fn>(fn))
    {
    }
    ~JoinedThread()
    {
        if (!m_thread.joinable())
            return;
        if (m_unblock)
            m_unblock();
        m_thread.join();
    }
    JoinedThread(const JoinedThread &) = delete;
    JoinedThread &operator=(const JoinedThread &) = delete;

    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::function<void()> m_unblock;
    std::thread m_thread;
};
