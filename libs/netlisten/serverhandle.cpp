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
    if (m_worker && m_thread)
        return;
    m_worker = new ServerWorker(this);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TcpServerThread"));
    connect(this, &ServerHandle::sigStartServer, m_worker, &ServerWorker::startServer);
    connect(this, &ServerHandle::sigCloseServer, m_worker, &ServerWorker::closeServer);
    connect(this, &ServerHandle::sigCloseConnection, m_worker, &ServerWorker::closeConnection);
    connect(this, &ServerHandle::sigSend, m_worker, &ServerWorker::sendData);
    connect(this, &ServerHandle::sigSendForAck, m_worker, &ServerWorker::sendForAck);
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
        QMutexLocker lock(&handle->m_mutex);
        worker = handle->m_worker;
        thread = handle->m_thread;
    }
    if (!worker || !thread || !thread->isRunning())
        return;
    QMetaObject::invokeMethod(worker, &ServerWorker::closeServer, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
}

bool ServerHandle::HasPeerLocked() const
{
    return m_worker && m_worker->m_listener && !m_worker->m_listener->m_peers.isEmpty();
}

bool ServerHandle::UpdateReplyLocked(MyTcpSocket *peer)
{
    if (peer->m_recvBuf.isEmpty() || (peer->m_check && !peer->m_check(peer->m_recvBuf)))
        return false;
    if (m_exchange.peer == peer && m_exchange.state == PendingExchange::Sent) {
        m_exchange.state = PendingExchange::Complete;
        m_exchange.reply = peer->m_recvBuf;
    }
    WakeAllLocked();
    return true;
}

void ServerHandle::ForgetPeerLocked(MyTcpSocket *peer)
{
    if (m_exchange.peer != peer)
        return;
    m_exchange.peer = nullptr;
    if (m_exchange.state == PendingExchange::Sent)
        m_exchange.state = PendingExchange::Failed;
    WakeAllLocked();
}

void ServerHandle::WakeAllLocked()
{
    m_wakes.fetch_add(1, std::memory_order_release);
    m_cond.wakeAll();
}

bool ServerHandle::WaitExchangeLocked(quint64 id, QByteArray &reply, const QDeadlineTimer &deadline)
{
    const auto pending = [this, id] {
        return m_exchange.id == id
               && (m_exchange.state == PendingExchange::Queued || m_exchange.state == PendingExchange::Sent);
    };
    // A device on this machine or a near network answers within some ten microseconds, far
    // sooner than a sleeping caller is woken again on a busy machine: the caller first looks
    // out for the wake for a short while, giving its processor away between looks. A device
    // that keeps missing that while is only tried now and then.
    if (pending()) {
        if (m_spinRest > 0) {
            --m_spinRest;
        } else {
            const quint64 seen = m_wakes.load(std::memory_order_acquire);
            m_mutex.unlock();
            QDeadlineTimer spin;
            spin.setPreciseRemainingTime(0, kSpinWaitUs * 1000);
            while (m_wakes.load(std::memory_order_acquire) == seen && !spin.hasExpired() && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            m_mutex.lock();
            if (!pending()) {
                m_spinMisses = 0;
            } else if (++m_spinMisses >= kSpinMissesToRest) {
                m_spinMisses = kSpinMissesToRest - 1;
                m_spinRest = kSpinRest;
            }
        }
    }
    while (pending()) {
        if (!m_cond.wait(&m_mutex, deadline))
            break;
    }
    if (m_exchange.id != id)
        return false;
    if (m_exchange.state == PendingExchange::Complete) {
        reply = m_exchange.reply;
        return true;
    }
    // A reply that completes from now on belongs to no one.
    m_exchange.state = PendingExchange::Failed;
    return false;
}
