#pragma once

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

// Counts, while it lives, how often the event loop of the thread that made it was about to
// sleep until an event came. A call that waits (a delay, a time-out, an exchange answered
// later) sleeps in its event loop at least once; a call that answers at once does not, however
// slow the machine. That tells the two apart where a bound on the elapsed time could not.
class LoopWaits
{
public:
    LoopWaits()
    {
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
            m_connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                            [this] { ++m_count; });
    }
    ~LoopWaits() { QObject::disconnect(m_connection); }
    LoopWaits(const LoopWaits &) = delete;
    LoopWaits &operator=(const LoopWaits &) = delete;

    int Count() const { return m_count; }

private:
    QMetaObject::Connection m_connection;
    int m_count = 0;
};
