#include "simrttfirmware.h"

#include "rttlayout.h"

using namespace RttLayout;

int CSimRttFirmware::ControlBlockSize(int upCount, int downCount)
{
    return int(kDescriptors + kDescriptorSize * quint32(upCount + downCount));
}

CSimRttFirmware::CSimRttFirmware(std::shared_ptr<CSimBoard> board, quint32 address,
                                 const QList<int> &upSizes, const QList<int> &downSizes)
    : m_board(std::move(board))
    , m_address(address)
    , m_upCount(upSizes.size())
    , m_downCount(downSizes.size())
{
    QByteArray id(kIdSize, '\0');
    id.replace(0, int(sizeof(kId)), QByteArray(kId, int(sizeof(kId))));
    m_board->Write(address, id);
    m_board->WriteU32(address + kUpCount, quint32(m_upCount));
    m_board->WriteU32(address + kDownCount, quint32(m_downCount));

    quint32 ring = address + quint32(ControlBlockSize(m_upCount, m_downCount));
    const auto place = [&](bool up, int channel, int size) {
        const quint32 descriptor = Descriptor(up, channel);
        m_board->WriteU32(descriptor + kName, 0);
        m_board->WriteU32(descriptor + kBuffer, ring);
        m_board->WriteU32(descriptor + kSize, quint32(size));
        m_board->WriteU32(descriptor + kWriteOffset, 0);
        m_board->WriteU32(descriptor + kReadOffset, 0);
        m_board->WriteU32(descriptor + kFlags, 0);
        ring += quint32(size);
    };
    for (int i = 0; i < m_upCount; ++i)
        place(true, i, upSizes.at(i));
    for (int i = 0; i < m_downCount; ++i)
        place(false, i, downSizes.at(i));
    m_end = ring;
}

quint32 CSimRttFirmware::Descriptor(bool up, int channel) const
{
    return DescriptorAddress(m_address, m_upCount, up, channel);
}

int CSimRttFirmware::Put(int channel, const QByteArray &bytes)
{
    if (channel < 0 || channel >= m_upCount)
        return 0;
    const quint32 descriptor = Descriptor(true, channel);
    const quint32 buffer = m_board->ReadU32(descriptor + kBuffer);
    const quint32 size = m_board->ReadU32(descriptor + kSize);
    quint32 write = m_board->ReadU32(descriptor + kWriteOffset);
    const quint32 read = m_board->ReadU32(descriptor + kReadOffset);
    const quint32 space = (read + size - write - 1) % size;
    const int count = int(qMin<quint32>(space, quint32(bytes.size())));
    for (int i = 0; i < count; ++i) {
        m_board->Write(buffer + write, bytes.mid(i, 1));
        write = (write + 1) % size;
    }
    m_board->WriteU32(descriptor + kWriteOffset, write);
    return count;
}

QByteArray CSimRttFirmware::Take(int channel)
{
    if (channel < 0 || channel >= m_downCount)
        return QByteArray();
    const quint32 descriptor = Descriptor(false, channel);
    const quint32 buffer = m_board->ReadU32(descriptor + kBuffer);
    const quint32 size = m_board->ReadU32(descriptor + kSize);
    const quint32 write = m_board->ReadU32(descriptor + kWriteOffset);
    quint32 read = m_board->ReadU32(descriptor + kReadOffset);
    QByteArray bytes;
    while (read != write) {
        bytes += m_board->Read(buffer + read, 1);
        read = (read + 1) % size;
    }
    m_board->WriteU32(descriptor + kReadOffset, read);
    return bytes;
}
