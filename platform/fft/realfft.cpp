#include "realfft.h"

#include <fftw3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace {

// The planner keeps global state and is not reentrant; the plans themselves are read-only once
// made and run from any thread through the new-array interface.
// Both live until the process ends, never destroyed, so the planning thread may still use them
// while statics are torn down.
std::mutex &PlannerMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

// Transforms of this length and more are split over several threads (FFTW's own): below it the
// hand-over between threads costs more than it saves.
const int kThreadedSize = 1 << 16;
// Threads of one long transform: measured on 8 cores, 3 take a 2^20 transform from 8.7 to
// 5.7 ms with the machine busy; more gain little and wait longer for one held up.
const int kThreads = 3;

// Made on first use against the first object's arrays: every array from fftw_malloc has the
// alignment the plan was made for, so the plan serves the arrays of every later object.
fftw_plan SharedPlan(int size, double *in, fftw_complex *out)
{
    static auto *plans = new std::unordered_map<int, fftw_plan>;
    std::lock_guard<std::mutex> lock(PlannerMutex());
    const auto found = plans->find(size);
    if (found != plans->end())
        return found->second;
    static const bool threaded = fftw_init_threads() != 0 && std::thread::hardware_concurrency() > 2;
    fftw_plan_with_nthreads(threaded && size >= kThreadedSize ? kThreads : 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE);
    if (plan)
        plans->emplace(size, plan);
    return plan;
}

// The planning thread and the objects it made ahead. One object is kept per length, and only
// for the lengths asked for most recently, so that a curve growing through many lengths does
// not keep the arrays of each.
class Planner
{
public:
    static constexpr size_t kKept = 2;

    ~Planner()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Ask(int size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping || !m_asked.insert(size).second)
            return;
        m_queue.push_back(size);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_wake.notify_one();
    }

    std::unique_ptr<CRealFft> Take(int size)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A length being made ahead is waited for: its plan is most of the cost.
        m_done.wait(lock, [&] { return m_making != size; });
        const auto found = m_ready.find(size);
        if (found == m_ready.end())
            return nullptr;
        std::unique_ptr<CRealFft> fft = std::move(found->second);
        m_ready.erase(found);
        return fft;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            const int size = m_queue.front();
            m_queue.pop_front();
            m_making = size;
            lock.unlock();
            auto fft = std::make_unique<CRealFft>(size);
            if (fft->IsValid()) {
                std::fill(fft->Input(), fft->Input() + size, 0.0);
                fft->Forward();
            } else {
                fft.reset();
            }
            lock.lock();
            if (fft) {
                m_ready[size] = std::move(fft);
                m_order.push_back(size);
                while (m_order.size() > kKept) {
                    m_ready.erase(m_order.front());
                    m_order.pop_front();
                }
            }
            m_making = 0;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<int> m_queue;
    std::set<int> m_asked;
    std::map<int, std::unique_ptr<CRealFft>> m_ready;
    std::deque<int> m_order;
    int m_making = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

Planner &ThePlanner()
{
    static Planner planner;
    return planner;
}

} // namespace

CRealFft::CRealFft(int size)
{
    if (size < 1)
        return;
    m_size = size;
    m_in = fftw_alloc_real(size_t(size));
    fftw_complex *out = fftw_alloc_complex(size_t(BinCount()));
    m_out = reinterpret_cast<std::complex<double> *>(out);
    if (m_in && out)
        m_plan = SharedPlan(size, m_in, out);
}

CRealFft::~CRealFft()
{
    fftw_free(m_in);
    fftw_free(m_out);
}

void CRealFft::PlanAhead(int size)
{
    if (size >= 1)
        ThePlanner().Ask(size);
}

std::unique_ptr<CRealFft> CRealFft::Take(int size)
{
    if (size >= 1) {
        if (std::unique_ptr<CRealFft> ready = ThePlanner().Take(size))
            return ready;
    }
    return std::make_unique<CRealFft>(size);
}

void CRealFft::Forward()
{
    fftw_execute_dft_r2c(m_plan, m_in, reinterpret_cast<fftw_complex *>(m_out));
}
