#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Heap memory made ready for the first project the user opens. Building a large project's
// windows grows the heap by tens of megabytes, and the first time every page of it is touched
// (a page fault and a page of zeros each): on a loaded or virtual machine that doubled the first
// load of a project of a hundred windows, and later loads, which reuse what the closed project
// freed, do not pay it. Once the main window is shown, this takes blocks up to a given size of
// heap free memory from the heap on the GUI thread (which touches only the blocks' headers),
// has a worker thread touch every page of them, and then frees them again on the GUI thread
// behind a small block that stays, so that the heap keeps the pages for the windows that come.
// Only where the C library reports its heap (glibc); elsewhere nothing.
// While the main window reads the target the worker pauses: its page faults would slow the
// threads that read and decode the samples, which a user waits for.
// Start, SetPaused and IsDone on the GUI thread only: the memory must come from the heap the GUI
// thread allocates from.
class CHeapReserve : public QObject
{
    Q_OBJECT

public:
    CHeapReserve(qint64 bytes, QObject *parent = nullptr);
    ~CHeapReserve() override;

    // Takes the blocks and starts the worker (the first call only).
    void Start();
    bool IsDone() const { return m_done; }
    // The bytes made ready so far; any thread.
    qint64 Taken() const { return m_taken.load(std::memory_order_relaxed); }
    // No page is made while paused; the rest are made once resumed.
    void SetPaused(bool paused);

private:
    // Worker thread.
    void TouchBlocks();
    void Finish();

    qint64 m_bytes;
    bool m_started = false;
    bool m_done = false;
    std::vector<void *> m_blocks; // the worker only reads the list, which is fixed while it runs
    void *m_keeper = nullptr;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_resume;
    bool m_paused = false; // under m_mutex
    bool m_stop = false;   // under m_mutex
    std::atomic<qint64> m_taken{0};
};
