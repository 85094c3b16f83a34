#pragma once

#include "utilbase_global.h"

#include <QThread>

#include <atomic>

class SingleApplication;

// The mailbox threads of SingleApplication: each runs one pass every 30 ms while its run
// flag is set. The application pointer is set before the thread starts.
class UTILBASE_EXPORT ShamThread : public QThread
{
    Q_OBJECT

public:
    explicit ShamThread(QObject *parent = nullptr);

    void setApplication(SingleApplication *app) { m_app = app; }
    void stop() { m_run = false; }

protected:
    void run() override;
    virtual void pass(SingleApplication *app) = 0;

private:
    std::atomic_bool m_run{true};
    SingleApplication *m_app = nullptr;
};

// Reads the own mailbox (SingleApplication::checkForRecv).
class UTILBASE_EXPORT ShamRecvThread : public ShamThread
{
    Q_OBJECT

public:
    using ShamThread::ShamThread;

protected:
    void pass(SingleApplication *app) override;
};

// Delivers the send queue (SingleApplication::checkForSend).
class UTILBASE_EXPORT ShamSendThread : public ShamThread
{
    Q_OBJECT

public:
    using ShamThread::ShamThread;

protected:
    void pass(SingleApplication *app) override;
};
