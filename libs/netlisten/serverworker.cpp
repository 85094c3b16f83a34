/*
 * Runs the listening side of the transport in slots that the handle's signals reach on the
 * worker's thread. Each slot takes the handle's mutex to look at or swap shared state, then lets
 * go of it before closing, listening or writing. A start request ends by storing a StartOutcome
 * and waking the waiters.
 */
#include "serverworker.h"

#include "mytcpserver.h"
#include "mytcpsocket.h"
#include "serverhandle.h"
#include "wireexchange.h"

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
        // Asking again for the same address and port keeps the listener and its connections; a
        // changed port or address replaces both.
        if (m_listener && m_listener->isListening() && m_listener->serverAddress() == address
            && m_listener->serverPort() == quint16(port)) {
            qDebug("port %d is listening.", port);
            m_handle->m_start = StartOutcome{id, true, true, QString()};
            m_handle->WakeAllLocked();
            return;
        }
        check = m_check;
    }
    // The mutex is free again here, as DropListener locks it itself.
    DropListener();

    auto *listener = new MyTcpServer(m_handle, check);
    const bool listening = listener->listen(address, quint16(port));
    qDebug("tcp listen, ret = %d", listening ? 1 : 0);
    QString error;
    if (!listening)
        error = QStringLiteral("cannot listen on %1:%2: %3").arg(ip).arg(port).arg(listener->errorString());

    QMutexLocker lock(&m_handle->m_mutex);
    // Stored even when listen failed; the isListening test then makes the next request replace it.
    m_listener = listener;
    // The id goes back with the result so that a waiter can tell its own request from another.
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
        // Unhooked under the lock first, so other threads find no listener or peers while these
        // are being closed and deleted.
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
    // No wildcard here, unlike sendData: an empty ip closes nothing.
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
    // Shared pointers keep each exchange alive once the mutex is released, even if its peer leaves
    // the list meanwhile.
    QList<std::shared_ptr<CWireExchange>> targets;
    {
        QMutexLocker lock(&m_handle->m_mutex);
        if (!m_listener)
            return;
        for (MyTcpSocket *peer : qAsConst(m_listener->m_peers)) {
            if (ip.isEmpty() || port == 0 || (peer->m_peerAddr == ip && peer->m_peerPort == port))
                targets.append(peer->m_wire);
        }
    }
    // After the exchange that runs, never into the middle of its request.
    for (const std::shared_ptr<CWireExchange> &wire : qAsConst(targets)) {
        if (!wire->Write(ba, kSendTimeoutMs))
            qWarning().noquote() << "netlisten: write failed:" << wire->LastError();
    }
}
