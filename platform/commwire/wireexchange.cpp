/*
 * Runs request and reply exchanges over a QIODevice that lives on a worker thread while the caller
 * waits on a condition. Opening, closing, writing and reading are carried to that thread through
 * m_context; m_mutex guards the state, buffer and error both sides use. An exchange goes from
 * Queued to Sent, then to Complete once the check accepts the buffer, or to Failed. Exchange ids
 * and open generations keep late events from touching a newer exchange or device.
 */
#include "wireexchange.h"

#include <QIODevice>
#include <QMetaObject>
#include <QObject>

CWireExchange::CWireExchange(const QString &threadName)
{
    m_thread.setObjectName(threadName);
    // Made without a parent, because an object with a parent cannot be moved to another thread.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

CWireExchange::~CWireExchange()
{
    // Must come before quit(): the blocking call needs the thread's event loop still running, and
    // the device and context are deleted on the thread they live on.
    Run([this] {
        CloseOnThread();
        delete m_context;
        m_context = nullptr;
    });
    m_thread.quit();
    m_thread.wait();
}

void CWireExchange::Run(const std::function<void()> &work)
{
    // A blocking queued call from the thread to itself would deadlock.
    if (QThread::currentThread() == &m_thread)
        work();
    else
        QMetaObject::invokeMethod(m_context, work, Qt::BlockingQueuedConnection);
}

bool CWireExchange::Open(const DeviceOpener &opener, FrameCompleteCheck check, QString &error)
{
    bool opened = false;
    Run([&] {
        CloseOnThread();
        quint64 generation = 0;
        {
            QMutexLocker lock(&m_mutex);
            generation = ++m_generation;
        }
        // The handler carries the generation of this opening. If that is 6 and a later close
        // raises m_generation to 7, a late report with 6 is ignored by OnLost.
        const LostHandler lost = [this, generation](const QString &reason) { OnLost(generation, reason); };
        QString why;
        QIODevice *device = opener(m_context, lost, why);
        QMutexLocker lock(&m_mutex);
        if (!device) {
            error = why.isEmpty() ? QStringLiteral("the stream cannot be opened") : why;
            m_error = error;
            return;
        }
        QObject::connect(device, &QIODevice::readyRead, m_context, [this] { OnReadyRead(); });
        m_device = device;
        m_check = check;
        m_buffer.clear();
        m_state = State::Idle;
        m_error.clear();
        opened = true;
    });
    return opened;
}

void CWireExchange::Close()
{
    Run([this] { CloseOnThread(); });
}

void CWireExchange::CloseOnThread()
{
    QIODevice *device = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        // The device is detached under the lock and closed after it, so a loss reported during
        // close() finds no device and is ignored.
        device = m_device;
        m_device = nullptr;
        ++m_generation;
        FailLocked(QStringLiteral("the stream was closed"));
    }
    if (device) {
        device->close();
        delete device;
    }
}

bool CWireExchange::IsOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_device != nullptr;
}

QString CWireExchange::LastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

bool CWireExchange::SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs)
{
    // The time runs from here, so waiting for a busy worker thread counts too. The lower limit of
    // 0 matters because -1 would mean no deadline at all.
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    quint64 id = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_device) {
            m_error = QStringLiteral("the stream is not open");
            return false;
        }
        // A new id ends the wait of an exchange still under way, which then returns false.
        id = ++m_exchangeSeq;
        m_exchangeId = id;
        m_state = State::Queued;
        m_reply.clear();
    }
    QMetaObject::invokeMethod(m_context, [this, id, request] { SendOnThread(id, request); }, Qt::QueuedConnection);
    // The reply may have come before this lock is taken; WaitLocked looks at the state before it
    // sleeps, so that wake-up is not missed.
    QMutexLocker lock(&m_mutex);
    return WaitLocked(id, reply, deadline);
}

