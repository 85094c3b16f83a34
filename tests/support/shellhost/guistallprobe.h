#pragma once

#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <QElapsedTimer>

// How long the GUI thread has been held waiting (for a lock, a gate, a transfer) while its own
// work was due. A timer of the thread beats every few milliseconds; between two beats the
// thread's accounting in /proc (time it ran, time it waited for a processor) tells how much
// of the gap it was running or kept from running by the machine's load, and the rest beyond
// the timer's interval it slept although it had work to do. A loaded or slow machine
// stretches the gaps, not that rest: a test can bound it without bounding the machine's speed.
//
// Made, started and read on the GUI thread.
class CGuiStallProbe : public QObject
{
public:
    explicit CGuiStallProbe(int intervalMs = 5);

    // Whether the system keeps the accounting this needs.
    static bool Available();

    void Start();
    void Stop();
    // The longest time the thread slept while a beat was due, since Start.
    qint64 LongestHeldMs() const { return m_longestNs / 1000000; }
    int Beats() const { return m_beats; }

private:
    void Beat();
    // Nanoseconds the calling thread has run and waited for a processor.
    static bool ThreadTimes(qint64 &runNs, qint64 &waitNs);

    const int m_intervalMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastWallNs = 0;
    qint64 m_lastRunNs = 0;
    qint64 m_lastWaitNs = 0;
    qint64 m_longestNs = 0;
    int m_beats = 0;
};
