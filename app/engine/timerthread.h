#pragma once

#include <QThread>

// The thread in which the engine's refresh timers live and the cyclic reads run; the default
// event loop.
class TimerThread : public QThread
{
    Q_OBJECT

public:
    explicit TimerThread(QObject *parent = nullptr);
};
