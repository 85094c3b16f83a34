/*
 * Boots the firmware and works the host's end of its RTT rings with plain reads and writes through
 * the agent. Each transfer fetches the descriptor afresh, moves the data and stores the new offset
 * last, since that offset tells the firmware what has been taken or added. The host changes only
 * the read offset of up buffers and the write offset of down buffers. Collecting and waiting are
 * polling loops on top of these reads. Failures return false with the reason in error.
 */
#include "firmwarefixture.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
// The header is a 16-byte identifier and two 4-byte counts; a descriptor is six 4-byte words.
const quint32 RTT_HEADER_SIZE = 24;
const quint32 RTT_DESC_SIZE = 24;
const int POLL_PAUSE_MS = 2;
}

bool CFirmwareFixture::Boot(QString &error)
{
    const QString elf = CQemuTarget::DefaultFirmwareElf();
    // Loaded before the emulator starts, so an unreadable ELF fails without launching it.
    if (!m_symbols.Load(elf, error))
        return false;
    if (!m_qemu.Start(elf, error))
        return false;
    if (!m_agent.Connect(m_qemu.Port(), error)) {
        error += QStringLiteral("\n") + m_qemu.Log();
        return false;
    }
    return true;
}

bool CFirmwareFixture::RttDescAddr(bool up, int channel, quint32 &addr, QString &error)
{
    const quint32 block = m_symbols.Address(QStringLiteral("_SEGGER_RTT"));
    QByteArray header;
    if (!m_agent.Read(block, int(RTT_HEADER_SIZE), header, error))
        return false;
    const quint32 upCount = qFromLittleEndian<quint32>(header.constData() + 16);
    const quint32 downCount = qFromLittleEndian<quint32>(header.constData() + 20);
    // The cast turns a negative channel into a huge number, so this one test refuses it too.
    if (quint32(channel) >= (up ? upCount : downCount)) {
        error = QStringLiteral("no %1 channel %2").arg(up ? "up" : "down").arg(channel);
        return false;
    }
    // Down descriptors come after all the up ones: with 3 up channels, down channel 1 lies at 24 +
    // 24 * (3 + 1) = 120 bytes into the block.
    addr = block + RTT_HEADER_SIZE + RTT_DESC_SIZE * (up ? quint32(channel) : upCount + quint32(channel));
    return true;
}

bool CFirmwareFixture::ReadRttDesc(bool up, int channel, RttDesc &desc, QString &error, quint32 *descAddr)
{
    quint32 addr = 0;
    QByteArray raw;
    if (!RttDescAddr(up, channel, addr, error) || !m_agent.Read(addr, int(RTT_DESC_SIZE), raw, error))
        return false;
    if (descAddr)
        *descAddr = addr;
    quint32 words[6];
    for (int i = 0; i < 6; ++i)
        words[i] = qFromLittleEndian<quint32>(raw.constData() + 4 * i);
    // The order of the words in memory is the order of the fields in RttDesc.
    desc = {words[0], words[1], words[2], words[3], words[4], words[5]};
    return true;
}

bool CFirmwareFixture::RttRead(int channel, QByteArray &out, QString &error)
{
    out.clear();
    quint32 descAddr = 0;
    RttDesc d;
    if (!ReadRttDesc(true, channel, d, error, &descAddr))
        return false;
    // Offsets outside the ring would lead to reads beyond the buffer. A size of 0 fails here as
    // well, since no offset is below it.
    if (d.wrOff >= d.size || d.rdOff >= d.size) {
        error = QStringLiteral("up channel %1 has offsets %2/%3 beyond its size %4")
                    .arg(channel).arg(d.wrOff).arg(d.rdOff).arg(d.size);
        return false;
    }
    if (d.rdOff == d.wrOff)
        return true;
    QByteArray part;
    if (d.rdOff < d.wrOff) {
        if (!m_agent.Read(d.buffer + d.rdOff, int(d.wrOff - d.rdOff), out, error))
            return false;
    } else {
        // The data wraps: with size 16, read offset 12 and write offset 5, 4 bytes come from the
        // end and 5 from the start. A write offset of 0 needs no second read.
        if (!m_agent.Read(d.buffer + d.rdOff, int(d.size - d.rdOff), out, error))
            return false;
        if (d.wrOff && !m_agent.Read(d.buffer, int(d.wrOff), part, error))
            return false;
        out += part;
    }
    // The read offset, at byte 16, moves only after the data is here, because the firmware may
    // then reuse the space. It takes the write offset seen earlier, so later bytes stay pending.
    return m_agent.WriteValue<quint32>(descAddr + 16, d.wrOff, error);
}

