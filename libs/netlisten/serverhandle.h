#pragma once

#include "netlisten.h"

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <memory>

class CWireExchange;
class QThread;
class MyTcpSocket;
class ServerWorker;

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
// Everything below the mutex, and the listener and peer list of the worker's objects, is
// guarded by m_mutex; the mutex is never held while a connection is closed or an exchange
// runs. An exchange runs on its caller's thread on the connection it took from the peer list
// (see MyTcpSocket for who reads the socket when).
class ServerHandle : public QObject
{
    Q_OBJECT

public:
    static ServerHandle *Get();

    // Makes the worker and starts "TcpServerThread" on the first call.
    void EnsureStarted();

    // With m_mutex held:
    bool HasPeerLocked() const;
    // The device named by ip and port: the one matching both when ip is not empty and port
    // not 0, else the oldest; logs "no connection found." when there is none at all.
    MyTcpSocket *ChoosePeerLocked(const QString &ip, int port) const;
    // Wakes every waiter.
    void WakeAllLocked();

    QMutex m_mutex;
    QWaitCondition m_cond;
    ServerWorker *m_worker = nullptr;
    QThread *m_thread = nullptr;

    QHostAddress m_allowedPeer; // null: any address may connect
    quint64 m_accepted = 0;     // devices accepted since the transport started
    quint64 m_startSeq = 0;
    StartOutcome m_start;
    // The connection of the last exchange, for ReceiveForAck; none after one that found none.
    std::shared_ptr<CWireExchange> m_lastWire;

signals:
    void sigStartServer(quint64 id, const QString &ip, int port);
    void sigCloseServer();
    void sigCloseConnection(const QString &ip, int port);
    void sigSend(const QString &ip, int port, const QByteArray &ba);

private:
    ServerHandle() = default;
    static void StopTransport();
};
