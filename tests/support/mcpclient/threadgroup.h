#pragma once

#include <atomic>
#include <thread>
#include <vector>

// Threads joined when it goes, also when a check failed on the way; the stop flag, when given,
// is raised first.
class ThreadGroup
{
public:
    explicit ThreadGroup(std::atomic<bool> *stop = nullptr)
        : m_stop(stop)
    {
    }
    ~ThreadGroup()
    {
        if (m_stop)
            *m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }
    template <typename Function>
    void Start(Function function)
    {
        m_threads.emplace_back(function);
    }

private:
    std::atomic<bool> *m_stop;
    std::vector<std::thread> m_threads;
};
