#pragma once

// All of the GUI thread's work per UI tick, for the watch-view benchmarks: from one batch's
// arrival to the next, the time the thread is awake (from its event dispatcher waking up to it
// going to sleep again) and the thread's CPU time. That covers whatever the tick costs on the
// GUI thread: the UI timer, the delivery of the batch, the views' update, the painting of
// every widget that changed (viewport, header, scroll bars) and the flush of the backing
// store.
#include "tickstats.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QObject>

class CGuiBusyClock : public QObject
{
public:
    // Called before the application is made: the clock needs a dispatcher that says when it
    // blocks and when it wakes. Qt's Unix dispatcher does; its GLib one announces the block
    // before it dispatches what the wait brings, so the work would go uncounted.
    static void ChooseDispatcher() { qputenv("QT_NO_GLIB", "1"); }

    CGuiBusyClock()
    {
        m_clock.start();
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (dispatcher->inherits("QEventDispatcherGlib"))
            qFatal("CGuiBusyClock: call CGuiBusyClock::ChooseDispatcher() before the application is made");
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            if (!m_awake) {
                m_awake = true;
                m_awakeAt = m_clock.nsecsElapsed();
            }
        });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (m_awake) {
                m_busyNs += m_clock.nsecsElapsed() - m_awakeAt;
                m_awake = false;
            }
        });
    }

    // At a batch's arrival (the thread is awake then): ends the tick that began with the
    // previous batch; false for the first call, which only begins one.
    bool Mark(double &busyMs, double &cpuMs)
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = ThreadCpuNs();
        if (m_awake) {
            m_busyNs += now - m_awakeAt;
            m_awakeAt = now;
        }
        const bool closed = m_started;
        busyMs = m_busyNs / 1e6;
        cpuMs = (cpu - m_cpuAt) / 1e6;
        m_busyNs = 0;
        m_cpuAt = cpu;
        m_started = true;
        return closed;
    }
    // Forgets the tick begun (before a pause in which batches stop coming).
    void Reset() { m_started = false; }

private:
    QElapsedTimer m_clock;
    bool m_awake = true;
    qint64 m_awakeAt = 0;
    qint64 m_busyNs = 0;
    qint64 m_cpuAt = 0;
    bool m_started = false;
};
