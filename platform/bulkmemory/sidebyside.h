#pragma once

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

// Runs work(worker, index) once for every index below count on `workers` threads, the calling
// thread being worker 0; each thread takes the next index not taken yet. Where the system gives
// fewer threads, those running take the remaining indexes.
template <typename Work>
void RunSideBySide(int workers, int count, Work work)
{
    std::atomic<int> next{0};
    auto loop = [&next, count, &work](int worker) {
        for (int index; (index = next.fetch_add(1)) < count;)
            work(worker, index);
    };
    std::vector<std::thread> threads;
    for (int worker = 1; worker < workers && worker < count; ++worker) {
        try {
            threads.emplace_back(loop, worker);
        } catch (const std::system_error &) {
            break;
        }
    }
    loop(0);
    for (std::thread &thread : threads)
        thread.join();
}
