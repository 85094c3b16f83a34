/*
 * Answers read and write requests from a byte array that stands for RAM. Respond decodes a
 * request, logs it, takes the armed fault if there is one, carries out the access and returns the
 * reply as timed segments; sending them and keeping their delays is up to the caller. One mutex
 * guards the image, the settings, the fault state and the log, which the answering thread shares
 * with the thread that sets up and inspects the agent.
 */
#include "fakepacketagent.h"

#include "agentcodec.h"
#include "packet.h"

#include <QMutexLocker>

using namespace PacketFrame;

FakePacketAgent::FakePacketAgent(quint32 ramBase, int ramSize)
    : m_base(ramBase), m_ram(qMax(0, ramSize), '\0')
{
}

int FakePacketAgent::RamSize() const
{
    QMutexLocker locker(&m_mutex);
    return m_ram.size();
}

bool FakePacketAgent::InRange(quint32 addr, int size) const
{
    // Needs m_mutex held by the caller. In 64 bits an address below the base gives a negative
    // offset instead of wrapping round. In a 256-byte image, offset 248 with size 8 just fits (256
    // <= 256), while size 9 is refused.
    const qint64 offset = qint64(addr) - qint64(m_base);
    return size >= 0 && offset >= 0 && offset + size <= m_ram.size();
}

void FakePacketAgent::SetMemory(quint32 addr, const QByteArray &bytes)
{
    QMutexLocker locker(&m_mutex);
    // The range must lie within the image. Replacing as many bytes as are given keeps the image's
    // size unchanged.
    Q_ASSERT(InRange(addr, bytes.size()));
    m_ram.replace(int(addr - m_base), bytes.size(), bytes);
}

QByteArray FakePacketAgent::Memory(quint32 addr, int size) const
{
    QMutexLocker locker(&m_mutex);
    if (!InRange(addr, size))
        return QByteArray();
    return m_ram.mid(int(addr - m_base), size);
}

void FakePacketAgent::SetReplyDelay(int ms)
{
    QMutexLocker locker(&m_mutex);
    m_delayMs = qMax(0, ms);
}

void FakePacketAgent::SetStampedReads(bool on)
{
    QMutexLocker locker(&m_mutex);
    m_stamped = on;
}

void FakePacketAgent::InjectFault(Fault fault, int frames)
{
    QMutexLocker locker(&m_mutex);
    m_fault = fault;
    m_faultFrames = frames;
}

void FakePacketAgent::ClearFaults()
{
    // No lock here: InjectFault takes the mutex, which is not recursive, so locking it first would
    // deadlock.
    InjectFault(FAULT_NONE, 0);
}

// Called with m_mutex held. With a count of 2, the first call returns the fault and leaves 1, the
// second returns it and disarms it, and the third gets FAULT_NONE. A negative count is never
// lowered.
FakePacketAgent::Fault FakePacketAgent::TakeFault()
{
    if (m_fault == FAULT_NONE || m_faultFrames == 0)
        return FAULT_NONE;
    const Fault fault = m_fault;
    if (m_faultFrames > 0 && --m_faultFrames == 0)
        m_fault = FAULT_NONE;
    return fault;
}

QList<FakePacketAgent::Request> FakePacketAgent::Requests() const
{
    QMutexLocker locker(&m_mutex);
    // Returns a copy, so the caller can walk through it while further requests are logged.
    return m_requests;
}

int FakePacketAgent::RequestCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests.size();
}

void FakePacketAgent::ClearRequests()
{
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
}

QByteArray FakePacketAgent::Frame(quint8 seq, quint8 command, const QByteArray &body)
{
    return CAgentCodec::ReplyFrame(seq, command, body);
}

