/*
 * Measures how long a thread slept past its due timer beats, by taking the scheduler's run and
 * wait times, read from /proc, off the wall time between beats.
 */
#include "guistallprobe.h"

#include <QFile>

CGuiStallProbe::CGuiStallProbe(int intervalMs) : m_intervalMs(intervalMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Beat(); });
}

bool CGuiStallProbe::Available()
{
    qint64 run = 0;
    qint64 wait = 0;
    return ThreadTimes(run, wait);
}

bool CGuiStallProbe::ThreadTimes(qint64 &runNs, qint64 &waitNs)
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    bool runOk = false;
    bool waitOk = false;
    // A missing field yields an empty value that fails to convert, so a short line counts as
    // unavailable.
    runNs = fields.value(0).toLongLong(&runOk);
    waitNs = fields.value(1).toLongLong(&waitOk);
    return runOk && waitOk;
}

void CGuiStallProbe::Start()
{
    m_longestNs = 0;
    m_beats = 0;
    m_clock.start();
    m_lastWallNs = 0;
    ThreadTimes(m_lastRunNs, m_lastWaitNs);
    m_timer.start();
}

void CGuiStallProbe::Stop()
{
    m_timer.stop();
}

void CGuiStallProbe::Beat()
{
    const qint64 wall = m_clock.nsecsElapsed();
    qint64 run = 0;
    qint64 wait = 0;
    if (!ThreadTimes(run, wait))
        return;
    // With a 5 ms interval, a 40 ms gap with 8 ms run and 7 ms waited leaves 20 ms held. Early
    // beats can go negative; the maximum, starting at 0, ignores them.
    const qint64 held = (wall - m_lastWallNs) - (run - m_lastRunNs) - (wait - m_lastWaitNs)
                        - qint64(m_intervalMs) * 1000000;
    m_longestNs = qMax(m_longestNs, held);
    m_lastWallNs = wall;
    m_lastRunNs = run;
    m_lastWaitNs = wait;
    ++m_beats;
}
