/*
 * Plays packet exchanges on a millisecond clock that is only arithmetic. Sending puts the agent's
 * segments on a line queue with their arrival times; delivery then moves bytes into the buffer
 * until a frame is complete or the deadline is reached, taking the clock along. Receiving again
 * goes on with the same buffer and line.
 */
#include "fakeagenttransport.h"

#include "packet.h"

FakeAgentTransport::FakeAgentTransport(FakePacketAgent *agent) : m_agent(agent)
{
}

qint64 FakeAgentTransport::WireMs(int bytes) const
{
    if (m_bitRate <= 0)
        return 0;
    // Counts ten bits a byte and rounds up: 12 bytes at 115200 take 2 ms.
    return (qint64(bytes) * 10 * 1000 + m_bitRate - 1) / m_bitRate;
}

bool FakeAgentTransport::SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs)
{
    m_timeouts.append(timeoutMs);
    if (m_disconnected)
        return false;
    // Arrivals never decrease along the line, so checking its head is enough.
    while (!m_line.isEmpty() && m_line.first().arrival <= m_now)
        m_line.removeFirst();
    m_buffer.clear();

    const qint64 received = m_now + WireMs(request.size());
    qint64 lineFree = m_line.isEmpty() ? m_now : m_line.last().arrival;
    for (const FakePacketAgent::Segment &segment : m_agent->Respond(request)) {
        // A segment cannot start before the previous one has left the line.
        const qint64 sendAt = qMax(received + segment.delayMs, lineFree);
        lineFree = sendAt + WireMs(segment.bytes.size());
        m_line.append({segment.bytes, lineFree});
    }
    return Deliver(m_now + qMax(0, timeoutMs), reply);
}

bool FakeAgentTransport::ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs)
{
    if (!m_canKeepListening || m_disconnected)
        return false;
    m_buffer.remove(0, consumed);
    return Deliver(m_now + qMax(0, timeoutMs), reply);
}

bool FakeAgentTransport::Deliver(qint64 deadline, QByteArray &reply)
{
    // Byte by byte, so the caller sees the buffer the moment the frame check first accepts it.
    for (;;) {
        if (IsFrameComplete(m_buffer)) {
            reply = m_buffer;
            return true;
        }
        // Arrival is that of the last byte, so a segment ending after the deadline delivers
        // nothing yet.
        if (m_line.isEmpty() || m_line.first().arrival > deadline) {
            m_now = deadline;
            return false;
        }
        Pending &next = m_line.first();
        m_now = qMax(m_now, next.arrival);
        m_buffer.append(next.bytes.at(0));
        next.bytes.remove(0, 1);
        if (next.bytes.isEmpty())
            m_line.removeFirst();
    }
}
