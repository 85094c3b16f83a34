// Heap memory made ready for the first project: its pages made by a worker thread rather than by
// the GUI thread, kept by the heap once freed, and taken by what is allocated next without new
// page faults.
#include "heapreserve.h"

#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Of the whole process, or of the calling thread alone.
long MinorFaults(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_minflt;
}

// Blocks of the sizes a window's objects take, every page written.
std::vector<char *> Allocate(qint64 bytes)
{
    std::vector<char *> blocks;
    for (qint64 taken = 0; taken < bytes; taken += 512) {
        auto *block = static_cast<char *>(std::malloc(512));
        block[0] = 1;
        blocks.push_back(block);
    }
    return blocks;
}

} // namespace

class TestHeapReserve : public QObject
{
    Q_OBJECT

private slots:
    void reserveIsKeptAndTakenWithoutFaults();
    void pausedMakesNothingUntilResumed();
    void nothingToDoWhenTheHeapHasRoom();
};

void TestHeapReserve::reserveIsKeptAndTakenWithoutFaults()
{
#if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 33)
    QSKIP("the heap's free memory is known with glibc only");
#else
    const qint64 reserve = 24 * kMiB;
    CHeapReserve heap(reserve + qint64(mallinfo2().fordblks));
    int ticks = 0;
    QTimer other;
    connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(0);
    const long guiFaults = MinorFaults(RUSAGE_THREAD);
    heap.Start();
    QVERIFY(!heap.IsDone());
    QTRY_VERIFY(heap.IsDone());
    other.stop();
    // The GUI thread took the blocks, a page or two each, and went on with other work; the
    // 6,144 pages of the blocks were made on another thread.
    const long madeHere = MinorFaults(RUSAGE_THREAD) - guiFaults;
    QVERIFY2(madeHere < 1500, qPrintable(QString::number(madeHere)));
    QVERIFY(ticks > 0);
    QVERIFY2(heap.Taken() >= reserve - kMiB, qPrintable(QString::number(heap.Taken())));
    QVERIFY2(qint64(mallinfo2().fordblks) >= reserve - kMiB, qPrintable(QString::number(mallinfo2().fordblks)));

    // What comes next takes the pages made ready: a page fault for every 4 KiB would be 4,800.
    const long faults = MinorFaults();
    std::vector<char *> blocks = Allocate(reserve - 4 * kMiB);
    const long taken = MinorFaults() - faults;
    for (char *block : blocks)
        std::free(block);
    QVERIFY2(taken < 1000, qPrintable(QString::number(taken)));
    heap.Start(); // once only
    QVERIFY(heap.IsDone());
#endif
}

void TestHeapReserve::pausedMakesNothingUntilResumed()
{
#if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 33)
    QSKIP("the heap's free memory is known with glibc only");
#else
    CHeapReserve heap(8 * kMiB + qint64(mallinfo2().fordblks));
    int ticks = 0;
    bool pauseOnProgress = false;
    QTimer other;
    connect(&other, &QTimer::timeout, [&] {
        ++ticks;
        if (pauseOnProgress && heap.Taken() > 0) {
            heap.SetPaused(true);
            pauseOnProgress = false;
        }
    });
    other.start(0);
    // Paused before it starts, and paused again part of the way: while paused nothing is made.
    heap.SetPaused(true);
    heap.Start();
    QTRY_VERIFY(ticks >= 50);
    QCOMPARE(heap.Taken(), qint64(0));
    QVERIFY(!heap.IsDone());
    pauseOnProgress = true;
    heap.SetPaused(false);
    QTRY_VERIFY(!pauseOnProgress);
    const qint64 taken = heap.Taken();
    ticks = 0;
    QTRY_VERIFY(ticks >= 50);
    QCOMPARE(heap.Taken(), taken);
    QVERIFY(!heap.IsDone());
    // Resumed twice over, the steps go on once to their end.
    heap.SetPaused(false);
    heap.SetPaused(false);
    QTRY_VERIFY(heap.IsDone());
#endif
}

void TestHeapReserve::nothingToDoWhenTheHeapHasRoom()
{
    CHeapReserve heap(0);
    heap.Start();
    QVERIFY(heap.IsDone());
}

QTEST_MAIN(TestHeapReserve)
#include "tst_heapreserve.moc"
