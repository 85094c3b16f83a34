/*
 * Relays each timeout through slotTimeout, which adds the timer as argument.
 */
#include "mytimer.h"

MyTimer::MyTimer(QObject *parent) : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, &MyTimer::slotTimeout);
}

void MyTimer::slotTimeout()
{
    emit sigTimeout(this);
}
