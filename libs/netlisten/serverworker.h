#pragma once

#include "netlisten.h"

#include <QObject>

class MyTcpServer;
class MyTcpSocket;
class ServerHandle;

// Does the socket work of the transport on "TcpServerThread".
class ServerWorker : public QObject
{
    Q_OBJECT

public:
    explicit ServerWorker(ServerHandle *handle);

    // Guarded by the handle's mutex.
    MyTcpServer *m_listener = nullptr;
    FrameCompleteCheck m_check = nullptr; // given to the next listener made

public slots:
    void startServer(quint64 id, const QString &ip, int port);
    void closeServer();
    void closeConnection(const QString &ip, int port);
    void sendData(const QString &ip, int port, const QByteArray &ba);
    void sendForAck(quint64 id, const QString &ip, int port, const QByteArray &baSend);

private:
    // The device named by ip and port: the one matching both when ip is not empty and port
    // not 0, else the oldest. With the handle's mutex held.
    MyTcpSocket *ChoosePeerLocked(const QString &ip, int port) const;
    // Takes the listener away, closes its devices and deletes it.
    void DropListener();

    ServerHandle *m_handle;
};