QByteArray FakePacketAgent::Pattern(int size, int seed)
{
    QByteArray bytes(qMax(0, size), '\0');
    // Seed 250 gives 250, 1, 8 and so on, wrapping at 256.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

bool FakePacketAgent::TakeFrame(QByteArray &stream, QByteArray &frame)
{
    return CAgentCodec::TakeFrame(stream, frame);
}

QList<FakePacketAgent::Segment> FakePacketAgent::Respond(const QByteArray &request)
{
    QMutexLocker locker(&m_mutex);
    AgentRequest decoded;
    // Leaves before the log and the fault count, so a malformed request neither shows up in
    // Requests() nor uses up a fault.
    if (!CAgentCodec::DecodeRequest(request, decoded))
        return {};
    Request req;
    req.seq = decoded.seq;
    req.command = decoded.command;
    req.addr = decoded.addr;
    req.size = decoded.size;
    m_requests.append(req);

    // Taken once per decoded request, even if it does not suit the command: FAULT_NACK is used up
    // by a read without any effect.
    const Fault fault = TakeFault();
    if (fault == FAULT_NO_REPLY)
        return {};

    QByteArray body;
    if (req.command == CMD_READ) {
        if (InRange(req.addr, req.size) && m_stamped) {
            // The request was appended above, so its index is the size minus 1. Byte i carries
            // byte i % 4 of that index: stamp 258 yields 2, 1, 0, 0, 2, 1 and so on. ClearRequests
            // starts the numbers at 0 again.
            const quint32 stamp = quint32(m_requests.size() - 1);
            for (int i = 0; i < req.size; ++i)
                body.append(char(stamp >> (8 * (i % 4))));
        } else if (InRange(req.addr, req.size)) {
            body = m_ram.mid(int(req.addr - m_base), req.size);
        }
        if (fault == FAULT_SHORT_PAYLOAD && !body.isEmpty())
            body.chop(1);
    } else {
        // Every command other than CMD_READ is handled as a write.
        const bool ok = fault != FAULT_NACK && InRange(req.addr, req.size);
        if (ok)
            m_ram.replace(int(req.addr - m_base), req.size, decoded.data);
        body.append(char(ok ? 1 : 0));
    }

    // Must come after the write: here the memory has already changed, whereas FAULT_NO_REPLY
    // returned before touching it.
    if (fault == FAULT_LOST_REPLY)
        return {};
    quint8 seq = req.seq;
    // Wraps within a byte, so 255 is followed by 0.
    if (fault == FAULT_WRONG_SEQUENCE)
        seq = quint8(seq + 1);
    QByteArray reply = Frame(seq, req.command, body);
    if (fault == FAULT_BAD_CHECKSUM)
        reply[3] = char(~quint8(reply.at(3)));
    if (fault == FAULT_SHORT_FRAME)
        reply.chop(2);

    QList<Segment> segments;
    if (fault == FAULT_STALE_FIRST) {
        // Same shape as the real answer, other bytes: a caller that takes it reads garbage.
        QByteArray stale = req.command == CMD_READ ? QByteArray(body.size(), char(0xEE))
                                                   : QByteArray(1, char(1));
        segments.append({Frame(quint8(req.seq - 1), req.command, stale), m_delayMs});
    }
    // The real answer trails the stale one, so the caller has to keep listening for it.
    segments.append({reply, fault == FAULT_STALE_FIRST ? m_delayMs + 5 : m_delayMs});
    // Trailing bytes carry this request's sequence number, never the next one's: nothing can
    // tell a reply with the next number from the real answer to it.
    QByteArray trailing;
    // The cut-off head declares 245 bytes but brings 8, so a reader that believes it waits for 237
    // that do not come. The noise strings are built with explicit lengths because one begins with
    // a zero byte, at which a plain C string would end.
    if (fault == FAULT_TRAIL_LATE_REPLY)
        trailing = Frame(req.seq, req.command, QByteArray(body.size(), char(0xEE)));
    else if (fault == FAULT_TRAIL_HEAD)
        trailing = Frame(req.seq, CMD_READ, QByteArray(240, char(0xEE))).left(8);
    else if (fault == FAULT_TRAIL_NOISE)
        trailing = QByteArray("\r\nreset\r\n", 9) + QByteArray("\0h", 2) + char(req.seq);
    if (!trailing.isEmpty())
        segments.append({trailing, m_delayMs + kTrailingDelayMs});
    return segments;
}
