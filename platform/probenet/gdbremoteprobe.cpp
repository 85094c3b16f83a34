/*
 * Turns memory, register, reset and RTT operations into GDB remote exchanges made while the core
 * is halted. An operation enters a Hold, which halts the core through Halt and, when the outermost
 * one ends, lets it go through Resume; m_holds counts the nesting, m_halted tells where the core
 * stands and m_running whether it may be resumed. Open must come first, since it connects and
 * learns what the server supports; Connect then loads the register map and sets the core running.
 * Failures of the operations are kept in m_errors.
 */
#include "gdbremoteprobe.h"

#include "gdbpacket.h"

#include <QtEndian>

namespace {
const int kConnectTimeoutMs = 3000;
// Application Interrupt and Reset Control Register: VECTKEY and SYSRESETREQ.
const quint32 kAircr = 0xE000ED0C;
// The upper half, 0x05FA, is the key without which the core ignores a write to this register; bit
// 2 is the reset request itself.
const quint32 kSysResetRequest = 0x05FA0004;
// The reset vector of the table a Cortex-M core boots from.
const quint32 kBootResetVector = 0x00000004;

// Gives lower-case digits without prefix or leading zeros, as the protocol's numbers are written:
// 256 becomes "100".
QByteArray Hex32(quint32 value)
{
    return QByteArray::number(value, 16);
}
} // namespace

