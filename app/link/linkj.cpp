/*
 * Drives a target through one ProbeOne object: opening takes the probe first and then connects to
 * the target, and closing undoes this in reverse. Memory, register and RTT calls go straight to
 * the probe, without the packet transactions and chunking of the CLinkCommu links. RTT needs a
 * control block address before it can start, and its reads pass through one shared buffer.
 */
#include "linkj.h"

#include "globalparams.h"
#include "linkstatetext.h"
#include "linktype.h"
#include "probememory.h"

#include <QDebug>

CLinkJ::CLinkJ(QObject *parent) : CLinkAdaptor(parent), m_rttBuffer(RTT_BUFFER_SIZE, '\0')
{
    SetLinkType(LINK_JLINK);
}

CLinkJ::~CLinkJ() = default;

bool CLinkJ::Open()
{
    Close();
    const GlobalParams *params = Params();
    QString error;
    bool ok = false;
    // Either step leaves its reason in error for the warning below; the connect is tried only once
    // the probe itself has opened.
    if (!params)
        error = QStringLiteral("no link settings");
    else if (m_probe.OpenJLink(0, 0, error))
        ok = m_probe.Connect(params->jClock, error);
    if (!ok) {
        // The link answers IsOpen from the probe: a probe without a target must not look open.
        m_probe.CloseJLink();
        qWarning().noquote() << "J-Link open failed:" << error;
    }
    // This flag feeds the text of Description, while IsOpen asks the probe.
    m_open = ok;
    return ok;
}

bool CLinkJ::Close()
{
    m_open = false;
    // Each result goes into its own variable because a chained && would skip the later steps after
    // a failure and leave the probe open.
    const bool stopped = m_probe.RTTStop();
    const bool disconnected = m_probe.Disconnect();
    const bool closed = m_probe.CloseJLink();
    return stopped && disconnected && closed;
}

bool CLinkJ::ResetTarget()
{
    return m_probe.ResetTarget();
}

QString CLinkJ::ResetError() const
{
    return m_probe.LastError();
}

bool CLinkJ::IsOpen() const
{
    return m_probe.IsOpen();
}

QString CLinkJ::Description() const
{
    const QString version = m_probe.GetDllVersion();
    const QString state = LinkOpenStateText(m_open);
    if (version.isEmpty())
        return QStringLiteral("JLink ") + state;
    return QStringLiteral("JLink[%1] %2").arg(version, state);
}

bool CLinkJ::RTTStart()
{
    const quint32 block = RttControlBlockAddr();
    return block != 0 && m_probe.RTTStart(block);
}

bool CLinkJ::RTTStop()
{
    return m_probe.RTTStop();
}

bool CLinkJ::RTTRead(int channel, QByteArray &out)
{
    // A negative count is a failure, while 0 means no data is waiting and succeeds with an empty
    // out.
    const int n = m_probe.RTTRead(channel, RTT_BUFFER_SIZE, m_rttBuffer.data());
    if (n <= 0) {
        out.clear();
        return n == 0;
    }
    // The copy keeps the caller's bytes intact when the next read overwrites the buffer; qMin
    // bounds it should the probe report more than was asked.
    out = m_rttBuffer.left(qMin(n, RTT_BUFFER_SIZE));
    return true;
}

bool CLinkJ::RTTWrite(int channel, const QByteArray &data)
{
    // A partial write counts as failed: 6 of 10 bytes accepted gives false, although those 6 were
    // taken.
    return m_probe.RTTWrite(channel, data.size(), data.constData()) == data.size();
}

quint32 CLinkJ::ReadReg(int reg)
{
    // The range is checked before the cast, so the probe is not handed an enum value outside the
    // register list.
    if (reg < 0 || reg >= ARM_REG_COUNT)
        return 0;
    return m_probe.ReadReg(ARM_REG(reg));
}

bool CLinkJ::ReadMem(quint32 addr, int size, unsigned char *dest, int timeoutMs)
{
    Q_UNUSED(timeoutMs)
    return Heard(m_probe.ReadMem(addr, size, dest));
}

bool CLinkJ::ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs)
{
    Q_UNUSED(timeoutMs)
    return Heard(ProbeReadBytes(m_probe, addr, size, out));
}

bool CLinkJ::WriteMem(quint32 addr, int size, const QByteArray &data)
{
    return Heard(ProbeWriteBytes(m_probe, addr, size, data));
}

bool CLinkJ::WriteMem(quint32 addr, int size, const unsigned char *src)
{
    return Heard(m_probe.WriteMem(addr, size, src));
}

bool CLinkJ::WriteU32(quint32 addr, quint32 value)
{
    return m_probe.WriteU32(addr, value);
}
