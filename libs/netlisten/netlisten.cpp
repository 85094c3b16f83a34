/*
 * Puts a blocking interface in front of the process-wide listener that lives on its own thread.
 * Opening and closing are requested by signals to that thread, and StartServer then sleeps on the
 * handle's condition until its own request is answered and a device is there. Exchanges skip that
 * thread: they pick a connection under the handle's mutex and then run on the caller's thread with
 * the mutex released. The objects hold no state of their own; what they share sits in
 * ServerHandle.
 */
#include "netlisten.h"

#include "mytcpserver.h"
#include "mytcpsocket.h"
#include "serverhandle.h"
#include "serverworker.h"
#include "wireexchange.h"

#include <QDebug>
#include <QHostAddress>

CNetListen *CNetListen::m_pInstance = nullptr;

CNetListen::CNetListen()
{
    m_pInstance = this;
}

// There is no state to copy, and a copy does not become the object Instance() returns.
CNetListen::CNetListen(const CNetListen &)
{
}

CNetListen &CNetListen::operator=(const CNetListen &)
{
    return *this;
}

CNetListen::~CNetListen()
{
    // An older object going away must not clear the pointer to a newer one.
    if (m_pInstance == this)
        m_pInstance = nullptr;
}

CNetListen *CNetListen::Instance()
{
    return m_pInstance;
}

bool CNetListen::StartServer(const QString &ip, int port, bool eventMode, FrameCompleteCheck check)
{
    QString error;
    if (StartServer(ip, port, eventMode, check, kDefaultAcceptWaitMs, error))
        return true;
    qWarning().noquote() << "netlisten:" << error;
    return false;
}

bool CNetListen::StartServer(const QString &ip, int port, bool eventMode, FrameCompleteCheck check,
                             int acceptWaitMs, QString &error)
{
    // A link that fails to open leaves nothing listening.
    const auto refuse = [this, &error](const QString &reason) {
        error = reason;
        CloseServer();
        return false;
    };
    if (eventMode)
        return refuse(QStringLiteral("event mode is not offered"));
    // Listening on every interface would let any host on the network drive the target.
    const QString text = ip.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : ip.trimmed();
    QHostAddress address;
    if (!address.setAddress(text))
        return refuse(QStringLiteral("\"%1\" is not an IP address").arg(ip));
    if (port < 1 || port > 65535)
        return refuse(QStringLiteral("port %1 is not between 1 and 65535").arg(port));

    ServerHandle *handle = ServerHandle::Get();
    handle->EnsureStarted();
    quint64 id = 0;
    quint64 acceptedBefore = 0;
    {
        // The check, the request number and the accept count are set together before the request
        // goes out.
        QMutexLocker lock(&handle->m_mutex);
        handle->m_worker->m_check = check;
        id = ++handle->m_startSeq;
        // Taken before the signal so that a device accepted right after it is not missed: with 3
        // accepted so far, a fresh listener is satisfied from the 4th on.
        acceptedBefore = handle->m_accepted;
    }
    emit handle->sigStartServer(id, address.toString(), port);

    QMutexLocker lock(&handle->m_mutex);
    // Fixed once before the loop, so wake-ups for other reasons do not lengthen the wait: woken
    // after 1200 of 5000 ms, it has 3800 left. A negative wait counts as 0.
    const QDeadlineTimer deadline(qMax(0, acceptWaitMs));
    for (;;) {
        const StartOutcome &start = handle->m_start;
        // A different id means the result belongs to another request, so the loop goes on waiting.
        if (start.id == id) {
            if (!start.listening) {
                // Copied while the mutex is still held, because start refers to shared data that
                // may change after the unlock.
                const QString reason = start.error;
                lock.unlock();
                return refuse(reason);
            }
            // A device already connected to a kept listener counts; otherwise only one
            // accepted after this request does.
            if (handle->HasPeerLocked() && (start.kept || handle->m_accepted > acceptedBefore))
                return true;
        }
        if (!handle->m_cond.wait(&handle->m_mutex, deadline))
            break;
    }
    // Released first because refuse calls CloseServer, which locks it again.
    lock.unlock();
    return refuse(QStringLiteral("no device connected to %1:%2 within %3 ms")
                      .arg(address.toString()).arg(port).arg(acceptWaitMs));
}

