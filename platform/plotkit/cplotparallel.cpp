#include "cplotparallel.h"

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
        for (int i = next++; i < count; i = next++) {
            (*work)(i);
            if (++done == count) {
                QMutexLocker lock(&mutex);
                finished.wakeAll();
            }
        }
    }

    const int count;
    const std::function<void(int)> *work; // valid until every item is done
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    QMutex mutex;
    QWaitCondition finished;
};

QThreadPool &Pool()
{
    // Process-wide, never destroyed: its threads end after a while idle.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return p;
    }();
    return *pool;
}

} // namespace

void RunPlotWork(int count, const std::function<void(int)> &work)
{
    if (count <= 0)
        return;
    if (count == 1 || QThread::idealThreadCount() < 2) {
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
    QMutexLocker lock(&run->mutex);
    while (run->done.load() < count)
        run->finished.wait(&run->mutex);
}
