/*
 * Connects as a TCP client to the packet agent and moves target memory over that connection. Open
 * dials the address and port of the link settings and passes the outcome to the transport, on
 * which TransactRead and TransactWrite then run. Close puts the dialler, the transport and the
 * open flag back together.
 */
#include "linktcpc.h"

#include "globalparams.h"
#include "linkstatetext.h"
#include "linktype.h"
#include "packet.h"

#include <QDebug>

CLinkTcpC::CLinkTcpC(QObject *parent) : CLinkCommu(parent)
{
    SetLinkType(LINK_TCP_CLIENT);
}

CLinkTcpC::~CLinkTcpC() = default;

bool CLinkTcpC::Open()
{
    const GlobalParams *params = Params();
    QString error = QStringLiteral("no link settings");
    bool ok = false;
    if (params) {
        // A port text that is not a decimal number gives 0 and is handed to StartClient as such.
        const int port = params->remotePort.trimmed().toInt(nullptr, 10);
        ok = m_dial.StartClient(params->remoteIP, port, false, &HoldsCompleteFrame, error);
    }
    if (!ok)
        qWarning().noquote() << tr("TCP连接失败") << error;
    // Passes the outcome alone; the serial link adds a bit rate here.
    m_transport.Opened(ok);
    m_open = ok;
    return ok;
}

bool CLinkTcpC::Close()
{
    m_dial.CloseClient();
    m_transport.Opened(false);
    m_open = false;
    return true;
}

bool CLinkTcpC::IsOpen() const
{
    // The flag recorded by Open and Close, not a query of the connection.
    return m_open;
}

QString CLinkTcpC::Description() const
{
    const GlobalParams *params = Params();
    const QString address = params ? params->remoteIP : QString();
    const QString port = params ? params->remotePort : QString();
    return tr("TCP客户端[%1:%2] ").arg(address, port) + LinkConnectStateText(m_open);
}

bool CLinkTcpC::ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs)
{
    if (TransactRead(&m_transport, addr, size, out, timeoutMs))
        return true;
    m_transport.ReportLoss();
    return false;
}

bool CLinkTcpC::WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs)
{
    if (TransactWrite(&m_transport, addr, size, data, timeoutMs))
        return true;
    m_transport.ReportLoss();
    return false;
}

int CLinkTcpC::WriteChunkBaseMs() const
{
    return TCP_WRITE_CHUNK_TIMEOUT_MS;
}

void CLinkTcpC::Interrupt()
{
    m_dial.Interrupt();
}
