/*
 * Moves RTT data with plain memory transfers. Start checks the control block and keeps its address
 * and channel counts; each Read or Write then loads the channel's descriptor afresh, copies bytes
 * and moves the host's own offset last. When Read cannot confirm that last step, the ledger
 * carries the bytes over to a later Read. Stop and a successful Start empty the ledger.
 */
#include "rtthost.h"

#include "rttlayout.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

bool CRttHost::Start(IProbeBackend &memory, quint32 controlBlock)
{
    QByteArray head(int(RttLayout::kDescriptors), '\0');
    // sizeof counts the closing zero of kId, so 11 bytes must match: the ten characters and the
    // zero after them.
    if (!memory.ReadMem(controlBlock, head.size(), reinterpret_cast<quint8 *>(head.data()))
        || !head.startsWith(QByteArray(RttLayout::kId, int(sizeof(RttLayout::kId)))))
        return false;
    const int up = qFromLittleEndian<qint32>(head.constData() + RttLayout::kUpCount);
    const int down = qFromLittleEndian<qint32>(head.constData() + RttLayout::kDownCount);
    // Read as signed, a count of 0xFFFFFFFF is -1 and is refused. The up count also enters the
    // address of the down descriptors, so a wrong one would misplace them.
    if (up < 0 || down < 0 || up > RttLayout::kMaxChannels || down > RttLayout::kMaxChannels)
        return false;
    // State changes after the last check, so a failed Start leaves an earlier session as it was.
    m_controlBlock = controlBlock;
    m_ledger.Clear();
    m_upCount = up;
    m_downCount = down;
    return true;
}

void CRttHost::Stop()
{
    m_controlBlock = 0;
    m_ledger.Clear();
}

bool CRttHost::LoadRing(IProbeBackend &memory, bool up, int channel, Ring &ring) const
{
    if (m_controlBlock == 0 || channel < 0 || channel >= (up ? m_upCount : m_downCount))
        return false;
    // Down descriptors follow the up ones: with 2 up channels, down channel 1 is the fourth
    // descriptor, at 24 + 24 * 3 = 96 bytes into the block.
    ring.descriptor = RttLayout::DescriptorAddress(m_controlBlock, m_upCount, up, channel);
    quint8 raw[RttLayout::kDescriptorSize];
    if (!memory.ReadMem(ring.descriptor, int(RttLayout::kDescriptorSize), raw))
        return false;
    ring.buffer = qFromLittleEndian<quint32>(raw + RttLayout::kBuffer);
    ring.size = qFromLittleEndian<quint32>(raw + RttLayout::kSize);
    ring.writeOffset = qFromLittleEndian<quint32>(raw + RttLayout::kWriteOffset);
    ring.readOffset = qFromLittleEndian<quint32>(raw + RttLayout::kReadOffset);
    // Offsets a firmware could not have written mean the block is damaged.
    return ring.size > 0 && ring.size < 0x1000000 && ring.writeOffset < ring.size && ring.readOffset < ring.size;
}

int CRttHost::Read(IProbeBackend &memory, int channel, int maxCount, char *buffer)
{
    Ring ring;
    if (!LoadRing(memory, true, channel, ring))
        return -1;
    // Must precede the new read: the offset just loaded decides what becomes of the held bytes,
    // and a later Hold would overwrite them.
    m_ledger.Settle(channel, ring.readOffset);
    // Bytes an earlier read could not hand out go first.
    const QByteArray ready = m_ledger.TakeReady(channel, qMax(0, maxCount));
    memcpy(buffer, ready.constData(), size_t(ready.size()));
    char *const fresh = buffer + ready.size();
    // Adding size first keeps the unsigned difference from wrapping: size 16, write 3 and read 14
    // give 5 bytes. Equal offsets give 0, an empty ring.
    const quint32 available = (ring.writeOffset + ring.size - ring.readOffset) % ring.size;
    const quint32 count = qMin<quint32>(available, quint32(qMax(0, maxCount - int(ready.size()))));
    quint32 done = 0;
    while (done < count) {
        const quint32 offset = (ring.readOffset + done) % ring.size;
        // Cuts the transfer at the end of the ring: those 5 bytes are read as 2 from offset 14,
        // then 3 from offset 0.
        const quint32 span = qMin(count - done, ring.size - offset);
        // On failure the read offset has not moved, so the fresh bytes stay in the ring. The ready
        // bytes have already left the ledger and must be reported now.
        if (!memory.ReadMem(ring.buffer + offset, int(span), reinterpret_cast<quint8 *>(fresh + done)))
            return ready.isEmpty() ? -1 : int(ready.size());
        done += span;
    }
    const quint32 end = (ring.readOffset + count) % ring.size;
    // Moving the offset gives the space back to the firmware, so it comes after the copy.
    if (count > 0 && !memory.WriteU32(ring.descriptor + RttLayout::kReadOffset, end)) {
        m_ledger.Hold(channel, end, QByteArray(fresh, int(count)));
        return ready.isEmpty() ? -1 : int(ready.size());
    }
    return int(ready.size() + count);
}

int CRttHost::Write(IProbeBackend &memory, int channel, int count, const char *data)
{
    Ring ring;
    if (!LoadRing(memory, false, channel, ring))
        return -1;
    // One byte stays free, as a full ring would otherwise look empty: size 16 with both offsets 0
    // has room for 15.
    const quint32 space = (ring.readOffset + ring.size - ring.writeOffset - 1) % ring.size;
    const quint32 total = qMin<quint32>(space, quint32(qMax(0, count)));
    quint32 done = 0;
    while (done < total) {
        const quint32 offset = (ring.writeOffset + done) % ring.size;
        const quint32 span = qMin(total - done, ring.size - offset);
        if (!memory.WriteMem(ring.buffer + offset, int(span), reinterpret_cast<const quint8 *>(data + done)))
            return -1;
        done += span;
    }
    // Written after the data, so the firmware is not shown bytes that have yet to arrive; a failed
    // copy above leaves the offset alone.
    if (total > 0
        && !memory.WriteU32(ring.descriptor + RttLayout::kWriteOffset, (ring.writeOffset + total) % ring.size))
        return -1;
    return int(total);
}
