#include "simscoperunner.h"

#include "simscopefirmware.h"
#include "threadpriority.h"

#include <QElapsedTimer>

CSimScopeRunner::CSimScopeRunner(CSimScopeFirmware *firmware, int ticksPerSecond)
    : m_firmware(firmware), m_rate(ticksPerSecond)
{
    setObjectName(QStringLiteral("SimScopeFirmware"));
}

CSimScopeRunner::~CSimScopeRunner()
{
    stop();
}

void CSimScopeRunner::stop()
{
    m_stop = true;
    wait();
}

void CSimScopeRunner::run()
{
    ThreadPriority::RaiseCurrentThread();
    QElapsedTimer clock;
    clock.start();
    qint64 done = 0;
    while (!m_stop.load()) {
        const qint64 due = clock.nsecsElapsed() / 1000 * m_rate / 1000000;
        // A thread that was held up does not make up more than a tenth of a second, and makes
        // it up in steps of at most MAX_STEP_MS of ticks.
        const qint64 ticks = qMin<qint64>(due - done, qMax(1, m_rate * MAX_STEP_MS / 1000));
        if (ticks > 0)
            m_firmware->Advance(int(ticks));
        done = qMax(done + ticks, due - m_rate / 10);
        QThread::usleep(1000);
    }
}
