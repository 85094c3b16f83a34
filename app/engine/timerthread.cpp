#include "timerthread.h"

TimerThread::TimerThread(QObject *parent) : QThread(parent)
{
    setObjectName(QStringLiteral("TimerThread"));
}
