/*
 * Receives console command lines as UDP datagrams. StartFromSettings picks the bind address and
 * calls Start, which creates the socket once and connects it to dataReceived; that slot filters
 * the waiting datagrams and passes the rest to the main window. Start reads the bind address only
 * when it creates the socket, so SetBindAddress has to come before it.
 */
#include "udpserver.h"

#include "imainwindowhost.h"
#include "pubactions.h"

#include <QByteArray>
#include <QDebug>
#include <QUdpSocket>

UDPServer::UDPServer(QObject *parent) : QObject(parent)
{
}

UDPServer::~UDPServer()
{
    if (m_socket) {
        m_socket->close();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

bool UDPServer::StartFromSettings(const QString &iniFile)
{
    CPubActions settings;
    if (settings.GetInt(QStringLiteral("UDP"), QStringLiteral("ENA"), 0, iniFile) != 1)
        return false;
    const QString bind = settings.GetString(QStringLiteral("UDP"), QStringLiteral("BIND"),
                                            QString(), iniFile).trimmed();
    QHostAddress address(QHostAddress::LocalHost);
    // An empty BIND keeps the loopback address without a warning. After a failed parse the address
    // is assigned anew, because the attempt may have changed it.
    if (!bind.isEmpty() && !address.setAddress(bind)) {
        qWarning().noquote() << "UDP/BIND is no address:" << bind << "- listening on 127.0.0.1";
        address = QHostAddress(QHostAddress::LocalHost);
    }
    m_bindAddress = address;
    return Start();
}

bool UDPServer::Start(quint16 port)
{
    if (m_socket)
        return IsBound();
    m_socket = new QUdpSocket(this);
    connect(m_socket, &QUdpSocket::readyRead, this, &UDPServer::dataReceived);
    if (m_socket->bind(m_bindAddress, port)) {
        // The port is read back from the socket, since binding to port 0 lets the system choose
        // one.
        qInfo().noquote() << tr("绑定UDP成功,port=%1").arg(m_socket->localPort())
                          << "address" << m_bindAddress.toString();
        return true;
    }
    qWarning().noquote() << tr("监听UDP端口 %1 失败").arg(port) << m_socket->errorString();
    return false;
}

bool UDPServer::IsBound() const
{
    // The pointer alone proves nothing: after a failed bind the socket still exists.
    return m_socket && m_socket->state() == QAbstractSocket::BoundState;
}

quint16 UDPServer::LocalPort() const
{
    return IsBound() ? m_socket->localPort() : 0;
}

void UDPServer::dataReceived()
{
    // Drains the queue, because Qt does not signal readyRead for later datagrams while one is left
    // unread.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        if (size < 0)
            break;
        if (size > MAX_DATAGRAM_SIZE) {
            char discard = 0;
            // Reading a single byte removes the whole datagram; without this read the loop would
            // meet the same one again. 4096 bytes still pass, 4097 do not.
            m_socket->readDatagram(&discard, 1);
            qWarning().noquote() << QStringLiteral("UDP datagram of %1 bytes dropped (limit %2)")
                                        .arg(size)
                                        .arg(MAX_DATAGRAM_SIZE);
            continue;
        }
        QByteArray bytes(int(size), '\0');
        const qint64 got = m_socket->readDatagram(bytes.data(), size);
        if (got < 0)
            continue;
        bytes.truncate(int(got));
        // Quoted, so that line breaks and control bytes in a datagram cannot forge log lines.
        qInfo().nospace() << "UDP recv: " << bytes;
        // A command line holds no NUL: the text would end there, and its first part would run
        // as a command of its own.
        if (bytes.contains('\0')) {
            qWarning().noquote() << QStringLiteral("UDP datagram with a NUL byte refused");
            continue;
        }
        // Without a main window the datagram is already consumed, so it is logged and lost.
        if (IMainWindowHost *window = g_mainWindow)
            window->SendConsoleCommand(bytes);
    }
}
