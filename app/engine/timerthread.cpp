/*
 * Raises its own priority first, since QThread::run blocks until the loop quits.
 */
#include "timerthread.h"

#include "threadpriority.h"

TimerThread::TimerThread(QObject *parent) : QThread(parent)
{
    setObjectName(QStringLiteral("TimerThread"));
}

void TimerThread::run()
{
    ThreadPriority::RaiseCurrentThread();
    QThread::run();
}
