/*
 * Answers packet requests arriving over TCP and serial devices from a worker thread. The public
 * host object runs its operations as lambdas in the server object's thread through blocking queued
 * calls, so each result is in the caller's local before the call returns. The server object keeps
 * one receive buffer per device, cuts request frames out of it, and either writes the agent's
 * segments at once or queues them by due time behind a single-shot timer. Once the thread runs,
 * devices, buffers and queue belong to it alone; the atomic peer count is read directly from
 * outside.
 */
#include "fakeagenthost.h"

#include "fakepacketagent.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>

// Lives in the host thread; answers every device it serves.
class FakeAgentServer : public QObject
{
    Q_OBJECT

public:
    explicit FakeAgentServer(FakePacketAgent *agent) : m_agent(agent), m_sendTimer(this), m_spin(this)
    {
        m_sendTimer.setSingleShot(true);
        m_sendTimer.setTimerType(Qt::PreciseTimer);
        connect(&m_sendTimer, &QTimer::timeout, this, &FakeAgentServer::SendDue);
        // Due at once, every time: the loop polls its devices without waiting.
        m_spin.setInterval(0);
        connect(&m_spin, &QTimer::timeout, this, [] {});
        m_clock.start();
    }

    // Changed in the host thread by Serve and its gone handler; atomic because PeerCount loads it
    // from the caller's thread without a queued call.
    std::atomic<int> peers{0};

public slots:
    quint16 Listen(const QHostAddress &address, quint16 port)
    {
        // Created on the first call, hence in the host thread. While the server is listening, a
        // further call ignores its arguments and returns the port already bound.
        if (!m_server) {
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                // One newConnection signal may stand for several waiting clients, so the queue is
                // emptied until it yields null.
                while (QTcpSocket *socket = m_server->nextPendingConnection())
                    Serve(socket);
            });
        }
        if (!m_server->isListening() && !m_server->listen(address, port))
            return 0;
        return m_server->serverPort();
    }

    bool ConnectTo(const QString &host, quint16 port, int timeoutMs)
    {
        auto *socket = new QTcpSocket(this);
        socket->connectToHost(host, port);
        // Blocks the host thread for up to timeoutMs; queued replies to other devices wait
        // meanwhile.
        if (!socket->waitForConnected(timeoutMs)) {
            delete socket;
            return false;
        }
        Serve(socket);
        return true;
    }

    bool OpenSerial(const QString &portName, int baud)
    {
        auto *port = new QSerialPort(portName, this);
        port->setBaudRate(baud);
        if (!port->open(QIODevice::ReadWrite)) {
            delete port;
            return false;
        }
        Serve(port);
        return true;
    }

    void DropPeers()
    {
        // Works on a copy of the keys, because close() emits aboutToClose and its handler removes
        // the device from m_streams during the loop.
        const QList<QIODevice *> devices = m_streams.keys();
        for (QIODevice *device : devices)
            device->close();
    }

    void KeepAwake(bool awake)
    {
        if (awake)
            m_spin.start();
        else
            m_spin.stop();
    }

