/*
 * Relays TCP traffic between clients and a target, and drops, repeats, damages or delays frames on
 * demand. CFaultProxy is used from the caller's thread; the calls defined here run as blocking
 * calls on FaultProxyServer, which works with its sockets in a thread of its own, so the server's
 * plain fields need no lock. Client bytes pass through FromClient, where request faults act;
 * replies come back through FromTarget, where reply faults act, and leave by ToClient, which may
 * hold them back. A queue of outstanding requests per connection links each reply to its request,
 * so that a fault can be aimed by command or address.
 */
#include "faultproxy.h"

#include "packet.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QtEndian>

namespace {
// Noise that never holds a start byte, so it cannot pass for a frame.
constexpr char kNoise = char(0xA5);

// Takes the next unit off a stream: a complete frame, or the bytes before the next start byte.
// False while a frame is still incomplete (or the stream is empty).
bool TakeUnit(QByteArray &stream, QByteArray &unit, bool &isFrame)
{
    if (stream.isEmpty())
        return false;
    // Stray bytes are passed on as a unit of their own. Three of them ahead of a start byte come
    // out first, and the next call begins at the frame; with no start byte at all, the whole
    // stream is taken.
    if (stream.at(0) != PacketFrame::START_BYTE) {
        int next = stream.indexOf(PacketFrame::START_BYTE);
        if (next < 0)
            next = stream.size();
        unit = stream.left(next);
        stream.remove(0, next);
        isFrame = false;
        return true;
    }
    // The partial frame stays in the stream, to be completed by a later read.
    if (!IsFrameComplete(stream))
        return false;
    const int length = PacketFrame::DeclaredLength(stream);
    unit = stream.left(length);
    stream.remove(0, length);
    isFrame = true;
    return true;
}
} // namespace

// Lives in the proxy thread: one pipe per client connection.
class FaultProxyServer : public QObject
{
    Q_OBJECT

public:
    explicit FaultProxyServer(CFaultProxy *owner) : m_owner(owner) { m_clock.start(); }

    quint16 Listen(const QString &host, quint16 port, QString &error)
    {
        m_host = host;
        m_port = port;
        // Created here rather than in the constructor, because Listen runs in the proxy thread and
        // the server must belong to it.
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, hence the loop.
            while (QTcpSocket *client = m_server->nextPendingConnection())
                Serve(client);
        });
        // Port 0 lets the system pick a free port. The real number is returned, which leaves 0
        // free to mean failure.
        if (!m_server->listen(QHostAddress::LocalHost, 0)) {
            error = m_server->errorString();
            return 0;
        }
        return m_server->serverPort();
    }

    void SetFault(CFaultProxy::Fault fault, int frames, CFaultProxy::Aim aim, quint32 addr)
    {
        m_fault = fault;
        m_frames = frames;
        m_aim = aim;
        m_addr = addr;
        // The counters start afresh, so they describe the newest fault alone.
        m_owner->m_faulted.store(0);
        m_owner->m_firstFaultMs.store(-1);
        m_owner->m_writesForwarded.store(0);
        m_sinceSet.start();
    }

    void SetReplyDelay(int minMs, int maxMs)
    {
        // Forces 0 <= min <= max, which the random range in ToClient relies on: (50, 20) becomes
        // 50 to 50.
        m_delayMin = qMax(0, minMs);
        m_delayMax = qMax(m_delayMin, maxMs);
    }

    void DropConnections()
    {
        // Close removes entries from m_pipes, so the loop walks a copy of the keys.
        const QList<QTcpSocket *> clients = m_pipes.keys();
        for (QTcpSocket *client : clients)
            Close(client);
    }

