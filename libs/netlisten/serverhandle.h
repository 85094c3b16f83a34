#pragma once

#include "netlisten.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>

class QThread;
class MyTcpSocket;
class ServerWorker;

// The one exchange in progress: queued by the caller, sent by the worker, completed or failed
// on "TcpServerThread".
struct PendingExchange
{
    enum State { Idle, Queued, Sent, Complete, Failed };

    quint64 id = 0;
    MyTcpSocket *peer = nullptr; // the device the request went to, null once it is gone
    State state = Idle;
    QByteArray reply;            // the buffered bytes at completion
};

// How the worker answered one start request.
struct StartOutcome
{
    quint64 id = 0;
    bool listening = false;
    bool kept = false; // the listener on that address and port was kept as it was
    QString error;
};

// The process-wide state of the transport, made on first use and never destroyed. Callers
// reach the worker through the signals (queued, since the worker lives on "TcpServerThread").
// Everything below the mutex, and the listener and peer state of the worker's objects, is
// guarded by m_mutex; the mutex is never held while a socket is closed, since closing runs the
// disconnection handling at once.
class ServerHandle : public QObject
{
    Q_OBJECT

public:
    static ServerHandle *Get();

    // How long a caller looks out for the end of its exchange before it sleeps; after so many
    // misses in a row, so many exchanges wait without it.
    static constexpr qint64 kSpinWaitUs = 1000;
    static constexpr int kSpinMissesToRest = 4;
    static constexpr int kSpinRest = 16;

    // Makes the worker and starts "TcpServerThread" on the first call.
    void EnsureStarted();

    // With m_mutex held:
    bool HasPeerLocked() const;
    // Completes the exchange waiting on peer when its frame check accepts its buffer.
    bool UpdateReplyLocked(MyTcpSocket *peer);
    // Fails the exchange that waits on peer, which is going away.
    void ForgetPeerLocked(MyTcpSocket *peer);
    // Waits until exchange id completes or fails, or the deadline passes.
    bool WaitExchangeLocked(quint64 id, QByteArray &reply, const QDeadlineTimer &deadline);
    // Wakes every waiter.
    void WakeAllLocked();

    QMutex m_mutex;
    QWaitCondition m_cond;
    // Raised at every wake of m_cond, so that a caller may look for a wake before it sleeps.
    std::atomic<quint64> m_wakes{0};
    ServerWorker *m_worker = nullptr;
    QThread *m_thread = nullptr;

    QHostAddress m_allowedPeer; // null: any address may connect
    quint64 m_accepted = 0;     // devices accepted since the transport started
    quint64 m_startSeq = 0;
    StartOutcome m_start;
    quint64 m_exchangeSeq = 0;
    PendingExchange m_exchange;
    int m_spinMisses = 0;       // exchanges in a row that outlasted the look-out
    int m_spinRest = 0;         // exchanges left to wait for without a look-out

signals:
    void sigStartServer(quint64 id, const QString &ip, int port);
    void sigCloseServer();
    void sigCloseConnection(const QString &ip, int port);
    void sigSend(const QString &ip, int port, const QByteArray &ba);
    void sigSendForAck(quint64 id, const QString &ip, int port, const QByteArray &baSend);

private:
    ServerHandle() = default;
    static void StopTransport();
};
