/*
 * Runs the packet agent over TCP or a serial line and drives the firmware clock from the same
 * event loop. Whichever way a device is opened, it ends in Serve, which gives it a receive buffer
 * in m_streams; OnReadyRead then cuts frames from that buffer, decodes them and writes the answers
 * back. An entry in m_streams marks a device as being served. Forget removes it and, for the
 * dialled socket, starts the retry timer.
 */
#include "agentserver.h"

#include "agentcodec.h"
#include "packet.h"
#include "simboard.h"
#include "simfirmware.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/ioctl.h>

CAgentServer::CAgentServer(CSimFirmware *firmware, QObject *parent)
    : QObject(parent), m_firmware(firmware), m_reconnect(this), m_clock(this)
{
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(RECONNECT_MS);
    connect(&m_reconnect, &QTimer::timeout, this, &CAgentServer::TryConnect);
    m_clock.setTimerType(Qt::PreciseTimer);
    connect(&m_clock, &QTimer::timeout, this, &CAgentServer::Tick);
}

CAgentServer::~CAgentServer() = default;

bool CAgentServer::Listen(const QHostAddress &address, quint16 port, QString &error)
{
    // The server and its newConnection handler are made once, so a further call does not connect
    // the handler twice.
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                Serve(socket, QStringLiteral("%1:%2").arg(socket->peerAddress().toString())
                                  .arg(socket->peerPort()));
            }
        });
    }
    if (!m_server->listen(address, port)) {
        error = QStringLiteral("cannot listen on %1:%2: %3")
                    .arg(address.toString()).arg(port).arg(m_server->errorString());
        return false;
    }
    return true;
}

quint16 CAgentServer::ServerPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void CAgentServer::ConnectTo(const QString &host, quint16 port)
{
    m_dialHost = host;
    m_dialPort = port;
    TryConnect();
}

void CAgentServer::TryConnect()
{
    // m_dialed stays set from the start of an attempt until it fails or the connection is
    // forgotten, so a second attempt cannot start beside it.
    if (m_dialed)
        return;
    auto *socket = new QTcpSocket(this);
    m_dialed = socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Serve(socket, QStringLiteral("%1:%2").arg(m_dialHost).arg(m_dialPort));
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        // A refused attempt never reached Serve; a dropped connection is forgotten there.
        if (!m_streams.contains(socket)) {
            m_dialed = nullptr;
            socket->deleteLater();
            m_reconnect.start();
        }
    });
    socket->connectToHost(m_dialHost, m_dialPort);
}

bool CAgentServer::OpenSerial(const QString &device, int baud, QString &error)
{
    auto *port = new QSerialPort(device, this);
    if (!port->open(QIODevice::ReadWrite) || !port->setBaudRate(baud)) {
        error = QStringLiteral("cannot open %1 at %2 baud: %3").arg(device).arg(baud).arg(port->errorString());
        delete port;
        return false;
    }
    // The port object holds the terminal for exclusive use until it is closed, which a
    // simulated target that is killed never does: its end of a virtual port would then stay
    // closed to every other user but root.
    ::ioctl(int(port->handle()), TIOCNXCL);
    Serve(port, device);
    return true;
}

void CAgentServer::StartClock(int tickMs)
{
    m_elapsed.start();
    m_accounted = 0;
    m_clock.start(qMax(1, tickMs));
}

void CAgentServer::Tick()
{
    const qint64 now = m_elapsed.elapsed();
    // Advances by the measured time, not the timer's interval, so late ticks lose nothing: ticks
    // at 12 and 21 ms advance the firmware by 12 and then 9.
    m_firmware->Advance(int(now - m_accounted));
    m_accounted = now;
}

void CAgentServer::Serve(QIODevice *device, const QString &peer)
{
    m_streams.insert(device, QByteArray());
    emit sigLog(QStringLiteral("serving %1").arg(peer));
    connect(device, &QIODevice::readyRead, this, [this, device] { OnReadyRead(device); });
    if (auto *socket = qobject_cast<QTcpSocket *>(device)) {
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, peer] {
            emit sigLog(QStringLiteral("%1 disconnected").arg(peer));
            Forget(socket);
        });
    }
}

void CAgentServer::Forget(QIODevice *device)
{
    // Closing a socket can emit disconnected and so get here before the explicit call does; the
    // second call finds no entry and must not delete the device or restart the timer.
    if (!m_streams.remove(device))
        return;
    device->disconnect(this);
    device->deleteLater();
    if (device == m_dialed) {
        m_dialed = nullptr;
        m_reconnect.start();
    }
}

void CAgentServer::OnReadyRead(QIODevice *device)
{
    auto it = m_streams.find(device);
    if (it == m_streams.end())
        return;
    it->append(device->readAll());
    QByteArray frame;
    // One read can bring several frames or part of one; a remainder waits in the buffer for the
    // next readyRead.
    while (CAgentCodec::TakeFrame(*it, frame)) {
        AgentRequest request;
        if (!CAgentCodec::DecodeRequest(frame, request))
            continue;
        // m_answered counts over all connections and leaves out frames that fail to decode. With a
        // limit of 2, requests 1 and 2 are answered and the third closes the link; setting the
        // limit back to -1 makes this happen once.
        if (m_hangupAfter >= 0 && m_answered >= m_hangupAfter) {
            m_hangupAfter = -1;
            emit sigLog(QStringLiteral("hanging up instead of answering request %1").arg(m_answered + 1));
            device->close();
            Forget(device);
            // Forget has removed the buffer that the iterator points to, so the loop cannot go on.
            return;
        }
        ++m_answered;
        device->write(Answer(request));
    }
}

QByteArray CAgentServer::Answer(const AgentRequest &request)
{
    CSimBoard &board = *m_firmware->Board();
    QByteArray body;
    if (request.command == PacketFrame::CMD_READ) {
        // An address the board does not have is answered with no data.
        body = board.Read(request.addr, request.size);
    } else {
        body.append(char(board.Write(request.addr, request.data) ? 1 : 0));
    }
    return CAgentCodec::ReplyFrame(request.seq, request.command, body);
}
