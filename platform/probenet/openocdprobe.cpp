/*
 * Turns each probe operation into Tcl command texts for an OpenOCD server and decodes the text
 * that comes back. Open makes the connection and asks for the version; Connect sets the adapter
 * speed and checks that a target and read_memory exist, so it must come before memory access.
 * These two report errors straight to their caller, while later operations go through the private
 * Call, which records them for LastError. Memory transfers are cut into chunks, and the RTT calls
 * reach the target through this same object.
 */
#include "openocdprobe.h"

#include <QStringList>
#include <QtEndian>

namespace {
const int kOpenOcdConnectTimeoutMs = 3000;
} // namespace

COpenOcdProbe::COpenOcdProbe(const QString &host, int port) : m_host(host), m_port(port) {}

// Wraps the client's exchange for operations that have no error parameter: a failure is stored in
// m_errors, and a success ends the current run of failures.
bool COpenOcdProbe::Call(const QString &command, int timeoutMs, QString &result)
{
    QString error;
    if (!m_client.Call(command, timeoutMs, result, error)) {
        m_errors.Fail(error);
        return false;
    }
    m_errors.Succeeded();
    return true;
}

bool COpenOcdProbe::Open(int, int, QString &error)
{
    // RTT state from an earlier connection must not survive into a new one.
    m_rtt.Stop();
    m_version.clear();
    if (!m_client.Connect(m_host, m_port, kOpenOcdConnectTimeoutMs, error)) {
        error = QStringLiteral("OpenOCD is not reachable: %1 (start it with its Tcl port at %2:%3)").arg(error, m_host).arg(m_port);
        return false;
    }
    QString version;
    if (!m_client.Call(QStringLiteral("version"), kExchangeTimeoutMs, version, error)) {
        // A server that accepts the connection but does not answer is dropped again, so IsOpen
        // does not report a half-opened probe.
        m_client.Close();
        return false;
    }
    m_version = version.trimmed();
    return true;
}

bool COpenOcdProbe::Connect(unsigned int clockHz, QString &error)
{
    QString result;
    // The speed is sent in whole kHz: 4000000 Hz gives 4000, and anything below 2000 Hz gives 1,
    // since a division result of 0 is raised to 1.
    const unsigned int kHz = qMax(1u, clockHz / 1000u);
    if (!m_client.Call(QStringLiteral("adapter speed %1").arg(kHz), kExchangeTimeoutMs, result, error))
        return false;
    QString target;
    if (!m_client.Call(QStringLiteral("target current"), kExchangeTimeoutMs, target, error))
        return false;
    if (target.trimmed().isEmpty()) {
        error = QStringLiteral("OpenOCD at %1:%2 has no target configured").arg(m_host).arg(m_port);
        return false;
    }
    // The memory commands come with a target, from OpenOCD 0.12 on.
    QString commands;
    if (!m_client.Call(QStringLiteral("info commands read_memory"), kExchangeTimeoutMs, commands, error))
        return false;
    // Tcl's info commands returns the matching names, so an empty result means the command is
    // missing, and this check catches it before the first memory read fails.
    if (commands.trimmed() != QLatin1String("read_memory")) {
        error = QStringLiteral("%1 at %2:%3 has no read_memory command; OpenOCD 0.12 or later is needed")
                    .arg(m_version, m_host)
                    .arg(m_port);
        return false;
    }
    // Failures from before this point belong to an earlier session; clearing them lets the next
    // one be logged afresh.
    m_errors.Clear();
    return true;
}

bool COpenOcdProbe::Disconnect()
{
    // Only RTT ends here; the TCP connection stays up until Close, so Connect can be called again
    // without Open.
    m_rtt.Stop();
    return m_client.IsOpen();
}

bool COpenOcdProbe::Close()
{
    // Taken before closing, because the result tells whether there was an open connection to
    // close.
    const bool was = m_client.IsOpen();
    m_rtt.Stop();
    m_client.Close();
    m_version.clear();
    return was;
}

bool COpenOcdProbe::IsOpen() const
{
    return m_client.IsOpen();
}

bool COpenOcdProbe::ResetTarget()
{
    QString result;
    return Call(QStringLiteral("reset run"), kSlowTimeoutMs, result);
}

int COpenOcdProbe::AccessWidth(quint32 address, int size)
{
    // Address and size must both divide evenly: 8 bytes at 0x20000000 go as 32-bit accesses, 8
    // bytes at 0x20000002 as 16-bit, and 3 bytes at either address as 8-bit.
    if (address % 4 == 0 && size % 4 == 0)
        return 32;
    if (address % 2 == 0 && size % 2 == 0)
        return 16;
    return 8;
}

QString COpenOcdProbe::ReadCommand(quint32 address, int size)
{
    const int width = AccessWidth(address, size);
    // The last argument counts elements, not bytes: 16 bytes at 0x20000000 become "read_memory
    // 0x20000000 32 4".
    return QStringLiteral("read_memory 0x%1 %2 %3").arg(address, 8, 16, QLatin1Char('0')).arg(width).arg(size / (width / 8));
}

