#pragma once

#include "netlisten.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class CWireExchange;
class QSocketNotifier;
class ServerHandle;

// One device connection, made and watched on "TcpServerThread".
//
// Who reads the socket: an exchange reads and writes it on its caller's thread, holding the
// connection's exchange lock (CWireExchange) from the request until the reply. Between
// exchanges this object reads it on "TcpServerThread", under the same lock, to notice the
// device leaving and to keep stray bytes for the exchange they may belong to. While exchanges
// keep coming, the watch steps aside: its read notifier is switched off and a slow timer checks
// for a quiet spell, so the two threads never wait on each other for a reply.
class MyTcpSocket : public QObject
{
    Q_OBJECT

public:
    MyTcpSocket(ServerHandle *handle, FrameCompleteCheck check);
    ~MyTcpSocket() override;

    // How long the connection must see no exchange before the watch reads it again.
    static constexpr int kQuietMs = 20;

    // Takes over an accepted connection: peer address, no delay, non-blocking. False with
    // error, and the descriptor closed, when it cannot.
    bool Adopt(qintptr descriptor, QString &error);
    // Stops the watch and closes the connection; an exchange that waits on it gives up at once.
    void Shutdown();

    QString m_peerAddr; // as QHostAddress::toString gives it
    int m_peerPort = 0;
    FrameCompleteCheck m_check;
    // Made with the object and never replaced; callers keep their own reference for an exchange.
    const std::shared_ptr<CWireExchange> m_wire;

signals:
    // The device closed the connection or the connection failed.
    void disconnected();

public slots:
    void socketReadyRead();

private:
    void CheckQuiet();
    void StepAside();

    ServerHandle *m_handle;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_quietTimer;
    quint64 m_seenExchanges = 0;
};