private:
    struct Outgoing
    {
        // Turns null when the device is deleted, so SendDue drops segments whose connection ended
        // before they were due.
        QPointer<QIODevice> device;
        QByteArray bytes;
    };

    void Serve(QIODevice *device)
    {
        m_streams.insert(device, QByteArray());
        ++peers;
        connect(device, &QIODevice::readyRead, this, [this, device] { OnReadyRead(device); });
        // Closing a socket can raise both aboutToClose and disconnected. Only the first run finds
        // the entry in m_streams, so the peer is counted down once; a repeated deleteLater does no
        // harm.
        auto gone = [this, device] {
            if (m_streams.remove(device))
                --peers;
            device->deleteLater();
        };
        if (auto *socket = qobject_cast<QTcpSocket *>(device))
            connect(socket, &QTcpSocket::disconnected, this, gone);
        connect(device, &QIODevice::aboutToClose, this, gone);
    }

    void OnReadyRead(QIODevice *device)
    {
        // A reference, so that what TakeFrame cuts off leaves the stored buffer. An incomplete
        // frame stays there for the next readyRead, while one read holding several frames is
        // worked off by the loop.
        QByteArray &stream = m_streams[device];
        stream.append(device->readAll());
        QByteArray frame;
        while (FakePacketAgent::TakeFrame(stream, frame)) {
            const qint64 now = m_clock.elapsed();
            for (const FakePacketAgent::Segment &segment : m_agent->Respond(frame)) {
                // Skips the queue only while it is empty; otherwise a segment already due but
                // still waiting for the timer could be overtaken. The queue is shared by all
                // devices. With now at 100, delays of 5 and 25 are filed under 105 and 125.
                if (segment.delayMs == 0 && m_queue.isEmpty())
                    device->write(segment.bytes);
                else
                    m_queue.insert({now + segment.delayMs, m_order++}, {device, segment.bytes});
            }
        }
        ArmTimer();
    }

    void SendDue()
    {
        // Read once: whatever falls due during the loop is left to ArmTimer, which then starts the
        // timer with 0.
        const qint64 now = m_clock.elapsed();
        while (!m_queue.isEmpty() && m_queue.firstKey().first <= now) {
            const Outgoing out = m_queue.take(m_queue.firstKey());
            if (out.device && out.device->isOpen())
                out.device->write(out.bytes);
        }
        ArmTimer();
    }

    void ArmTimer()
    {
        if (m_queue.isEmpty())
            return;
        // Starting a running timer replaces its shot, so a newly queued earlier segment brings the
        // wake-up forward. With the first segment due at 130 and the clock at 118 it waits 12 ms;
        // an overdue one is clamped to 0.
        m_sendTimer.start(int(qMax<qint64>(0, m_queue.firstKey().first - m_clock.elapsed())));
    }

    FakePacketAgent *m_agent;
    QTcpServer *m_server = nullptr;
    QHash<QIODevice *, QByteArray> m_streams;
    QMap<QPair<qint64, quint64>, Outgoing> m_queue; // (due time, order) -> bytes
    // Keeps the keys unique: two segments due in the same millisecond would otherwise replace each
    // other, and now leave in the order they were queued.
    quint64 m_order = 0;
    QTimer m_sendTimer; // children, so they move to the host thread with the server
    QTimer m_spin;
    QElapsedTimer m_clock;
};

FakeAgentHost::FakeAgentHost(FakePacketAgent *agent, QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("FakeAgentHost"));
    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    m_server = new FakeAgentServer(agent);
    m_server->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
}

FakeAgentHost::~FakeAgentHost()
{
    // The thread must have ended before the m_thread member is destroyed, as destroying a running
    // QThread aborts the program.
    m_thread.quit();
    m_thread.wait();
}

quint16 FakeAgentHost::Listen(const QHostAddress &address, quint16 port)
{
    quint16 bound = 0;
    // The lambda may capture locals by reference because the caller waits until it has run.
    // Calling this from the host thread itself would deadlock.
    QMetaObject::invokeMethod(m_server, [&] { bound = m_server->Listen(address, port); },
                              Qt::BlockingQueuedConnection);
    return bound;
}

bool FakeAgentHost::ConnectTo(const QString &host, quint16 port, int timeoutMs)
{
    bool ok = false;
    QMetaObject::invokeMethod(m_server, [&] { ok = m_server->ConnectTo(host, port, timeoutMs); },
                              Qt::BlockingQueuedConnection);
    return ok;
}

bool FakeAgentHost::OpenSerial(const QString &portName, int baud)
{
    bool ok = false;
    QMetaObject::invokeMethod(m_server, [&] { ok = m_server->OpenSerial(portName, baud); },
                              Qt::BlockingQueuedConnection);
    return ok;
}

int FakeAgentHost::PeerCount() const
{
    // A snapshot: a client may already be connected while the host thread has yet to accept and
    // count it.
    return m_server->peers.load();
}

void FakeAgentHost::DropPeers()
{
    QMetaObject::invokeMethod(m_server, [this] { m_server->DropPeers(); },
                              Qt::BlockingQueuedConnection);
}

void FakeAgentHost::KeepAwake(bool awake)
{
    // A QTimer may only be started and stopped in its own thread, so the switch is carried over
    // there.
    QMetaObject::invokeMethod(m_server, [this, awake] { m_server->KeepAwake(awake); },
                              Qt::BlockingQueuedConnection);
}

#include "fakeagenthost.moc"
