#pragma once

#include "netlisten.h"

#include <QList>
#include <QTcpServer>

class MyTcpSocket;
class ServerHandle;

// The listener: accepts one device at a time and keeps its connection.
class MyTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    MyTcpServer(ServerHandle *handle, FrameCompleteCheck check);

    // Closes the connection and releases the socket; not with the handle's mutex held.
    void ClosePeer(MyTcpSocket *peer);
    // Closes every connection.
    void CloseAllPeers();

    // In order of connection; guarded by the handle's mutex.
    QList<MyTcpSocket *> m_peers;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // Takes the socket out of the list, fails an exchange waiting on it and deletes it later.
    void ReleasePeer(MyTcpSocket *peer);

    ServerHandle *m_handle;
    FrameCompleteCheck m_check;
};