private:
    // What a request was, for the fault aimed at its reply.
    struct Request
    {
        quint8 command = 0;
        quint32 addr = 0;
    };
    // Bytes held back on their way to the client, and when they may leave.
    struct Held
    {
        // Measured on m_clock, not wall time.
        qint64 dueMs = 0;
        QByteArray bytes;
    };
    struct Pipe
    {
        QTcpSocket *target = nullptr;
        QByteArray fromClient{};
        QByteArray fromTarget{};
        QList<Request> requests{}; // forwarded and not yet answered
        bool stalled = false;
        QList<Held> held{};
    };

    void Serve(QTcpSocket *client)
    {
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *target = new QTcpSocket(this);
        target->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_pipes.insert(client, Pipe{target});
        ++m_owner->m_accepted;
        ++m_owner->m_open;
        // The handlers capture the client and look its pipe up on each call, since a reference
        // into the hash would not survive a Close.
        connect(client, &QTcpSocket::readyRead, this, [this, client] { FromClient(client); });
        connect(target, &QTcpSocket::readyRead, this, [this, client] { FromTarget(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] { Close(client); });
        connect(target, &QTcpSocket::disconnected, this, [this, client] { Close(client); });
        // A connection attempt that fails reports an error without a disconnected signal, so this
        // is what ends the client's side then.
        connect(target, &QAbstractSocket::errorOccurred, this, [this, client] { Close(client); });
        // Requests written before the target connection is up wait in the socket.
        target->connectToHost(m_host, m_port);
    }

    void Close(QTcpSocket *client)
    {
        // Both sockets can report the end of one connection; the second call finds no pipe and
        // does nothing.
        auto it = m_pipes.find(client);
        if (it == m_pipes.end())
            return;
        QTcpSocket *target = it->target;
        m_pipes.erase(it);
        --m_owner->m_open;
        // Signals are cut before abort, which would otherwise call back into Close. Deletion is
        // deferred because Close may be running inside a signal of one of these sockets.
        client->disconnect(this);
        target->disconnect(this);
        client->abort();
        target->abort();
        client->deleteLater();
        target->deleteLater();
    }

    bool Aimed(const Request &request) const
    {
        // An m_addr of 0 matches every address, and an m_frames of 0 switches the fault off.
        if (m_fault == CFaultProxy::PASS || m_frames == 0 || (m_addr != 0 && request.addr != m_addr))
            return false;
        return m_aim == CFaultProxy::ANY
               || (m_aim == CFaultProxy::READS && request.command == PacketFrame::CMD_READ)
               || (m_aim == CFaultProxy::WRITES && request.command == PacketFrame::CMD_WRITE);
    }

    // One use of the fault: counted, and the fault ends after its frames.
    void Spend()
    {
        // fetch_add returns the count before this use, so 0 marks the first one, whose time is
        // kept.
        if (m_owner->m_faulted.fetch_add(1) == 0)
            m_owner->m_firstFaultMs.store(int(m_sinceSet.elapsed()));
        // A limit of 2 counts down to 1, then 0, and restores PASS. A negative limit is never
        // reduced, so that fault lasts until it is replaced.
        if (m_frames > 0 && --m_frames == 0)
            m_fault = CFaultProxy::PASS;
    }

    void FromClient(QTcpSocket *client)
    {
        auto it = m_pipes.find(client);
        if (it == m_pipes.end())
            return;
        Pipe &pipe = *it;
        pipe.fromClient.append(client->readAll());
        QByteArray unit;
        bool isFrame = false;
        while (TakeUnit(pipe.fromClient, unit, isFrame)) {
            if (!isFrame) {
                pipe.target->write(unit);
                continue;
            }
            Request request;
            // The command is byte 4 and the address bytes 5 to 8, so nine bytes are needed. A
            // shorter frame is still forwarded, with both values left at 0.
            if (unit.size() >= 9) {
                request.command = quint8(unit.at(4));
                request.addr = qFromLittleEndian<quint32>(unit.constData() + 5);
            }
            int copies = 1;
            // Only these two faults act on the way to the target; the others wait for the reply.
            if ((m_fault == CFaultProxy::DUPLICATE || m_fault == CFaultProxy::DROP_REQUEST)
                && Aimed(request)) {
                copies = m_fault == CFaultProxy::DUPLICATE ? 2 : 0;
                Spend();
            }
            for (int i = 0; i < copies; ++i) {
                // One entry per copy sent keeps the queue in step with the replies: a doubled
                // request is expected to be answered twice, a dropped one not at all.
                pipe.requests << request;
                pipe.target->write(unit);
                if (request.command == PacketFrame::CMD_WRITE)
                    ++m_owner->m_writesForwarded;
            }
        }
    }

    // Sends bytes to the client now, or after the reply delay behind what is already held.
    void ToClient(Pipe &pipe, QTcpSocket *client, const QByteArray &bytes)
    {
        // Even with the delay switched off, bytes must queue behind those still held, or they
        // would overtake them.
        if (m_delayMax <= 0 && pipe.held.isEmpty()) {
            client->write(bytes);
            return;
        }
        // The upper bound of bounded is exclusive, so the +1 makes the maximum reachable: 10 to 20
        // draws from 0 to 10 and adds 10.
        const int delay = m_delayMin + int(m_random.bounded(m_delayMax - m_delayMin + 1));
        qint64 due = m_clock.elapsed() + delay;
        // A shorter random delay must not reorder the stream: if the last held bytes are due at
        // 120, new ones drawn for 105 wait until 120.
        if (!pipe.held.isEmpty())
            due = qMax(due, pipe.held.last().dueMs);
        pipe.held << Held{due, bytes};
        ScheduleRelease(client);
    }

    void ScheduleRelease(QTcpSocket *client)
    {
        auto it = m_pipes.find(client);
        if (it == m_pipes.end() || it->held.isEmpty())
            return;
        const qint64 wait = qMax<qint64>(0, it->held.first().dueMs - m_clock.elapsed());
        // With the client as context, the timer dies with the socket. Several timers may be
        // pending at once; one that finds nothing due simply arms another.
        QTimer::singleShot(int(wait), Qt::PreciseTimer, client, [this, client] { Release(client); });
    }

    void Release(QTcpSocket *client)
    {
        auto it = m_pipes.find(client);
        if (it == m_pipes.end())
            return;
        const qint64 now = m_clock.elapsed();
        while (!it->held.isEmpty() && it->held.first().dueMs <= now) {
            const QByteArray bytes = it->held.takeFirst().bytes;
            if (bytes.isNull()) { // the close that followed them
                // Close aborts the socket, which discards unsent data, so what was just written is
                // flushed first. The iterator is invalid after Close, hence the return.
                client->flush();
                Close(client);
                return;
            }
            client->write(bytes);
        }
        ScheduleRelease(client);
    }

    // Closes the connection once the bytes held for it have gone.
    void CloseAfterHeld(QTcpSocket *client)
    {
        auto it = m_pipes.find(client);
        if (it == m_pipes.end())
            return;
        if (it->held.isEmpty()) {
            client->flush();
            Close(client);
            return;
        }
        // Null bytes mark the close. Sharing the due time of the last held bytes, the marker is
        // reached right behind them, on the timer already pending.
        it->held << Held{it->held.last().dueMs, QByteArray()};
    }

    void FromTarget(QTcpSocket *client)
    {
        auto it = m_pipes.find(client);
        if (it == m_pipes.end())
            return;
        Pipe &pipe = *it;
        pipe.fromTarget.append(pipe.target->readAll());
        // After STALL_HALF the connection stays open, but everything the target sends is thrown
        // away.
        if (pipe.stalled) {
            pipe.fromTarget.clear();
            return;
        }
        QByteArray unit;
        bool isFrame = false;
        while (TakeUnit(pipe.fromTarget, unit, isFrame)) {
            if (!isFrame) {
                ToClient(pipe, client, unit);
                continue;
            }
            // Replies are matched to requests by order alone. One that nobody asked for gets a
            // blank request.
            const Request request = pipe.requests.isEmpty() ? Request() : pipe.requests.takeFirst();
            if (m_fault == CFaultProxy::DUPLICATE || m_fault == CFaultProxy::DROP_REQUEST
                || !Aimed(request)) {
                ToClient(pipe, client, unit);
                continue;
            }
            // Copied first, because Spend may reset m_fault to PASS on the last frame and the
            // switch would then fall to its default.
            const CFaultProxy::Fault fault = m_fault;
            Spend();
            switch (fault) {
            case CFaultProxy::GARBAGE:
                ToClient(pipe, client, QByteArray(unit.size(), kNoise));
                break;
            case CFaultProxy::STALL_HALF:
                // Rounded down: 6 bytes of a 13-byte frame.
                ToClient(pipe, client, unit.left(unit.size() / 2));
                pipe.stalled = true;
                pipe.fromTarget.clear();
                return;
            case CFaultProxy::CLOSE_MID_FRAME:
                ToClient(pipe, client, unit.left(unit.size() / 2));
                CloseAfterHeld(client);
                // The pipe may already be erased, so the loop must not touch it again.
                return;
            case CFaultProxy::OVERSIZED:
                // Just this header byte changes; the number of bytes sent stays the same.
                unit[2] = char(0xFF);
                ToClient(pipe, client, unit);
                break;
            case CFaultProxy::FLOOD:
                ToClient(pipe, client, QByteArray(CFaultProxy::FLOOD_BYTES, kNoise));
                break;
            case CFaultProxy::BAD_CHECKSUM:
                // Inverting all bits guarantees a different value, for example 0x3C becomes 0xC3.
                unit[3] = char(~quint8(unit.at(3)));
                ToClient(pipe, client, unit);
                break;
            case CFaultProxy::WRONG_SEQUENCE:
                // Wraps from 0xFF to 0x00.
                unit[1] = char(quint8(unit.at(1)) + 1);
                ToClient(pipe, client, unit);
                break;
            case CFaultProxy::DROP_REPLY:
            default:
                break;
            }
        }
    }

    CFaultProxy *m_owner;
    QTcpServer *m_server = nullptr;
    QString m_host;
    quint16 m_port = 0;
    // Keyed by the client socket. Erasing an entry invalidates references to its Pipe.
    QHash<QTcpSocket *, Pipe> m_pipes;
    CFaultProxy::Fault m_fault = CFaultProxy::PASS;
    // Uses of the fault still left; negative means no limit.
    int m_frames = -1;
    CFaultProxy::Aim m_aim = CFaultProxy::ANY;
    quint32 m_addr = 0;
    QElapsedTimer m_sinceSet;
    int m_delayMin = 0;
    int m_delayMax = 0;
    QElapsedTimer m_clock;
    // The fixed seed gives the same series of random draws in each run.
    QRandomGenerator m_random{0x5eed};
};