bool CFirmwareFixture::RttWrite(int channel, const QByteArray &data, QString &error)
{
    quint32 descAddr = 0;
    RttDesc d;
    if (!ReadRttDesc(false, channel, d, error, &descAddr))
        return false;
    // Adding the size keeps the unsigned difference from wrapping: size 16, write offset 3 and
    // read offset 10 give 9 used, leaving room for 6, as one byte stays free.
    const quint32 used = (d.wrOff + d.size - d.rdOff) % d.size;
    if (quint32(data.size()) > d.size - 1 - used) {
        error = QStringLiteral("%1 bytes do not fit down channel %2").arg(data.size()).arg(channel);
        return false;
    }
    // Splits at the end of the ring: 5 bytes at offset 14 of 16 go as 2 and 3, and the new write
    // offset is 3.
    const int first = qMin(data.size(), int(d.size - d.wrOff));
    if (!m_agent.Write(d.buffer + d.wrOff, data.left(first), error))
        return false;
    if (first < data.size() && !m_agent.Write(d.buffer, data.mid(first), error))
        return false;
    const quint32 wrOff = (d.wrOff + quint32(data.size())) % d.size;
    // Storing the write offset, at byte 12, publishes the data, so it follows both writes.
    return m_agent.WriteValue<quint32>(descAddr + 12, wrOff, error);
}

bool CFirmwareFixture::RttCollect(int channel, int timeoutMs,
                                  const std::function<bool(const QByteArray &)> &done,
                                  QByteArray &collected, QString &error)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QByteArray chunk;
        if (!RttRead(channel, chunk, error))
            return false;
        // Appends to what the caller passed in, so earlier content counts towards done.
        collected += chunk;
        if (done(collected))
            return true;
        // Checked after a read, so even a timeout of 0 gets one try.
        if (timer.elapsed() > timeoutMs) {
            error = QStringLiteral("up channel %1 did not deliver within %2 ms; got: %3")
                        .arg(channel).arg(timeoutMs).arg(QString::fromLatin1(collected.left(200).toHex(' ')));
            return false;
        }
        // Pauses only when the ring was empty; while data flows it is drained without delay.
        if (chunk.isEmpty())
            QTest::qWait(POLL_PAUSE_MS);
    }
}

template<typename T>
bool CFirmwareFixture::WaitFor(quint32 addr, T expected, int timeoutMs, T &last, QString &error)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (!m_agent.ReadValue<T>(addr, last, error))
            return false;
        // Compares samples taken between pauses, so a value that holds only briefly can be missed.
        if (last == expected)
            return true;
        if (timer.elapsed() > timeoutMs) {
            error = QStringLiteral("0x%1 stayed %2 instead of %3 for %4 ms")
                        .arg(addr, 8, 16, QLatin1Char('0')).arg(last).arg(expected).arg(timeoutMs);
            return false;
        }
        QTest::qWait(POLL_PAUSE_MS);
    }
}

bool CFirmwareFixture::WaitForU8(quint32 addr, quint8 expected, int timeoutMs, quint8 &last, QString &error)
{
    return WaitFor<quint8>(addr, expected, timeoutMs, last, error);
}

bool CFirmwareFixture::WaitForU32(quint32 addr, quint32 expected, int timeoutMs, quint32 &last, QString &error)
{
    return WaitFor<quint32>(addr, expected, timeoutMs, last, error);
}
