#include "simprobe.h"

#include "rttlayout.h"

#include <QtEndian>

using namespace RttLayout;

CSimProbe::CSimProbe(std::shared_ptr<CSimBoard> board, const QString &version)
    : m_board(std::move(board))
    , m_version(version)
{
}

bool CSimProbe::Usable() const
{
    return m_open && m_connected && !m_board->Unplugged();
}

bool CSimProbe::Open(int, int, QString &error)
{
    if (m_board->Unplugged()) {
        error = QStringLiteral("no probe is plugged in");
        return false;
    }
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
    m_controlBlock = 0;
    return was && !m_board->Unplugged();
}

bool CSimProbe::Close()
{
    const bool was = m_open;
    m_open = false;
    m_connected = false;
    m_controlBlock = 0;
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
    if (!Usable())
        return false;
    const QByteArray head = m_board->Read(controlBlock, int(kDescriptors));
    if (head.size() != int(kDescriptors) || !head.startsWith(QByteArray(kId, int(sizeof(kId)))))
        return false;
    const int up = qFromLittleEndian<qint32>(head.constData() + kUpCount);
    const int down = qFromLittleEndian<qint32>(head.constData() + kDownCount);
    if (up < 0 || down < 0 || up > kMaxChannels || down > kMaxChannels)
        return false;
    m_controlBlock = controlBlock;
    m_upCount = up;
    m_downCount = down;
    return true;
}

bool CSimProbe::RTTStop()
{
    if (!m_open || m_board->Unplugged())
        return false;
    m_controlBlock = 0;
    return true;
}

bool CSimProbe::LoadRing(bool up, int channel, Ring &ring) const
{
    if (!Usable() || m_controlBlock == 0 || channel < 0 || channel >= (up ? m_upCount : m_downCount))
        return false;
    ring.descriptor = DescriptorAddress(m_controlBlock, m_upCount, up, channel);
    const QByteArray raw = m_board->Read(ring.descriptor, int(kDescriptorSize));
    if (raw.size() != int(kDescriptorSize))
        return false;
    ring.buffer = qFromLittleEndian<quint32>(raw.constData() + kBuffer);
    ring.size = qFromLittleEndian<quint32>(raw.constData() + kSize);
    ring.writeOffset = qFromLittleEndian<quint32>(raw.constData() + kWriteOffset);
    ring.readOffset = qFromLittleEndian<quint32>(raw.constData() + kReadOffset);
    // Offsets a firmware could not have written mean the block is damaged.
    return ring.size > 0 && ring.size < 0x1000000 && ring.writeOffset < ring.size && ring.readOffset < ring.size;
}

int CSimProbe::RTTRead(int channel, int maxCount, char *buffer)
{
    Ring ring;
    if (!LoadRing(true, channel, ring))
        return -1;
    const quint32 available = (ring.writeOffset + ring.size - ring.readOffset) % ring.size;
    const quint32 count = qMin<quint32>(available, quint32(qMax(0, maxCount)));
    quint32 done = 0;
    while (done < count) {
        const quint32 offset = (ring.readOffset + done) % ring.size;
        const quint32 span = qMin(count - done, ring.size - offset);
        if (!m_board->Read(ring.buffer + offset, int(span), reinterpret_cast<quint8 *>(buffer + done)))
            return -1;
        done += span;
    }
    if (count > 0 && !m_board->WriteU32(ring.descriptor + kReadOffset, (ring.readOffset + count) % ring.size))
        return -1;
    return int(count);
}

int CSimProbe::RTTWrite(int channel, int count, const char *data)
{
    Ring ring;
    if (!LoadRing(false, channel, ring))
        return -1;
    const quint32 space = (ring.readOffset + ring.size - ring.writeOffset - 1) % ring.size;
    const quint32 total = qMin<quint32>(space, quint32(qMax(0, count)));
    quint32 done = 0;
    while (done < total) {
        const quint32 offset = (ring.writeOffset + done) % ring.size;
        const quint32 span = qMin(total - done, ring.size - offset);
        if (!m_board->Write(ring.buffer + offset, int(span), reinterpret_cast<const quint8 *>(data + done)))
            return -1;
        done += span;
    }
    if (total > 0 && !m_board->WriteU32(ring.descriptor + kWriteOffset, (ring.writeOffset + total) % ring.size))
        return -1;
    return int(total);
}