CFaultProxy::CFaultProxy()
{
    m_thread.setObjectName(QStringLiteral("FaultProxy"));
    m_server = new FaultProxyServer(this);
    // An object with a parent cannot change threads, so the server is created without one and is
    // deleted when the thread finishes.
    m_server->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
}

CFaultProxy::~CFaultProxy()
{
    // Has to come before quit: the blocking call needs the thread's event loop to be still
    // running.
    DropConnections();
    m_thread.quit();
    m_thread.wait();
}

bool CFaultProxy::Start(const QString &host, quint16 port, QString &error)
{
    // The caller waits until the lambda has run, which is why it can capture locals by reference
    // and set m_port. Calling this from the proxy thread itself would deadlock.
    QMetaObject::invokeMethod(m_server, [&] { m_port = m_server->Listen(host, port, error); },
                              Qt::BlockingQueuedConnection);
    return m_port != 0;
}

void CFaultProxy::SetFault(Fault fault, int frames, Aim aim, quint32 addr)
{
    QMetaObject::invokeMethod(m_server, [&] { m_server->SetFault(fault, frames, aim, addr); },
                              Qt::BlockingQueuedConnection);
}

void CFaultProxy::SetReplyDelay(int minMs, int maxMs)
{
    QMetaObject::invokeMethod(m_server, [&] { m_server->SetReplyDelay(minMs, maxMs); },
                              Qt::BlockingQueuedConnection);
}

void CFaultProxy::DropConnections()
{
    QMetaObject::invokeMethod(m_server, [this] { m_server->DropConnections(); },
                              Qt::BlockingQueuedConnection);
}

#include "faultproxy.moc"
