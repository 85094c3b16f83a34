#pragma once

#include <QObject>

#include <vector>

// Heap memory made ready for the first project the user opens. Building a large project's
// windows grows the heap by tens of megabytes, and the first time every page of it is touched
// (a page fault and a page of zeros each): on a loaded or virtual machine that was a third of
// the first load, and later loads, which reuse what the closed project freed, do not pay it.
// Once the main window is shown, this tops the heap's free memory up to a given size in steps
// of 128 KiB from the event loop (the user's input goes between them), touching every page, and
// frees it again behind a small block that stays, so that the heap keeps the pages for the
// windows that come. Only where the C library reports its heap (glibc); elsewhere nothing.
// While the main window reads the target the steps pause: their page faults then slow the
// threads that read and decode the samples, which a user waits for.
// GUI thread only: the memory must come from the heap the GUI thread allocates from.
class CHeapReserve : public QObject
{
    Q_OBJECT

public:
    CHeapReserve(qint64 bytes, QObject *parent = nullptr);
    ~CHeapReserve() override;

    // Starts the steps (the first call only).
    void Start();
    bool IsDone() const { return m_done; }
    // The bytes made ready so far.
    qint64 Taken() const { return m_taken; }
    // No step runs while paused; the steps left go on once resumed.
    void SetPaused(bool paused);

private:
    void Step();
    void QueueStep();
    void Finish();

    qint64 m_bytes;
    qint64 m_taken = 0;
    bool m_started = false;
    bool m_done = false;
    bool m_paused = false;
    bool m_stepQueued = false;
    std::vector<void *> m_blocks;
    void *m_keeper = nullptr;
};
