/*
 * Keeps the state of a simulated board behind one mutex, so that a probe and a firmware simulation
 * can work on it from different threads. Raw memory calls find the region and copy under the lock;
 * the QByteArray and 32-bit forms build on them. Scripted faults are just stored here and take
 * effect where a caller asks for them.
 */
#include "simboard.h"

#include <QtEndian>

#include <cstring>

CSimBoard::CSimBoard() = default;

void CSimBoard::AddRegion(quint32 base, int size)
{
    QMutexLocker lock(&m_mutex);
    m_regions.append(Region{base, QByteArray(qMax(0, size), '\0')});
}

const CSimBoard::Region *CSimBoard::Find(quint32 address, int size) const
{
    if (size < 0)
        return nullptr;
    for (const Region &region : m_regions) {
        // Computed in 64 bits, since a region at the top of the address space would wrap: base
        // 0xFFFFF000 with 0x1000 bytes ends at 0x100000000.
        const quint64 end = quint64(region.base) + quint64(region.bytes.size());
        // The whole range must fit one region, so an access across two adjacent ones fails. Size 0
        // passes even at the address just past the end.
        if (address >= region.base && quint64(address) + quint64(size) <= end)
            return &region;
    }
    return nullptr;
}

bool CSimBoard::Read(quint32 address, int size, quint8 *buffer) const
{
    QMutexLocker lock(&m_mutex);
    const Region *region = Find(address, size);
    if (!region)
        return false;
    // The caller's buffer may be null for size 0, and memcpy must not be given a null pointer.
    if (size > 0)
        std::memcpy(buffer, region->bytes.constData() + (address - region->base), size_t(size));
    return true;
}

bool CSimBoard::Write(quint32 address, int size, const quint8 *data)
{
    QMutexLocker lock(&m_mutex);
    // Find is const so that Read can share it; the cast is valid because this method is not const
    // and owns the list. The pointer holds only under the lock, as AddRegion may move the regions.
    auto *region = const_cast<Region *>(Find(address, size));
    if (!region)
        return false;
    if (size > 0)
        std::memcpy(region->bytes.data() + (address - region->base), data, size_t(size));
    return true;
}

QByteArray CSimBoard::Read(quint32 address, int size) const
{
    QByteArray bytes(qMax(0, size), '\0');
    // Takes no lock itself: the raw Read locks m_mutex, which is not recursive. A failed read and
    // a read of size 0 both give an empty array.
    if (!Read(address, size, reinterpret_cast<quint8 *>(bytes.data())))
        return QByteArray();
    return bytes;
}

bool CSimBoard::Write(quint32 address, const QByteArray &data)
{
    return Write(address, data.size(), reinterpret_cast<const quint8 *>(data.constData()));
}

quint32 CSimBoard::ReadU32(quint32 address, bool *ok) const
{
    quint8 bytes[4] = {};
    const bool read = Read(address, 4, bytes);
    // A failed read also returns 0, so ok is what tells it from a stored 0.
    if (ok)
        *ok = read;
    return read ? qFromLittleEndian<quint32>(bytes) : 0;
}

bool CSimBoard::WriteU32(quint32 address, quint32 value)
{
    quint8 bytes[4];
    // The RAM is little-endian whatever the host is: 0x12345678 is stored as 78 56 34 12.
    qToLittleEndian(value, bytes);
    return Write(address, 4, bytes);
}

quint32 CSimBoard::Register(ARM_REG reg) const
{
    QMutexLocker lock(&m_mutex);
    return reg >= 0 && reg < ARM_REG_COUNT ? m_registers[reg] : 0;
}

void CSimBoard::SetRegister(ARM_REG reg, quint32 value)
{
    QMutexLocker lock(&m_mutex);
    if (reg < 0 || reg >= ARM_REG_COUNT)
        return;
    // Stored twice so that Reset can bring the value back.
    m_registers[reg] = value;
    m_resetRegisters[reg] = value;
}

void CSimBoard::SetOpenError(const QString &error)
{
    QMutexLocker lock(&m_mutex);
    m_openError = error;
}

QString CSimBoard::OpenError() const
{
    QMutexLocker lock(&m_mutex);
    return m_openError;
}

void CSimBoard::SetConnectError(const QString &error)
{
    QMutexLocker lock(&m_mutex);
    m_connectError = error;
}

QString CSimBoard::ConnectError() const
{
    QMutexLocker lock(&m_mutex);
    return m_connectError;
}

void CSimBoard::SetUnplugged(bool unplugged)
{
    QMutexLocker lock(&m_mutex);
    m_unplugged = unplugged;
}

bool CSimBoard::Unplugged() const
{
    QMutexLocker lock(&m_mutex);
    return m_unplugged;
}

void CSimBoard::NoteConnect(unsigned int clockHz)
{
    QMutexLocker lock(&m_mutex);
    m_lastClock = clockHz;
}

unsigned int CSimBoard::LastClock() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastClock;
}

void CSimBoard::Reset()
{
    QMutexLocker lock(&m_mutex);
    // Registers alone are restored; RAM keeps its contents, an RTT control block included.
    std::memcpy(m_registers, m_resetRegisters, sizeof(m_registers));
    ++m_resets;
}

int CSimBoard::Resets() const
{
    QMutexLocker lock(&m_mutex);
    return m_resets;
}