QString COpenOcdProbe::WriteCommand(quint32 address, int size, const quint8 *data)
{
    const int width = AccessWidth(address, size);
    const int step = width / 8;
    QStringList values;
    values.reserve(size / step);
    for (int offset = 0; offset < size; offset += step) {
        quint32 value = 0;
        // Builds each element from its highest byte down, as the target is little-endian: bytes 78
        // 56 34 12 become 0x12345678.
        for (int i = step - 1; i >= 0; --i)
            value = (value << 8) | data[offset + i];
        values << QStringLiteral("0x%1").arg(value, 0, 16);
    }
    return QStringLiteral("write_memory 0x%1 %2 {%3}")
        .arg(address, 8, 16, QLatin1Char('0'))
        .arg(width)
        .arg(values.join(QLatin1Char(' ')));
}

bool COpenOcdProbe::ParseValues(const QString &result, int width, int size, quint8 *buffer, QString &error)
{
    const QVector<QStringRef> values = result.splitRef(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int step = width / 8;
    // Checked before anything is stored, so a short or long list cannot leave a gap in buffer or
    // run past its end.
    if (values.size() * step != size) {
        error = QStringLiteral("OpenOCD returned %1 values of %2 bits for %3 bytes").arg(values.size()).arg(width).arg(size);
        return false;
    }
    // Largest value of the width: 0xFF for 8 bits, 0xFFFF for 16. A larger value is refused
    // instead of being cut down silently.
    const quint64 limit = width == 32 ? 0xFFFFFFFFull : (1ull << width) - 1;
    for (int i = 0; i < values.size(); ++i) {
        bool ok = false;
        // Base 0 takes the base from the prefix, so both 0x1f and 31 are accepted.
        const quint64 value = values.at(i).toULongLong(&ok, 0);
        if (!ok || value > limit) {
            error = QStringLiteral("OpenOCD returned \"%1\", which is no %2-bit value").arg(values.at(i).toString()).arg(width);
            return false;
        }
        // Mirrors WriteCommand: the lowest byte goes to the lowest address, whatever the byte
        // order of the host.
        for (int b = 0; b < step; ++b)
            buffer[i * step + b] = quint8(value >> (8 * b));
    }
    return true;
}

bool COpenOcdProbe::ReadMem(quint32 address, int size, quint8 *buffer)
{
    for (int offset = 0; offset < size;) {
        // Each chunk picks its own width. 4099 bytes at an aligned address go as 4096 bytes in
        // 32-bit accesses, then 3 bytes in 8-bit ones. When a later chunk fails, the earlier ones
        // are already in buffer.
        const int chunk = qMin(kMaxChunk, size - offset);
        const quint32 at = address + quint32(offset);
        QString result;
        if (!Call(ReadCommand(at, chunk), kExchangeTimeoutMs, result))
            return false;
        QString error;
        if (!ParseValues(result, AccessWidth(at, chunk), chunk, buffer + offset, error)) {
            m_errors.Fail(error);
            return false;
        }
        offset += chunk;
    }
    return true;
}

bool COpenOcdProbe::WriteMem(quint32 address, int size, const quint8 *buffer)
{
    // Chunks are written in address order, and the first failure stops the loop with the earlier
    // chunks already in target memory.
    for (int offset = 0; offset < size;) {
        const int chunk = qMin(kMaxChunk, size - offset);
        QString result;
        if (!Call(WriteCommand(address + quint32(offset), chunk, buffer + offset), kExchangeTimeoutMs, result))
            return false;
        offset += chunk;
    }
    return true;
}

bool COpenOcdProbe::WriteU32(quint32 address, quint32 value)
{
    quint8 bytes[4];
    // WriteMem takes bytes in target order. At a multiple of 4 they are joined again into a single
    // 32-bit write; at other addresses the value goes out in 16-bit or 8-bit pieces.
    qToLittleEndian(value, bytes);
    return WriteMem(address, 4, bytes);
}

QString COpenOcdProbe::Version() const
{
    return m_version;
}

bool COpenOcdProbe::ReadReg(ARM_REG reg, quint32 &value)
{
    const char *name = ArmRegName(reg);
    if (!name)
        return false;
    // One exchange: a running core is halted for the read and resumed whatever the read gave.
    const QString script = QStringLiteral(
        "set orvane_state [[target current] curstate]; "
        "if {$orvane_state eq \"running\"} {halt}; "
        "set orvane_code [catch {get_reg {%1}} orvane_reg]; "
        "if {$orvane_state eq \"running\"} {resume}; "
        "if {$orvane_code} {error $orvane_reg}; "
        "lindex $orvane_reg 1").arg(QLatin1String(name));
    QString result;
    if (!Call(script, kSlowTimeoutMs, result))
        return false;
    bool ok = false;
    // The script's last command picks the second element of get_reg's name and value pair, so only
    // the number arrives here.
    const quint64 read = result.trimmed().toULongLong(&ok, 0);
    if (!ok || read > 0xFFFFFFFFull) {
        m_errors.Fail(QStringLiteral("OpenOCD gave \"%1\" for register %2").arg(result.trimmed(), QLatin1String(name)));
        return false;
    }
    value = quint32(read);
    return true;
}

bool COpenOcdProbe::RTTStart(quint32 controlBlock)
{
    return m_rtt.Start(*this, controlBlock);
}

bool COpenOcdProbe::RTTStop()
{
    m_rtt.Stop();
    return m_client.IsOpen();
}

int COpenOcdProbe::RTTRead(int channel, int maxCount, char *buffer)
{
    return m_rtt.Read(*this, channel, maxCount, buffer);
}

int COpenOcdProbe::RTTWrite(int channel, int count, const char *data)
{
    return m_rtt.Write(*this, channel, count, data);
}