bool CWireExchange::ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs)
{
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    QMutexLocker lock(&m_mutex);
    if (!m_device || m_state != State::Complete)
        return false;
    // Bytes after the consumed ones stay for the next reply: of 12 bytes with 8 consumed, 4
    // remain.
    m_buffer.remove(0, qBound(0, consumed, m_buffer.size()));
    m_state = State::Sent;
    m_reply.clear();
    // The remaining bytes may already hold a whole reply, for which no further readyRead would
    // come.
    CompleteIfAcceptedLocked();
    return WaitLocked(m_exchangeId, reply, deadline);
}

void CWireExchange::SendOnThread(quint64 id, const QByteArray &request)
{
    QIODevice *device = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (m_exchangeId != id || m_state != State::Queued)
            return; // the caller gave up before the request went out
        device = m_device;
        if (!device) {
            FailLocked(QStringLiteral("the stream is not open"));
            return;
        }
        // Bytes received before the request belong to earlier exchanges.
        m_buffer.clear();
        m_state = State::Sent;
    }
    // A short write counts as a failure. The id is compared again below, so that it cannot fail a
    // newer exchange.
    if (device->write(request) == request.size())
        return;
    QMutexLocker lock(&m_mutex);
    if (m_exchangeId == id)
        FailLocked(QStringLiteral("write failed: %1").arg(device->errorString()));
}

void CWireExchange::OnReadyRead()
{
    QIODevice *device = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        device = m_device;
    }
    if (!device)
        return;
    QByteArray data = device->readAll();
    if (data.isEmpty())
        return;

    QMutexLocker lock(&m_mutex);
    // On overflow the older bytes go and the new ones stay: with a limit of 100, 80 buffered and
    // 30 new leave the 30. New data above the limit keeps only its end.
    if (m_buffer.size() + data.size() > kMaxReceiveBuffer) {
        m_buffer.clear();
        if (data.size() > kMaxReceiveBuffer)
            data = data.right(kMaxReceiveBuffer);
    }
    m_buffer.append(data);
    CompleteIfAcceptedLocked();
}

void CWireExchange::OnLost(quint64 generation, const QString &reason)
{
    QIODevice *device = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (generation != m_generation || !m_device)
            return;
        device = m_device;
        m_device = nullptr;
        FailLocked(reason);
        // FailLocked stores the reason only for a waiting exchange; set here, it is also kept when
        // the link was idle.
        m_error = reason;
    }
    // Not deleted here: the loss is reported from inside one of the stream's own signals.
    device->close();
    device->deleteLater();
}

void CWireExchange::CompleteIfAcceptedLocked()
{
    // Without a check, any non-empty buffer completes the exchange. Outside Sent, bytes only
    // gather in the buffer.
    if (m_state != State::Sent || m_buffer.isEmpty() || (m_check && !m_check(m_buffer)))
        return;
    m_state = State::Complete;
    m_reply = m_buffer;
    m_cond.wakeAll();
}

void CWireExchange::FailLocked(const QString &reason)
{
    // A reply already complete stays valid, even if its caller has not woken yet.
    if (m_state == State::Queued || m_state == State::Sent) {
        m_state = State::Failed;
        m_error = reason;
    }
    m_cond.wakeAll();
}

bool CWireExchange::WaitLocked(quint64 id, QByteArray &reply, const QDeadlineTimer &deadline)
{
    while (m_exchangeId == id && (m_state == State::Queued || m_state == State::Sent)) {
        // The wait releases the mutex while it sleeps; the loop tests the state again after each
        // wake-up, as one may be meant for another exchange.
        if (!m_cond.wait(&m_mutex, deadline))
            break;
    }
    if (m_exchangeId != id)
        return false;
    // Tested after the deadline too, so a reply that completed just as time ran out still counts.
    if (m_state == State::Complete) {
        reply = m_reply;
        m_error.clear();
        return true;
    }
    if (m_state != State::Failed) {
        m_state = State::Failed; // a reply completing from now on belongs to no one
        m_error = QStringLiteral("no complete reply in time");
    }
    return false;
}
