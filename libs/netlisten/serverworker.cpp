#include "serverworker.h"

#include "mytcpserver.h"
#include "mytcpsocket.h"
#include "serverhandle.h"

#include <QDebug>
#include <QHostAddress>

ServerWorker::ServerWorker(ServerHandle *handle)
    : m_handle(handle)
{
}

void ServerWorker::startServer(quint64 id, const QString &ip, int port)
{
    const QHostAddress address(ip);
    FrameCompleteCheck check = nullptr;
    {
        QMutexLocker lock(&m_handle->m_mutex);
        if (m_listener && m_listener->isListening() && m_listener->serverAddress() == address
            && m_listener->serverPort() == quint16(port)) {
            qDebug("port %d is listening.", port);
            m_handle->m_start = StartOutcome{id, true, true, QString()};
            m_handle->WakeAllLocked();
            return;
        }
        check = m_check;
    }
    DropListener();

    auto *listener = new MyTcpServer(m_handle, check);
    const bool listening = listener->listen(address, quint16(port));
    qDebug("tcp listen, ret = %d", listening ? 1 : 0);
    QString error;
    if (!listening)
        error = QStringLiteral("cannot listen on %1:%2: %3").arg(ip).arg(port).arg(listener->errorString());

    QMutexLocker lock(&m_handle->m_mutex);
    m_listener = listener;
    m_handle->m_start = StartOutcome{id, listening, false, error};
    m_handle->WakeAllLocked();
}

void ServerWorker::closeServer()
{
    DropListener();
}

void ServerWorker::DropListener()
{
    MyTcpServer *listener = nullptr;
    {
        QMutexLocker lock(&m_handle->m_mutex);
        listener = m_listener;
        m_listener = nullptr;
    }
    if (!listener)
        return;
    listener->CloseAllPeers();
    if (listener->isListening()) {
        listener->close();
        qDebug("close tcp server.");
    }
    delete listener;
}

void ServerWorker::closeConnection(const QString &ip, int port)
{
    if (ip.isEmpty())
        return;
    MyTcpSocket *target = nullptr;
    {
        QMutexLocker lock(&m_handle->m_mutex);
        if (!m_listener)
            return;
        for (MyTcpSocket *peer : qAsConst(m_listener->m_peers)) {
            if (peer->m_peerAddr == ip && peer->m_peerPort == port) {
                target = peer;
                break;
            }
        }
    }
    if (target)
        m_listener->ClosePeer(target);
}

void ServerWorker::sendData(const QString &ip, int port, const QByteArray &ba)
{
    QList<MyTcpSocket *> targets;
    {
        QMutexLocker lock(&m_handle->m_mutex);
        if (!m_listener)
            return;
        for (MyTcpSocket *peer : qAsConst(m_listener->m_peers)) {
            if (ip.isEmpty() || port == 0 || (peer->m_peerAddr == ip && peer->m_peerPort == port))
                targets.append(peer);
        }
    }
    for (MyTcpSocket *peer : qAsConst(targets))
        peer->write(ba);
}

void ServerWorker::sendForAck(quint64 id, const QString &ip, int port, const QByteArray &baSend)
{
    MyTcpSocket *peer = nullptr;
    {
        QMutexLocker lock(&m_handle->m_mutex);
        PendingExchange &exchange = m_handle->m_exchange;
        if (exchange.id != id || exchange.state != PendingExchange::Queued)
            return; // the caller gave up before the request went out
        peer = ChoosePeerLocked(ip, port);
        if (!peer) {
            exchange.state = PendingExchange::Failed;
            m_handle->WakeAllLocked();
            return;
        }
        // Bytes the device sent before this request belong to earlier exchanges.
        peer->m_recvBuf.clear();
        exchange.peer = peer;
        exchange.state = PendingExchange::Sent;
    }
    // Written at once rather than on the next turn of the event loop.
    if (peer->write(baSend) == baSend.size()) {
        peer->flush();
        return;
    }
    QMutexLocker lock(&m_handle->m_mutex);
    qWarning().noquote() << "netlisten: write to" << peer->m_peerAddr << "failed:" << peer->errorString();
    m_handle->ForgetPeerLocked(peer);
}

MyTcpSocket *ServerWorker::ChoosePeerLocked(const QString &ip, int port) const
{
    if (!m_listener || m_listener->m_peers.isEmpty()) {
        qDebug("no connection found.");
        return nullptr;
    }
    if (ip.isEmpty() || port == 0)
        return m_listener->m_peers.first();
    for (MyTcpSocket *peer : m_listener->m_peers) {
        if (peer->m_peerAddr == ip && peer->m_peerPort == port)
            return peer;
    }
    return nullptr;
}
