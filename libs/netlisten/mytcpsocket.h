#pragma once

#include "netlisten.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

class ServerHandle;

// One device connection and the bytes it sent since its last request.
class MyTcpSocket : public QTcpSocket
{
    Q_OBJECT

public:
    MyTcpSocket(ServerHandle *handle, FrameCompleteCheck check);

    QString m_peerAddr; // as QHostAddress::toString gives it
    int m_peerPort = 0;
    FrameCompleteCheck m_check;
    // Guarded by the handle's mutex.
    QByteArray m_recvBuf;

public slots:
    void socketReadyRead();

private:
    ServerHandle *m_handle;
};
