#pragma once

#include <QThread>

// The thread in which the engine's refresh timers live and the cyclic reads run; the default
// event loop. It runs above the ordinary threads (ThreadPriority): the RTT reads must come
// every rttInterval ms, or the target's ring overflows and its frames are lost, and on Linux
// the priority the engine starts it with does not lift it above anything.
class TimerThread : public QThread
{
    Q_OBJECT

public:
    explicit TimerThread(QObject *parent = nullptr);

protected:
    void run() override;
};
