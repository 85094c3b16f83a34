/*
 * Acts as a J-Link back end on a shared simulated board. Open and then Connect must succeed before
 * memory, register and RTT transfers work, which Usable checks together with the plug state. For
 * RTT the probe passes itself to the RTT host as its memory, so the host's transfers come back
 * through ReadMem, WriteMem and WriteU32 and meet the same checks.
 */
#include "simprobe.h"

CSimProbe::CSimProbe(std::shared_ptr<CSimBoard> board, const QString &version)
    : m_board(std::move(board))
    , m_version(version)
{
}

bool CSimProbe::Usable() const
{
    // The plug state is asked of the board on each call, while the two flags survive a pull: once
    // plugged back, the probe works again without a new Open.
    return m_open && m_connected && !m_board->Unplugged();
}

bool CSimProbe::Open(int, int, QString &error)
{
    if (m_board->Unplugged()) {
        error = QStringLiteral("no probe is plugged in");
        return false;
    }
    // The scripted text is both message and verdict: empty means the probe opens.
    error = m_board->OpenError();
    m_open = error.isEmpty();
    return m_open;
}

bool CSimProbe::Connect(unsigned int clockHz, QString &error)
{
    if (!m_open || m_board->Unplugged()) {
        error = QStringLiteral("no probe is plugged in");
        return false;
    }
    error = m_board->ConnectError();
    m_connected = error.isEmpty();
    if (m_connected)
        m_board->NoteConnect(clockHz);
    return m_connected;
}

bool CSimProbe::Disconnect()
{
    const bool was = m_connected;
    m_connected = false;
    // Drops the control block address, so RTTStart is needed again after a new Connect.
    m_rtt.Stop();
    // The state is cleared even with the probe pulled; just the result turns false.
    return was && !m_board->Unplugged();
}

bool CSimProbe::Close()
{
    const bool was = m_open;
    m_open = false;
    m_connected = false;
    m_rtt.Stop();
    return was;
}

bool CSimProbe::IsOpen() const
{
    return m_open && !m_board->Unplugged();
}

bool CSimProbe::ResetTarget()
{
    if (!Usable())
        return false;
    m_board->Reset();
    return true;
}

bool CSimProbe::ReadMem(quint32 address, int size, quint8 *buffer)
{
    return Usable() && m_board->Read(address, size, buffer);
}

bool CSimProbe::WriteMem(quint32 address, int size, const quint8 *buffer)
{
    return Usable() && m_board->Write(address, size, buffer);
}

bool CSimProbe::WriteU32(quint32 address, quint32 value)
{
    return Usable() && m_board->WriteU32(address, value);
}

QString CSimProbe::Version() const
{
    // Looks at m_open alone, so a pulled probe still gives its version.
    return m_open ? m_version : QString();
}

bool CSimProbe::ReadReg(ARM_REG reg, quint32 &value)
{
    if (!Usable() || reg < 0 || reg >= ARM_REG_COUNT)
        return false;
    value = m_board->Register(reg);
    return true;
}

bool CSimProbe::RTTStart(quint32 controlBlock)
{
    return Usable() && m_rtt.Start(*this, controlBlock);
}

bool CSimProbe::RTTStop()
{
    // Needs no connected target, unlike the other RTT calls.
    if (!m_open || m_board->Unplugged())
        return false;
    m_rtt.Stop();
    return true;
}

int CSimProbe::RTTRead(int channel, int maxCount, char *buffer)
{
    // A probe pulled during the transfer fails at the host's next memory access.
    return Usable() ? m_rtt.Read(*this, channel, maxCount, buffer) : -1;
}

int CSimProbe::RTTWrite(int channel, int count, const char *data)
{
    return Usable() ? m_rtt.Write(*this, channel, count, data) : -1;
}