void CNetListen::CloseServer()
{
    ServerHandle *handle = ServerHandle::Get();
    QMutexLocker lock(&handle->m_mutex);
    // Without a worker nothing has been started, so there is nothing to close; a StartServer
    // refused for its arguments can get here that way.
    if (handle->m_worker)
        emit handle->sigCloseServer();
}

void CNetListen::CloseConnection(const QString &ip, int port)
{
    ServerHandle *handle = ServerHandle::Get();
    QMutexLocker lock(&handle->m_mutex);
    if (handle->m_worker)
        emit handle->sigCloseConnection(ip, port);
}

void CNetListen::SendData(const QString &ip, int port, const QByteArray &ba)
{
    ServerHandle *handle = ServerHandle::Get();
    QMutexLocker lock(&handle->m_mutex);
    if (handle->m_worker)
        emit handle->sigSend(ip, port, ba);
}

bool CNetListen::SendForAck(const QString &ip, int port, const QByteArray &baSend, QByteArray &reply,
                            int timeoutMs)
{
    ServerHandle *handle = ServerHandle::Get();
    std::shared_ptr<CWireExchange> wire;
    {
        QMutexLocker lock(&handle->m_mutex);
        // Cleared first, so when no device is found a later ReceiveForAck fails instead of using
        // the connection of an earlier exchange.
        handle->m_lastWire.reset();
        MyTcpSocket *peer = handle->ChoosePeerLocked(ip, port);
        if (!peer)
            return false;
        // The shared reference keeps the connection object alive even if its peer is deleted
        // during the exchange.
        wire = peer->m_wire;
        // Stored before the exchange starts, so Interrupt can reach it while the caller waits. The
        // mutex is released before that wait, or Interrupt and the accepting of devices would be
        // blocked by it.
        handle->m_lastWire = wire;
    }
    // On this thread, straight on the device's connection: the reply wakes the caller itself.
    if (!wire->SendForAck(baSend, reply, timeoutMs))
        return false;
    qDebug("check complete!");
    return true;
}

bool CNetListen::ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs)
{
    ServerHandle *handle = ServerHandle::Get();
    std::shared_ptr<CWireExchange> wire;
    {
        QMutexLocker lock(&handle->m_mutex);
        wire = handle->m_lastWire;
    }
    return wire && wire->ReceiveForAck(consumed, reply, timeoutMs);
}

void CNetListen::Interrupt()
{
    ServerHandle *handle = ServerHandle::Get();
    QMutexLocker lock(&handle->m_mutex);
    // This connection may have left the peer list while a caller still waits on it, so it is
    // interrupted separately from the listed ones.
    if (handle->m_lastWire)
        handle->m_lastWire->Interrupt();
    if (handle->HasPeerLocked()) {
        for (MyTcpSocket *peer : qAsConst(handle->m_worker->m_listener->m_peers))
            peer->m_wire->Interrupt();
    }
}

bool CNetListen::ReadData(const QString &, int, QByteArray &, int)
{
    return false;
}

// An empty text leaves the address null, which incomingConnection takes as no restriction. The
// rule is applied when a device connects, so one already connected stays.
bool CNetListen::SetAllowedPeer(const QString &ip)
{
    QHostAddress address;
    if (!ip.trimmed().isEmpty() && !address.setAddress(ip.trimmed()))
        return false;
    ServerHandle *handle = ServerHandle::Get();
    QMutexLocker lock(&handle->m_mutex);
    handle->m_allowedPeer = address;
    return true;
}

QString CNetListen::AllowedPeer()
{
    ServerHandle *handle = ServerHandle::Get();
    QMutexLocker lock(&handle->m_mutex);
    return handle->m_allowedPeer.isNull() ? QString() : handle->m_allowedPeer.toString();
}
