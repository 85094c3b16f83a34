#pragma once

#include "netlisten.h"

#include <QObject>

class MyTcpServer;
class MyTcpSocket;
class ServerHandle;

// Listens, accepts, watches idle connections and closes them on "TcpServerThread"; the
// exchanges themselves run on their callers' threads.
class ServerWorker : public QObject
{
    Q_OBJECT

public:
    explicit ServerWorker(ServerHandle *handle);

    // How long SendData's bytes may take to leave.
    static constexpr int kSendTimeoutMs = 3000;

    // Guarded by the handle's mutex.
    MyTcpServer *m_listener = nullptr;
    FrameCompleteCheck m_check = nullptr; // given to the next listener made

public slots:
    void startServer(quint64 id, const QString &ip, int port);
    void closeServer();
    void closeConnection(const QString &ip, int port);
    void sendData(const QString &ip, int port, const QByteArray &ba);

private:
    // Takes the listener away, closes its devices and deletes it.
    void DropListener();

    ServerHandle *m_handle;
};
