#include "mytcpserver.h"

#include "mytcpsocket.h"
#include "serverhandle.h"

#include <QDebug>

MyTcpServer::MyTcpServer(ServerHandle *handle, FrameCompleteCheck check)
    : m_handle(handle)
    , m_check(check)
{
}

void MyTcpServer::incomingConnection(qintptr socketDescriptor)
{
    auto *peer = new MyTcpSocket(m_handle, m_check);
    if (!peer->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        qWarning().noquote() << "netlisten: cannot take an incoming connection:" << peer->errorString();
        delete peer;
        return;
    }
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    peer->setReadBufferSize(CNetListen::kMaxReceiveBuffer);
    peer->m_peerAddr = peer->peerAddress().toString();
    peer->m_peerPort = peer->peerPort();

    QString refusal;
    QList<MyTcpSocket *> replaced;
    {
        QMutexLocker lock(&m_handle->m_mutex);
        const QHostAddress &allowed = m_handle->m_allowedPeer;
        if (!allowed.isNull() && !peer->peerAddress().isEqual(allowed, QHostAddress::ConvertV4MappedToIPv4)) {
            refusal = QStringLiteral("only %1 may connect").arg(allowed.toString());
        } else {
            for (MyTcpSocket *old : qAsConst(m_peers)) {
                if (old->m_peerAddr != peer->m_peerAddr) {
                    refusal = QStringLiteral("device %1:%2 is connected").arg(old->m_peerAddr).arg(old->m_peerPort);
                    break;
                }
            }
        }
        if (refusal.isEmpty()) {
            // A device reconnecting from the same address replaces its old connection.
            replaced = m_peers;
            m_peers = {peer};
        }
    }
    if (!refusal.isEmpty()) {
        qWarning().noquote() << QStringLiteral("netlisten: connection from %1:%2 dropped, %3")
                                    .arg(peer->m_peerAddr).arg(peer->m_peerPort).arg(refusal);
        peer->abort();
        peer->deleteLater();
        return;
    }
    for (MyTcpSocket *old : qAsConst(replaced))
        ClosePeer(old);

    connect(peer, &QTcpSocket::readyRead, peer, &MyTcpSocket::socketReadyRead);
    connect(peer, &QTcpSocket::disconnected, this, [this, peer] { ReleasePeer(peer); });
    qDebug().noquote() << "recv new connection: " + peer->m_peerAddr;

    QMutexLocker lock(&m_handle->m_mutex);
    ++m_handle->m_accepted;
    m_handle->WakeAllLocked();
}

void MyTcpServer::ClosePeer(MyTcpSocket *peer)
{
    peer->disconnect(this);
    peer->abort();
    ReleasePeer(peer);
}

void MyTcpServer::CloseAllPeers()
{
    QList<MyTcpSocket *> peers;
    {
        QMutexLocker lock(&m_handle->m_mutex);
        peers.swap(m_peers);
    }
    for (MyTcpSocket *peer : qAsConst(peers))
        ClosePeer(peer);
}

void MyTcpServer::ReleasePeer(MyTcpSocket *peer)
{
    peer->disconnect(this);
    {
        QMutexLocker lock(&m_handle->m_mutex);
        m_peers.removeOne(peer);
        m_handle->ForgetPeerLocked(peer);
    }
    peer->deleteLater();
}
