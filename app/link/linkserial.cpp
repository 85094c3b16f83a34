/*
 * Opens a serial port as a link to the packet agent and moves target memory over it. Open takes
 * port and baud rate from the link settings, starts the wire and tells the transport the outcome.
 * The transfers then run through TransactRead and TransactWrite on that transport, and a failed
 * one is reported to it as a loss.
 */
#include "linkserial.h"

#include "globalparams.h"
#include "linkstatetext.h"
#include "linktype.h"
#include "packet.h"

#include <QDebug>

CLinkSerial::CLinkSerial(QObject *parent) : CLinkCommu(parent)
{
    SetLinkType(LINK_SERIAL);
}

CLinkSerial::~CLinkSerial() = default;

bool CLinkSerial::Open()
{
    const GlobalParams *params = Params();
    QString error = QStringLiteral("no link settings");
    bool ok = false;
    int baud = 0;
    if (params) {
        baud = params->commBaud.trimmed().toInt(nullptr, 10);
        ok = m_wire.StartSerial(params->commPort, baud, &HoldsCompleteFrame, error);
    }
    if (!ok)
        qWarning().noquote() << tr("串口打开失败") << error;
    // Called after a failed start too, so that the transport follows the port's state. The baud
    // rate goes with it because the exchange budgets are scaled by it.
    m_transport.Opened(ok, baud);
    m_open = ok;
    return ok;
}

bool CLinkSerial::Close()
{
    m_wire.CloseSerial();
    m_transport.Opened(false);
    m_open = false;
    return true;
}

bool CLinkSerial::IsOpen() const
{
    // Asks the wire itself, not m_open, which Description shows.
    return m_wire.IsOpen();
}

QString CLinkSerial::Description() const
{
    const GlobalParams *params = Params();
    const QString port = params ? params->commPort : QString();
    const QString baud = params ? params->commBaud : QString();
    return tr("串口[%1:%2] ").arg(port, baud) + LinkOpenStateText(m_open);
}

bool CLinkSerial::ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs)
{
    if (TransactRead(&m_transport, addr, size, out, timeoutMs))
        return true;
    qDebug() << "serial read data failed.";
    m_transport.ReportLoss();
    return false;
}

bool CLinkSerial::WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs)
{
    if (TransactWrite(&m_transport, addr, size, data, timeoutMs))
        return true;
    m_transport.ReportLoss();
    return false;
}

void CLinkSerial::Interrupt()
{
    m_wire.Interrupt();
}
