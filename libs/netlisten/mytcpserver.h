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

    // Takes the connection out of the list, closes it and releases it; not with the handle's
    // mutex held.
    void ClosePeer(MyTcpSocket *peer);
    // Closes every connection.
    void CloseAllPeers();

    // In order of connection; guarded by the handle's mutex.
    QList<MyTcpSocket *> m_peers;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    ServerHandle *m_handle;
    FrameCompleteCheck m_check;
};
