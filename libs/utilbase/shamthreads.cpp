/*
 * Both threads share one loop, which polls the application through the virtual pass() and rechecks
 * the stop flag after each sleep.
 */
#include "shamthreads.h"

#include "singleapplication.h"

namespace {
const unsigned long kPassIntervalMs = 30;
}

ShamThread::ShamThread(QObject *parent)
    : QThread(parent)
{
}

void ShamThread::run()
{
    while (m_run) {
        if (m_app)
            pass(m_app);
        msleep(kPassIntervalMs);
    }
}

void ShamRecvThread::pass(SingleApplication *app)
{
    app->checkForRecv();
}

void ShamSendThread::pass(SingleApplication *app)
{
    app->checkForSend();
}
