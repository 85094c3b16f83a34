/*
 * Plays the target's side of RTT in the board's RAM. The constructor lays out the control block
 * and the rings behind it, Put produces into up rings and Take consumes from down rings. The
 * offsets in RAM are the link to the host: Put moves the write offset of an up ring and Take the
 * read offset of a down ring, while the host moves the other two. The board needs a region
 * covering the block and its rings before construction.
 */
#include "simrttfirmware.h"

#include "rttlayout.h"

int CSimRttFirmware::ControlBlockSize(int upCount, int downCount)
{
    // One up and one down channel take 24 + 24 * 2 = 72 bytes, rings not included.
    return int(RttLayout::kDescriptors + RttLayout::kDescriptorSize * quint32(upCount + downCount));
}

CSimRttFirmware::CSimRttFirmware(std::shared_ptr<CSimBoard> board, quint32 address,
                                 const QList<int> &upSizes, const QList<int> &downSizes)
    : m_board(std::move(board))
    , m_address(address)
    , m_upCount(upSizes.size())
    , m_downCount(downSizes.size())
{
    QByteArray id(RttLayout::kIdSize, '\0');
    // Replaces 11 bytes with 11, so the field keeps its 16 bytes, zero-filled at the end, and
    // stops where the up count begins.
    id.replace(0, int(sizeof(RttLayout::kId)), QByteArray(RttLayout::kId, int(sizeof(RttLayout::kId))));
    m_board->Write(address, id);
    m_board->WriteU32(address + RttLayout::kUpCount, quint32(m_upCount));
    m_board->WriteU32(address + RttLayout::kDownCount, quint32(m_downCount));

    // Rings follow the descriptors without gaps, up channels first. With one up ring of 16 bytes
    // and one down ring of 8, they start 72 and 88 bytes after address, and m_end is address + 96.
    quint32 ring = address + quint32(ControlBlockSize(m_upCount, m_downCount));
    const auto place = [&](bool up, int channel, int size) {
        const quint32 descriptor = Descriptor(up, channel);
        m_board->WriteU32(descriptor + RttLayout::kName, 0);
        m_board->WriteU32(descriptor + RttLayout::kBuffer, ring);
        m_board->WriteU32(descriptor + RttLayout::kSize, quint32(size));
        m_board->WriteU32(descriptor + RttLayout::kWriteOffset, 0);
        m_board->WriteU32(descriptor + RttLayout::kReadOffset, 0);
        m_board->WriteU32(descriptor + RttLayout::kFlags, 0);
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
    return RttLayout::DescriptorAddress(m_address, m_upCount, up, channel);
}

int CSimRttFirmware::Put(int channel, const QByteArray &bytes)
{
    if (channel < 0 || channel >= m_upCount)
        return 0;
    const quint32 descriptor = Descriptor(true, channel);
    const quint32 buffer = m_board->ReadU32(descriptor + RttLayout::kBuffer);
    const quint32 size = m_board->ReadU32(descriptor + RttLayout::kSize);
    quint32 write = m_board->ReadU32(descriptor + RttLayout::kWriteOffset);
    const quint32 read = m_board->ReadU32(descriptor + RttLayout::kReadOffset);
    // One byte stays free, as in the host's Write: size 16, read 5 and write 14 leave room for 6.
    // Bytes beyond that are not stored, and the returned count shows it.
    const quint32 space = (read + size - write - 1) % size;
    const int count = int(qMin<quint32>(space, quint32(bytes.size())));
    for (int i = 0; i < count; ++i) {
        // The board is locked for one byte at a time, so a host may read in between; it still sees
        // the old write offset.
        m_board->Write(buffer + write, bytes.mid(i, 1));
        write = (write + 1) % size;
    }
    // Publishes the new bytes in one step, after the last of them is in RAM.
    m_board->WriteU32(descriptor + RttLayout::kWriteOffset, write);
    return count;
}

QByteArray CSimRttFirmware::Take(int channel)
{
    if (channel < 0 || channel >= m_downCount)
        return QByteArray();
    const quint32 descriptor = Descriptor(false, channel);
    const quint32 buffer = m_board->ReadU32(descriptor + RttLayout::kBuffer);
    const quint32 size = m_board->ReadU32(descriptor + RttLayout::kSize);
    const quint32 write = m_board->ReadU32(descriptor + RttLayout::kWriteOffset);
    quint32 read = m_board->ReadU32(descriptor + RttLayout::kReadOffset);
    QByteArray bytes;
    // The write offset was read once, so bytes the host adds meanwhile wait for the next Take.
    // With size 8, read 6 and write 1, the loop takes offsets 6, 7 and 0.
    while (read != write) {
        bytes += m_board->Read(buffer + read, 1);
        read = (read + 1) % size;
    }
    // Frees the space for the host, so it must follow the copy.
    m_board->WriteU32(descriptor + RttLayout::kReadOffset, read);
    return bytes;
}
