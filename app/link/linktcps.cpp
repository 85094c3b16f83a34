/*
 * Listens for the firmware's packet agent and moves target memory over the connection the agent
 * makes. Open applies the peer address from the settings file, then starts the server and waits
 * for a device. The class is its own packet transport: TransactRead and TransactWrite get this
 * object and come back through SendForAck and ReceiveForAck, which hand the exchange to m_listen.
 */
#include "linktcps.h"

#include "apppaths.h"
#include "globalparams.h"
#include "linkstatetext.h"
#include "linktype.h"
#include "packet.h"
#include "pubactions.h"

#include <QDebug>

const char *const CLinkTcpS::PEER_GROUP = "TCPSERVER";
const char *const CLinkTcpS::PEER_KEY = "PEER";

namespace {
const char kLoopback[] = "127.0.0.1";
} // namespace

CLinkTcpS::CLinkTcpS(QObject *parent) : CLinkCommu(parent)
{
    SetLinkType(LINK_TCP_SERVER);
}

CLinkTcpS::~CLinkTcpS() = default;

bool CLinkTcpS::Open()
{
    const GlobalParams *params = Params();
    QString error = QStringLiteral("no link settings");
    bool ok = false;
    if (params) {
        // Read at each Open, so a changed entry counts from the next opening on. A missing entry
        // gives an empty text, which stands for any address.
        const QString peer = CPubActions().GetString(QLatin1String(PEER_GROUP),
                                                     QLatin1String(PEER_KEY), QString(),
                                                     GetIniFile()).trimmed();
        // Set before StartServer, so that the limit is in force when the first device connects.
        // The call is static: the limit is not tied to this object's listener.
        if (!CNetListen::SetAllowedPeer(peer)) {
            error = QStringLiteral("the peer address \"%1\" in [%2] %3 is not an IP address")
                        .arg(peer, QLatin1String(PEER_GROUP), QLatin1String(PEER_KEY));
        } else {
            const int port = params->localPort.trimmed().toInt(nullptr, 10);
            ok = m_listen.StartServer(params->localIP, port, false, &HoldsCompleteFrame,
                                      CNetListen::kDefaultAcceptWaitMs, error);
        }
    }
    if (!ok) {
        // A refused setting must not leave an earlier listener behind.
        m_listen.CloseServer();
        qWarning().noquote() << tr("TCP服务端未检测到设备接入") << error;
    }
    m_open = ok;
    return ok;
}

bool CLinkTcpS::Close()
{
    m_listen.CloseServer();
    m_open = false;
    return true;
}

bool CLinkTcpS::IsOpen() const
{
    return m_open;
}

QString CLinkTcpS::Description() const
{
    const GlobalParams *params = Params();
    // An empty setting listens on loopback, so the text names that address instead of leaving a
    // gap.
    QString address = params ? params->localIP.trimmed() : QString();
    if (address.isEmpty())
        address = QLatin1String(kLoopback);
    const QString port = params ? params->localPort : QString();
    return tr("TCP服务端[%1:%2] ").arg(address, port) + LinkConnectStateText(m_open);
}

bool CLinkTcpS::ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs)
{
    return TransactRead(this, addr, size, out, timeoutMs);
}

bool CLinkTcpS::WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs)
{
    if (!TransactWrite(this, addr, size, data, timeoutMs))
        return false;
    // Reached only after a successful write; left(size) keeps bytes beyond the requested count out
    // of the log.
    qDebug().noquote() << "write data: " + data.left(size).toHex(' ');
    return true;
}

bool CLinkTcpS::SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs)
{
    return m_listen.SendForAck(QString(), 0, request, reply, timeoutMs);
}

bool CLinkTcpS::ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs)
{
    return m_listen.ReceiveForAck(consumed, reply, timeoutMs);
}

int CLinkTcpS::WriteChunkBaseMs() const
{
    return TCP_WRITE_CHUNK_TIMEOUT_MS;
}

void CLinkTcpS::Interrupt()
{
    m_listen.Interrupt();
}
