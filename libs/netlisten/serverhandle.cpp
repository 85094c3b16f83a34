/*
 * Starts and stops the thread the transport runs on, and looks up connected peers for callers.
 * EnsureStarted wires the handle's signals to the worker's slots, and StopTransport, registered
 * there, undoes it when the application object goes away. The methods ending in Locked take no
 * lock themselves and rely on the caller holding m_mutex.
 */
#include "serverhandle.h"

#include "mytcpserver.h"
#include "mytcpsocket.h"
#include "serverworker.h"

#include <QCoreApplication>
#include <QThread>

ServerHandle *ServerHandle::Get()
{
    static ServerHandle *handle = new ServerHandle;
    return handle;
}

void ServerHandle::EnsureStarted()
{
    QMutexLocker lock(&m_mutex);
    // Later calls stop here, so the signals are connected and the post routine is registered once.
    if (m_worker && m_thread)
        return;
    m_worker = new ServerWorker(this);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TcpServerThread"));
    connect(this, &ServerHandle::sigStartServer, m_worker, &ServerWorker::startServer);
    connect(this, &ServerHandle::sigCloseServer, m_worker, &ServerWorker::closeServer);
    connect(this, &ServerHandle::sigCloseConnection, m_worker, &ServerWorker::closeConnection);
    connect(this, &ServerHandle::sigSend, m_worker, &ServerWorker::sendData);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    // The sockets must be closed while their thread still runs.
    qAddPostRoutine(&ServerHandle::StopTransport);
}

void ServerHandle::StopTransport()
{
    ServerHandle *handle = Get();
    ServerWorker *worker = nullptr;
    QThread *thread = nullptr;
    {
        // Held just for copying the pointers: closeServer takes the same mutex on the worker's
        // thread, so keeping it during the blocking call would deadlock.
        QMutexLocker lock(&handle->m_mutex);
        worker = handle->m_worker;
        thread = handle->m_thread;
    }
    if (!worker || !thread || !thread->isRunning())
        return;
    // Blocks until the worker's thread has run closeServer, which needs its event loop; hence the
    // isRunning test above and quit() only afterwards.
    QMetaObject::invokeMethod(worker, &ServerWorker::closeServer, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
}

bool ServerHandle::HasPeerLocked() const
{
    return m_worker && m_worker->m_listener && !m_worker->m_listener->m_peers.isEmpty();
}

MyTcpSocket *ServerHandle::ChoosePeerLocked(const QString &ip, int port) const
{
    if (!HasPeerLocked()) {
        qDebug("no connection found.");
        return nullptr;
    }
    const QList<MyTcpSocket *> &peers = m_worker->m_listener->m_peers;
    if (ip.isEmpty() || port == 0)
        return peers.first();
    for (MyTcpSocket *peer : peers) {
        if (peer->m_peerAddr == ip && peer->m_peerPort == port)
            return peer;
    }
    return nullptr;
}

void ServerHandle::WakeAllLocked()
{
    m_cond.wakeAll();
}