// Keeps the core halted while it lives; the outermost one resumes it.
class CGdbRemoteProbe::Hold
{
public:
    // Halt runs before the count goes up, so the first Hold really stops the core and a nested one
    // returns at once. A constructor cannot return a result, so callers must test ok(); the reason
    // is in m_errors.
    explicit Hold(CGdbRemoteProbe &probe) : m_probe(probe)
    {
        QString error;
        m_ok = probe.Halt(error);
        if (m_ok)
            ++probe.m_holds;
        else
            probe.m_errors.Fail(error);
    }
    // A Hold that failed was never counted and must not count down. Inside ResetTarget, for
    // example, ReadReg takes the count from 1 to 2 and back to 1, and the core stays halted.
    ~Hold()
    {
        if (m_ok && --m_probe.m_holds == 0)
            m_probe.Resume();
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    bool ok() const { return m_ok; }

private:
    CGdbRemoteProbe &m_probe;
    bool m_ok = false;
};

CGdbRemoteProbe::CGdbRemoteProbe(const QString &host, int port) : m_host(host), m_port(port) {}

// An error reply such as "E01" fails with "01" in the text. An empty reply, the protocol's sign
// for an unknown packet, passes as success: callers have to check for it and choose another
// packet.
bool CGdbRemoteProbe::Exchange(const QByteArray &request, QByteArray &reply, const QString &what)
{
    QString error;
    if (!m_client.Request(request, kExchangeTimeoutMs, reply, error))
        return m_errors.Fail(error);
    if (GdbPacket::IsError(reply))
        return m_errors.Fail(QStringLiteral("the GDB server refused to %1: error %2").arg(what, QString::fromLatin1(reply.mid(1))));
    return true;
}

bool CGdbRemoteProbe::Open(int, int, QString &error)
{
    m_rtt.Stop();
    m_running = false;
    m_holds = 0;
    m_halts = 0;
    // What one server refused says nothing about the next, so "X" is tried afresh after each Open.
    m_binaryWrites = -1;
    if (!m_client.Connect(m_host, m_port, kConnectTimeoutMs, error)) {
        error = QStringLiteral("the GDB server is not reachable: %1").arg(error);
        return false;
    }
    QByteArray features;
    if (!m_client.Request(QByteArrayLiteral("qSupported:xmlRegisters=arm;swbreak+;hwbreak+"), kConnectTimeoutMs,
                          features, error)) {
        m_client.Close();
        return false;
    }
    // These defaults hold when the server does not name the feature. The size is 1024 bytes.
    m_packetSize = 0x400;
    m_xmlDescription = false;
    bool noAck = false;
    for (const QByteArray &feature : features.split(';')) {
        if (feature.startsWith("PacketSize=")) {
            bool ok = false;
            // The 11 characters of "PacketSize=" are cut off and the rest is read as hexadecimal:
            // "PacketSize=4000" gives 16384. An unreadable size, or one below 64, leaves the
            // default.
            const int size = feature.mid(11).toInt(&ok, 16);
            if (ok && size >= 64)
                m_packetSize = size;
        } else if (feature == "QStartNoAckMode+") {
            noAck = true;
        } else if (feature == "qXfer:features:read+") {
            m_xmlDescription = true;
        }
    }
    QByteArray reply;
    if (noAck) {
        if (!m_client.Request(QByteArrayLiteral("QStartNoAckMode"), kConnectTimeoutMs, reply, error)) {
            m_client.Close();
            return false;
        }
        // The exchange that turns acknowledgements off is itself still acknowledged, so the mode
        // changes after its "OK" and not before.
        if (reply == "OK")
            m_client.SetAckMode(false);
    }
    // Where the core stands: all-stop servers report it halted when a debugger attaches.
    if (!m_client.Request(QByteArrayLiteral("?"), kConnectTimeoutMs, reply, error, true)) {
        m_client.Close();
        return false;
    }
    // "W" and "X" report a program that exited or was killed, which leaves nothing to halt or
    // read.
    if (reply.startsWith('W') || reply.startsWith('X')) {
        error = QStringLiteral("the program on the target has ended (%1)").arg(QString::fromLatin1(reply));
        m_client.Close();
        return false;
    }
    m_halted = GdbPacket::IsStopReply(reply);
    return true;
}

bool CGdbRemoteProbe::LoadRegisters(QString &error)
{
    if (!m_xmlDescription) {
        m_registers.LoadClassicArm();
        return true;
    }
    // Fetches one document of the description piece by piece, the length gathered so far being the
    // next offset. With packets of 1024 bytes a piece is at most 1008 bytes, so a first request
    // ends in ":0,3f0". A leading "m" means that more follows, "l" that this was the last piece.
    const auto fetch = [this](const QString &annex, QByteArray &xml, QString &why) {
        xml.clear();
        const int chunk = qMax(64, m_packetSize - 16);
        for (;;) {
            const QByteArray request = "qXfer:features:read:" + annex.toLatin1() + ':' + Hex32(quint32(xml.size())) + ','
                                       + Hex32(quint32(chunk));
            QByteArray reply;
            if (!m_client.Request(request, kExchangeTimeoutMs, reply, why))
                return false;
            if (reply.isEmpty() || (reply.at(0) != 'm' && reply.at(0) != 'l')) {
                why = QStringLiteral("the GDB server gave no target description %1 (%2)").arg(annex, QString::fromLatin1(reply.left(16)));
                return false;
            }
            xml.append(reply.mid(1));
            if (reply.at(0) == 'l')
                return true;
            if (xml.size() > 1024 * 1024) {
                why = QStringLiteral("the target description %1 is larger than 1 MiB").arg(annex);
                return false;
            }
        }
    };
    if (m_registers.Load(fetch, error))
        return true;
    // A server whose description cannot be used may still work with the classic layout; a lost
    // connection cannot.
    if (!m_client.IsOpen())
        return false;
    m_registers.LoadClassicArm();
    return true;
}

bool CGdbRemoteProbe::Connect(unsigned int, QString &error)
{
    if (!m_client.IsOpen()) {
        error = QStringLiteral("the GDB server at %1:%2 is not connected").arg(m_host).arg(m_port);
        return false;
    }
    {
        Hold hold(*this);
        if (!hold.ok() || !LoadRegisters(error)) {
            // When the Hold failed, LoadRegisters did not run and error is still empty; the reason
            // is in m_errors.
            if (error.isEmpty())
                error = m_errors.Last();
            return false;
        }
        // Must be set before the Hold ends at the closing brace, because its Resume does nothing
        // while this is false.
        m_running = true;
    }
    // The Hold's destructor cannot report a failed "c", but such a failure closes the connection,
    // which shows here.
    if (!m_client.IsOpen()) {
        error = m_errors.Last();
        return false;
    }
    m_errors.Clear();
    return true;
}

bool CGdbRemoteProbe::Halt(QString &error)
{
    if (m_holds > 0 || m_halted)
        return true;
    QByteArray stop;
    // A core that stopped on its own (a breakpoint, a fault) has said so already.
    if (!m_client.TakeStop(stop, error))
        return false;
    // A core that has already stopped need not send another stop reply, so an interrupt then could
    // wait until it times out and cost the connection.
    if (stop.isEmpty() && !m_client.Interrupt(kExchangeTimeoutMs, stop, error))
        return false;
    if (stop.startsWith('W') || stop.startsWith('X')) {
        m_client.Close();
        error = QStringLiteral("the program on the target has ended (%1)").arg(QString::fromLatin1(stop));
        return false;
    }
    m_halted = true;
    ++m_halts;
    return true;
}

void CGdbRemoteProbe::Resume()
{
    // Before Connect and after Disconnect the core is left as it is; a core that already runs
    // needs no second "c".
    if (!m_running || !m_halted || !m_client.IsOpen())
        return;
    QString error;
    if (!m_client.Send(QByteArrayLiteral("c"), kExchangeTimeoutMs, error)) {
        m_errors.Fail(error);
        return;
    }
    m_halted = false;
}

// Sends nothing to the server, and the connection stays. A core halted by a later access would
// remain halted, as m_running is now false.
bool CGdbRemoteProbe::Disconnect()
{
    m_rtt.Stop();
    m_running = false;
    return m_client.IsOpen();
}

bool CGdbRemoteProbe::Close()
{
    const bool was = m_client.IsOpen();
    m_rtt.Stop();
    // Cleared before the Hold below, so that its end does not send "c" to a server that has just
    // been told to detach.
    m_running = false;
    // Detached, the core runs on without the debugger.
    if (was) {
        Hold hold(*this);
        QByteArray reply;
        QString error;
        if (hold.ok())
            m_client.Request(QByteArrayLiteral("D"), kExchangeTimeoutMs, reply, error);
    }
    m_client.Close();
    return was;
}

bool CGdbRemoteProbe::IsOpen() const
{
    return m_client.IsOpen();
}

// Proves a reset by its effect: a breakpoint goes on the reset handler, the reset is requested,
// the core continues, and its program counter is read at the next stop. One Hold spans these
// steps, and its end lets the core run on from the handler if m_running is set.
bool CGdbRemoteProbe::ResetTarget()
{
    Hold hold(*this);
    if (!hold.ok())
        return false;
    // The core starts from the reset vector of the table it boots from (address 0, where the
    // boot memory lies): a breakpoint there shows whether it went through its reset path.
    quint8 vector[4];
    if (!ReadChunk(kBootResetVector, 4, vector))
        return false;
    // Bit 0 of a vector marks Thumb code and is no part of the address: 0x08000141 stands for a
    // handler at 0x08000140, the value the program counter will show.
    const quint32 handler = qFromLittleEndian<quint32>(vector) & ~1u;
    const QByteArray where = Hex32(handler) + ",2";
    QByteArray reply;
    QByteArray kind;
    // Type 1 is a hardware breakpoint, which also works in flash; type 0, a software one, is the
    // second choice. An error or an empty reply leads on to the next type, a lost connection ends
    // the reset.
    for (const QByteArray &type : {QByteArrayLiteral("1"), QByteArrayLiteral("0")}) {
        if (Exchange('Z' + type + ',' + where, reply, QStringLiteral("set a breakpoint")) && reply == "OK") {
            kind = type;
            break;
        }
        if (!m_client.IsOpen())
            return false;
    }
    quint8 request[4];
    qToLittleEndian(kSysResetRequest, request);
    if (!WriteChunk(kAircr, 4, request)) {
        if (!kind.isEmpty())
            Exchange('z' + kind + ',' + where, reply, QStringLiteral("remove a breakpoint"));
        return false;
    }
    // The reset has been requested by now, but with no breakpoint to stop at, success cannot be
    // shown and is not claimed.
    if (kind.isEmpty())
        return m_errors.Fail(QStringLiteral("the reset was requested and acknowledged (SYSRESETREQ in AIRCR), but whether the "
                                            "target restarted cannot be seen: the GDB server sets no breakpoint at its reset "
                                            "handler 0x%1").arg(handler, 8, 16, QLatin1Char('0')));
    // Running, a reset stops at the handler; a core that went on as before is stopped again.
    QString error;
    QByteArray stop;
    // Resume would do nothing while m_running is false, and it returns no result, so "c" is sent
    // directly and m_halted is kept by hand.
    bool stopped = m_client.Send(QByteArrayLiteral("c"), kExchangeTimeoutMs, error);
    if (stopped) {
        m_halted = false;
        // An empty stop means that the time ran out with the core still running. It is then
        // interrupted, since reading the program counter and removing the breakpoint need a halted
        // core.
        stopped = m_client.WaitStop(kResetSeenMs, stop, error)
                  && (!stop.isEmpty() || m_client.Interrupt(kExchangeTimeoutMs, stop, error));
    }
    if (!stopped)
        return m_errors.Fail(error);
    m_halted = true;
    ++m_halts;
    quint32 pc = 0;
    // A stop alone proves nothing, as a fault or the interrupt above also causes one; the core has
    // to stand exactly at the handler.
    const bool restarted = ReadReg(ARM_REG_R15, pc) && pc == handler;
    // Comes before the verdict, so the breakpoint is removed whether or not the core restarted.
    Exchange('z' + kind + ',' + where, reply, QStringLiteral("remove a breakpoint"));
    if (!restarted)
        return m_errors.Fail(QStringLiteral("the reset was requested and acknowledged (SYSRESETREQ in AIRCR), but the target did "
                                            "not restart: the core did not pass its reset handler at 0x%1 within %2 ms")
                                 .arg(handler, 8, 16, QLatin1Char('0'))
                                 .arg(kResetSeenMs));
    m_errors.Succeeded();
    return true;
}

// Needs a core already halted by the caller's Hold. Short answers are continued where they ended:
// if 10 of 16 bytes come, the next request asks for 6 at address + 10.
bool CGdbRemoteProbe::ReadChunk(quint32 address, int size, quint8 *buffer)
{
    int done = 0;
    while (done < size) {
        const quint32 at = address + quint32(done);
        QByteArray reply;
        if (!Exchange("m" + Hex32(at) + ',' + Hex32(quint32(size - done)), reply,
                      QStringLiteral("read %1 bytes at 0x%2").arg(size - done).arg(at, 8, 16, QLatin1Char('0'))))
            return false;
        QByteArray bytes;
        // A server may answer with fewer bytes than asked; none at all is a failure.
        if (!GdbPacket::FromHex(reply, bytes) || bytes.isEmpty() || bytes.size() > size - done)
            return m_errors.Fail(QStringLiteral("the GDB server answered a read at 0x%1 with \"%2\"")
                            .arg(at, 8, 16, QLatin1Char('0'))
                            .arg(QString::fromLatin1(reply.left(32))));
        // The check above has refused an answer longer than what was asked for, so this copy stays
        // within the buffer.
        memcpy(buffer + done, bytes.constData(), size_t(bytes.size()));
        done += bytes.size();
    }
    return true;
}

// One Hold over the whole loop means that the core cannot change memory between chunks. With 10000
// bytes and chunks of 4096 the transfers are 4096, 4096 and 1808 bytes; a size of 0 makes none and
// succeeds.
bool CGdbRemoteProbe::Chunked(int size, int chunk, const std::function<bool(int, int)> &transfer)
{
    Hold hold(*this);
    if (!hold.ok())
        return false;
    for (int offset = 0; offset < size; offset += chunk) {
        if (!transfer(offset, qMin(chunk, size - offset)))
            return false;
    }
    m_errors.Succeeded();
    return true;
}

// A packet size of 1024 gives chunks of (1024 - 8) / 2 = 508 bytes; with 16384 the result, 8188,
// is cut to kMaxChunk.
bool CGdbRemoteProbe::ReadMem(quint32 address, int size, quint8 *buffer)
{
    // Two hexadecimal digits per byte, and room for the frame.
    return Chunked(size, qBound(1, (m_packetSize - 8) / 2, kMaxChunk), [&](int offset, int n) {
        return ReadChunk(address + quint32(offset), n, buffer + offset);
    });
}

// Needs the caller's Hold. The size in the head counts memory bytes, not characters sent: four
// bytes at 0x20000000 start with "20000000,4:" in either form.
bool CGdbRemoteProbe::WriteChunk(quint32 address, int size, const quint8 *buffer)
{
    const QByteArray data(reinterpret_cast<const char *>(buffer), size);
    const QByteArray head = Hex32(address) + ',' + Hex32(quint32(size)) + ':';
    const QString what = QStringLiteral("write %1 bytes at 0x%2").arg(size).arg(address, 8, 16, QLatin1Char('0'));
    QByteArray reply;
    if (m_binaryWrites != 0) {
        if (!Exchange('X' + head + data, reply, what))
            return false;
        // An empty reply means "unknown packet" just on the first try. Once "X" has been taken it
        // is a failed write, and "M" is not tried. An error reply has already returned above and
        // leaves the question open.
        if (!reply.isEmpty() || m_binaryWrites == 1) {
            m_binaryWrites = 1;
            return reply == "OK" || m_errors.Fail(QStringLiteral("the GDB server answered \"%1\" to a write").arg(QString::fromLatin1(reply.left(32))));
        }
        m_binaryWrites = 0; // an empty reply: the server does not know "X"
    }
    if (!Exchange('M' + head + GdbPacket::ToHex(data), reply, what))
        return false;
    return reply == "OK" || m_errors.Fail(QStringLiteral("the GDB server answered \"%1\" to a write").arg(QString::fromLatin1(reply.left(32))));
}

// The head takes at most 1 + 8 + 1 + 4 + 1 = 15 characters, which the 32 set aside cover together
// with the frame. A packet size of 1024 gives chunks of 496 bytes.
bool CGdbRemoteProbe::WriteMem(quint32 address, int size, const quint8 *buffer)
{
    // Hexadecimal for "M", the worst case; "X" escapes few bytes.
    return Chunked(size, qBound(1, (m_packetSize - 32) / 2, kMaxChunk), [&](int offset, int n) {
        return WriteChunk(address + quint32(offset), n, buffer + offset);
    });
}

bool CGdbRemoteProbe::WriteU32(quint32 address, quint32 value)
{
    quint8 bytes[4];
    // Puts the bytes in the target's order whatever the host's is: 0x12345678 is sent as 78 56 34
    // 12.
    qToLittleEndian(value, bytes);
    return WriteMem(address, 4, bytes);
}

QString CGdbRemoteProbe::Version() const
{
    return m_client.IsOpen() ? QStringLiteral("GDB remote %1:%2").arg(m_host).arg(m_port) : QString();
}

bool CGdbRemoteProbe::ReadReg(ARM_REG reg, quint32 &value)
{
    if (!ArmRegName(reg))
        return false;
    const QString name = QLatin1String(ArmRegName(reg));
    // Looked up before the Hold, so that asking for a register the server lacks does not halt the
    // core.
    const int number = m_registers.Number(name);
    if (number < 0)
        return m_errors.Fail(QStringLiteral("the GDB server has no register %1").arg(name));
    Hold hold(*this);
    if (!hold.ok())
        return false;
    QByteArray reply;
    if (!Exchange('p' + Hex32(quint32(number)), reply, QStringLiteral("read register %1").arg(name)))
        return false;
    QByteArray bytes;
    if (reply.isEmpty()) {
        // No "p": all registers with "g".
        int offset = 0;
        int size = 0;
        // The "g" reply is one block of registers without names, so the value has to be found by
        // its place in the layout.
        if (!m_registers.Offset(number, offset, size))
            return m_errors.Fail(QStringLiteral("register %1 cannot be read from this GDB server").arg(name));
        if (!Exchange(QByteArrayLiteral("g"), reply, QStringLiteral("read the registers")))
            return false;
        QByteArray all;
        // A server may send a shorter block than the layout describes: a register of 4 bytes at
        // offset 60 needs at least 64 bytes.
        if (!GdbPacket::FromHex(reply, all) || all.size() < offset + size)
            return m_errors.Fail(QStringLiteral("the GDB server's register block has no %1").arg(name));
        bytes = all.mid(offset, size);
    } else if (!GdbPacket::FromHex(reply, bytes) || bytes.isEmpty()) {
        return m_errors.Fail(QStringLiteral("the GDB server answered \"%1\" for register %2").arg(QString::fromLatin1(reply.left(32)), name));
    }
    value = 0;
    // The bytes come lowest first, so they are joined from the last one down: 00 01 00 08 becomes
    // 0x08000100. Bytes beyond the fourth are ignored, and missing ones count as zero.
    for (int i = qMin(4, bytes.size()) - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(i));
    m_errors.Succeeded();
    return true;
}

bool CGdbRemoteProbe::RTTStart(quint32 controlBlock)
{
    Hold hold(*this);
    return hold.ok() && m_rtt.Start(*this, controlBlock);
}

bool CGdbRemoteProbe::RTTStop()
{
    m_rtt.Stop();
    return m_client.IsOpen();
}

int CGdbRemoteProbe::RTTRead(int channel, int maxCount, char *buffer)
{
    // Tested before the Hold, so polling a channel while RTT is stopped does not halt the core.
    if (!m_rtt.IsStarted())
        return -1;
    Hold hold(*this);
    return hold.ok() ? m_rtt.Read(*this, channel, maxCount, buffer) : -1;
}

int CGdbRemoteProbe::RTTWrite(int channel, int count, const char *data)
{
    if (!m_rtt.IsStarted())
        return -1;
    // Accesses that RTT makes through this probe nest in this Hold, so the core is halted once for
    // the whole write.
    Hold hold(*this);
    return hold.ok() ? m_rtt.Write(*this, channel, count, data) : -1;
}
