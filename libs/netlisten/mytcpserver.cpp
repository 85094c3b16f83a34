/*
 * Takes in accepted sockets and keeps the list of device connections that other threads read under
 * the handle's mutex. A new socket is adopted first, then connections found closed are cleared
 * away, and only then do the address rules refuse it or let it replace what is left. Closing is
 * always done with the mutex free, because ClosePeer takes it itself.
 */
#include "mytcpserver.h"

#include "mytcpsocket.h"
#include "serverhandle.h"
#include "wireexchange.h"

#include <QDebug>
#include <QPointer>

MyTcpServer::MyTcpServer(ServerHandle *handle, FrameCompleteCheck check)
    : m_handle(handle)
    , m_check(check)
{
}

void MyTcpServer::incomingConnection(qintptr socketDescriptor)
{
    auto *peer = new MyTcpSocket(m_handle, m_check);
    QString error;
    if (!peer->Adopt(socketDescriptor, error)) {
        qWarning().noquote() << "netlisten: cannot take an incoming connection:" << error;
        delete peer;
        return;
    }

    // A device that has gone without the watch noticing yet (an exchange had the connection)
    // makes room for the next one.
    QList<MyTcpSocket *> gone;
    {
        // The closed peers are only collected here: ClosePeer locks the same mutex and removes
        // from the list this loop walks.
        QMutexLocker lock(&m_handle->m_mutex);
        for (MyTcpSocket *old : qAsConst(m_peers)) {
            if (!old->m_wire->IsOpen())
                gone.append(old);
        }
    }
    for (MyTcpSocket *old : qAsConst(gone))
        ClosePeer(old);

    QString refusal;
    QList<MyTcpSocket *> replaced;
    {
        // The check and the swap of the list share one lock, so no other thread sees the list
        // empty or with two devices between them.
        QMutexLocker lock(&m_handle->m_mutex);
        const QHostAddress &allowed = m_handle->m_allowedPeer;
        if (!allowed.isNull() && !QHostAddress(peer->m_peerAddr).isEqual(allowed, QHostAddress::ConvertV4MappedToIPv4)) {
            refusal = QStringLiteral("only %1 may connect").arg(allowed.toString());
        } else {
            // Only the address is compared, not the port, since a reconnecting device normally
            // comes from a new port.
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
        delete peer;
        return;
    }
    for (MyTcpSocket *old : qAsConst(replaced))
        ClosePeer(old);

    // Released after the signal that reports it has returned, unless it was closed meanwhile.
    connect(peer, &MyTcpSocket::disconnected, this, [this, guard = QPointer<MyTcpSocket>(peer)] {
        bool listed = false;
        {
            QMutexLocker lock(&m_handle->m_mutex);
            // The guard is null once the peer is deleted, while a closed peer awaiting deletion is
            // alive but unlisted. Neither is closed a second time.
            listed = guard && m_peers.contains(guard.data());
        }
        if (listed)
            ClosePeer(guard.data());
    }, Qt::QueuedConnection);
    qDebug().noquote() << "recv new connection: " + peer->m_peerAddr;

    // Counted only once the peer is listed, so a StartServer woken here finds both the device and
    // the raised count.
    QMutexLocker lock(&m_handle->m_mutex);
    ++m_handle->m_accepted;
    m_handle->WakeAllLocked();
}

void MyTcpServer::ClosePeer(MyTcpSocket *peer)
{
    peer->disconnect(this);
    {
        QMutexLocker lock(&m_handle->m_mutex);
        // Finds nothing when incomingConnection has already replaced the list; the connection is
        // still shut down below.
        m_peers.removeOne(peer);
    }
    peer->Shutdown();
    peer->deleteLater();
}

void MyTcpServer::CloseAllPeers()
{
    QList<MyTcpSocket *> peers;
    {
        QMutexLocker lock(&m_handle->m_mutex);
        peers = m_peers;
    }
    for (MyTcpSocket *peer : qAsConst(peers))
        ClosePeer(peer);
}
