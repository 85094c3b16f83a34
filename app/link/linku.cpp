/*
 * Reaches target memory through an ULINK probe held in m_probe. Open needs the link settings for
 * the clock; the transfers go straight to the probe layer, and the outcome of the block reads and
 * writes passes through Heard on its way to the caller.
 */
#include "linku.h"

#include "globalparams.h"
#include "linkstatetext.h"
#include "linktype.h"
#include "probememory.h"

#include <QDebug>

CLinkU::CLinkU(QObject *parent) : CLinkAdaptor(parent)
{
    SetLinkType(LINK_ULINK);
}

CLinkU::~CLinkU() = default;

// Connect is tried only when OpenULink succeeded, so the logged error comes from the step that
// failed. Without settings neither step runs.
bool CLinkU::Open()
{
    const GlobalParams *params = Params();
    QString error;
    bool ok = false;
    if (!params)
        error = QStringLiteral("no link settings");
    else
        ok = m_probe.OpenULink(0, 0, error) && m_probe.Connect(params->uClock, error);
    if (!ok)
        qWarning().noquote() << "ULINK open failed:" << error;
    m_open = ok;
    return ok;
}

bool CLinkU::Close()
{
    // Leaves the target while the probe is still open, then closes the probe. Both calls are made
    // whatever m_open says.
    m_probe.Disconnect();
    m_probe.CloseULink();
    m_open = false;
    return true;
}

bool CLinkU::ResetTarget()
{
    return m_probe.ResetTarget();
}

QString CLinkU::ResetError() const
{
    return m_probe.LastError();
}

bool CLinkU::IsOpen() const
{
    return m_open;
}

QString CLinkU::Description() const
{
    return QStringLiteral("ULink ") + LinkOpenStateText(m_open);
}

bool CLinkU::ReadMem(quint32 addr, int size, unsigned char *dest, int timeoutMs)
{
    // The probe call takes no time limit, so the caller's value has no effect.
    Q_UNUSED(timeoutMs)
    return Heard(m_probe.ReadMem(addr, size, dest));
}

bool CLinkU::ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs)
{
    Q_UNUSED(timeoutMs)
    return Heard(ProbeReadBytes(m_probe, addr, size, out));
}

bool CLinkU::WriteMem(quint32 addr, int size, const QByteArray &data)
{
    return Heard(ProbeWriteBytes(m_probe, addr, size, data));
}

bool CLinkU::WriteMem(quint32 addr, int size, const unsigned char *src)
{
    return Heard(m_probe.WriteMem(addr, size, src));
}

bool CLinkU::WriteU32(quint32 addr, quint32 value)
{
    return m_probe.WriteU32(addr, value);
}
