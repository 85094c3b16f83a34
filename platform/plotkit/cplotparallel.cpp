#include "cplotparallel.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// One run: items are handed out by a counter, so a worker that starts late finds none left
// and touches nothing but this record, which it keeps alive through its own reference.
struct Run
{
    explicit Run(int n, const std::function<void(int)> &w)
        : count(n)
        , work(&w)
    {
    }

    // Takes and does items until none are left.
    void Drain()
    {
        for (int i = next++; i < count; i = next++)
            Do(i);
    }

    void Do(int i)
    {
        (*work)(i);
        if (++done == count) {
            QMutexLocker lock(&mutex);
            finished.wakeAll();
        }
    }

    // Waits until every item has been done.
    void Wait()
    {
        QMutexLocker lock(&mutex);
        while (done.load() < count)
            finished.wait(&mutex);
    }

    const int count;
    const std::function<void(int)> *work; // valid until every item is done
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    QMutex mutex;
    QWaitCondition finished;
};

// The processors the system offers, asked once: the system answers by reading a file, which
// a plot's frame would otherwise pay each time it shares work out.
int Processors()
{
    static const int processors = QThread::idealThreadCount();
    return processors;
}

QThreadPool &Pool()
{
    // Process-wide, never destroyed. Its threads stay once started: a thread started again
    // after a pause would make the next frame or analysis wait for it.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, Processors() - 1));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// StartPlotWorkers has been called: the workers, once started, never end (see Pool).
std::atomic<bool> s_starting{false};

// How long the first workers StartPlotWorkers starts wait for the others.
const int kStartWaitMs = 50;

} // namespace

void RunPlotWork(int count, const std::function<void(int)> &work)
{
    if (count <= 0)
        return;
    if (count == 1 || Processors() < 2) {
        for (int i = 0; i < count; ++i)
            work(i);
        return;
    }
    auto run = std::make_shared<Run>(count, work);
    const int helpers = std::min(count - 1, Pool().maxThreadCount());
    for (int h = 0; h < helpers; ++h)
        Pool().start(QRunnable::create([run] { run->Drain(); }));
    run->Drain();
    // Every item has been taken; wait for those still being done elsewhere.
    run->Wait();
}

void RunPlotAlongside(const std::function<void()> &main, const std::function<void()> &side)
{
    if (Processors() < 2) {
        main();
        side();
        return;
    }
    const std::function<void(int)> work = [&](int i) { i == 0 ? main() : side(); };
    auto run = std::make_shared<Run>(2, work);
    // Item 0 is the caller's; a worker takes item 1, unless the caller comes to it first.
    run->next = 1;
    Pool().start(QRunnable::create([run] { run->Drain(); }));
    run->Do(0);
    run->Drain();
    run->Wait();
}

void StartPlotWorkers()
{
    if (Processors() < 2 || s_starting.exchange(true))
        return;
    QThreadPool &pool = Pool();
    // Each task holds its thread until every one has begun (or a while has passed, when the
    // pool is busy), so that the pool starts a thread for each rather than handing the next
    // task to a thread that has just finished one.
    struct Gate
    {
        QMutex mutex;
        QWaitCondition all;
        int begun = 0;
        int wanted = 0;
    };
    const int wanted = pool.maxThreadCount();
    auto gate = std::make_shared<Gate>();
    gate->wanted = wanted;
    for (int i = 0; i < wanted; ++i) {
        pool.start(QRunnable::create([gate] {
            QMutexLocker lock(&gate->mutex);
            ++gate->begun;
            gate->all.wakeAll();
            QDeadlineTimer deadline(kStartWaitMs);
            while (gate->begun < gate->wanted && gate->all.wait(&gate->mutex, deadline)) {
            }
            // Whoever comes after the wait has ended goes at once.
            gate->wanted = 0;
        }));
    }
}
