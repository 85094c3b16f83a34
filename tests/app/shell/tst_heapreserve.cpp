// Heap memory made ready for the first project: made in steps the event loop runs between,
// kept by the heap once freed, and taken by what is allocated next without new page faults.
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

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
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
    // The most pages made between two turns of other work: what a step holds the loop for.
    long longestStep = 0;
    long faultsBefore = MinorFaults();
    QTimer other;
    connect(&other, &QTimer::timeout, [&] {
        ++ticks;
        const long faults = MinorFaults();
        longestStep = std::max(longestStep, faults - faultsBefore);
        faultsBefore = faults;
    });
    other.start(0);
    heap.Start();
    QVERIFY(!heap.IsDone());
    QTRY_VERIFY(heap.IsDone());
    other.stop();
    // The steps left the event loop other work between them, and none held it for more than a
    // few dozen pages (1 MiB at once is 256 page faults).
    QVERIFY2(ticks >= 12, qPrintable(QString::number(ticks)));
    QVERIFY2(longestStep < 96, qPrintable(QString::number(longestStep)));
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
