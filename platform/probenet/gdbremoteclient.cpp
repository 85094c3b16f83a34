/*
 * Carries on GDB remote exchanges over one byte stream. Outgoing payloads are framed, kept in
 * m_lastFrame for a repeat and written out, while incoming bytes gather in the stream's buffer
 * until NextPacket can cut a packet from it. Request, Interrupt and TakeStop sort these packets
 * into replies, console output and stop replies, and m_stop holds a stop reply that came while
 * something else was awaited. Failures on an open connection end in Broken, which closes it, so
 * the caller has to connect again.
 */
#include "gdbremoteclient.h"

#include "gdbpacket.h"

bool CGdbRemoteClient::Connect(const QString &host, int port, int timeoutMs, QString &error)
{
    // A new connection begins with acknowledgements on, whatever the last one had agreed, and a
    // kept frame or stop reply from the old server must not leak into it.
    m_ackMode = true;
    m_lastFrame.clear();
    m_resends = 0;
    m_retransmits = 0;
    m_stop.clear();
    return m_stream.Connect(host, port, timeoutMs, error);
}

void CGdbRemoteClient::Close()
{
    m_stream.Close();
    m_stop.clear();
}

bool CGdbRemoteClient::IsOpen() const
{
    return m_stream.IsOpen();
}

// Returns false so that a caller can fail in one statement. Closing also drops a stop reply set
// aside, which would mean nothing on the next connection.
bool CGdbRemoteClient::Broken(const QString &why, QString &error)
{
    error = why;
    Close();
    return false;
}

bool CGdbRemoteClient::WriteFrame(const QByteArray &frame, const QDeadlineTimer &deadline, QString &error)
{
    QString why;
    if (!m_stream.Write(frame, deadline, why))
        return Broken(QStringLiteral("GDB server: %1").arg(why), error);
    return true;
}

bool CGdbRemoteClient::NextPacket(const QDeadlineTimer &deadline, QByteArray &payload, QString &error)
{
    for (;;) {
        QByteArray &buffer = m_stream.Buffer();
        int lead = 0;
        bool resend = false;
        // Steps over acknowledgements and stray bytes up to the next "$": with "+$OK#9a" in the
        // buffer, lead ends at 1. Several "-" in one run lead to a single repeat.
        while (lead < buffer.size() && buffer.at(lead) != '$') {
            if (buffer.at(lead) == '-' && m_ackMode)
                resend = true;
            ++lead;
        }
        buffer.remove(0, lead);
        if (resend) {
            // After the interrupt byte there is no frame to repeat, so a "-" is a failure at once.
            // Otherwise three repeats go out and the fourth "-" ends the exchange.
            if (m_lastFrame.isEmpty() || ++m_resends > kMaxRetransmits)
                return Broken(QStringLiteral("the GDB server at %1 rejected a packet %2 times").arg(Peer()).arg(m_resends), error);
            ++m_retransmits;
            if (!WriteFrame(m_lastFrame, deadline, error))
                return false;
            continue;
        }
        int consumed = 0;
        const GdbPacket::Scan scan = GdbPacket::Take(buffer, payload, consumed);
        if (scan == GdbPacket::Scan::Complete) {
            buffer.remove(0, consumed);
            return !m_ackMode || WriteFrame(QByteArrayLiteral("+"), deadline, error);
        }
        if (scan == GdbPacket::Scan::BadChecksum) {
            buffer.remove(0, consumed);
            // Without acknowledgements there is no way to ask for the packet again, so a damaged
            // one ends the connection; with them, "-" requests another copy.
            if (!m_ackMode)
                return Broken(QStringLiteral("the GDB server at %1 sent a packet with a bad checksum").arg(Peer()), error);
            if (!WriteFrame(QByteArrayLiteral("-"), deadline, error))
                return false;
            continue;
        }
        // Reached when the frame is still incomplete, so this limits how far the buffer grows
        // while its end is awaited.
        if (buffer.size() > kMaxFrame)
            return Broken(QStringLiteral("the GDB server at %1 sent a packet larger than %2 bytes").arg(Peer()).arg(kMaxFrame), error);
        QString why;
        if (!m_stream.ReadMore(deadline, why)) {
            // A stream still open after a failed read means the deadline passed; a closed one
            // means the transport failed and why says how.
            return Broken(m_stream.IsOpen() ? QStringLiteral("the GDB server at %1 did not answer in time").arg(Peer())
                                            : QStringLiteral("GDB server: %1").arg(why),
                          error);
        }
    }
}

bool CGdbRemoteClient::Request(const QByteArray &payload, int timeoutMs, QByteArray &reply, QString &error,
                               bool replyIsStop)
{
    // A value of -1 would make a QDeadlineTimer that never expires, hence the lower bound of 1 ms.
    // The one deadline covers the write, repeats and packets passed over.
    const QDeadlineTimer deadline(qMax(1, timeoutMs));
    if (!m_stream.IsOpen()) {
        error = QStringLiteral("the GDB server at %1 is not connected").arg(Peer());
        return false;
    }
    m_lastFrame = GdbPacket::Frame(payload);
    m_resends = 0;
    if (!WriteFrame(m_lastFrame, deadline, error))
        return false;
    for (;;) {
        if (!NextPacket(deadline, reply, error))
            return false;
        if (GdbPacket::IsConsoleOutput(reply))
            continue;
        // For "?" the stop reply is the answer; elsewhere it is kept, the newest replacing an
        // older one, and the wait for the real reply goes on.
        if (!replyIsStop && GdbPacket::IsStopReply(reply)) {
            m_stop = reply;
            continue;
        }
        return true;
    }
}

bool CGdbRemoteClient::Send(const QByteArray &payload, int timeoutMs, QString &error)
{
    const QDeadlineTimer deadline(qMax(1, timeoutMs));
    if (!m_stream.IsOpen()) {
        error = QStringLiteral("the GDB server at %1 is not connected").arg(Peer());
        return false;
    }
    // A stop reply from before this packet would otherwise be taken for the stop that follows the
    // resume.
    m_stop.clear();
    m_lastFrame = GdbPacket::Frame(payload);
    m_resends = 0;
    if (!WriteFrame(m_lastFrame, deadline, error))
        return false;
    if (!m_ackMode)
        return true;
    // The acknowledgement, or a "-" for which the frame goes out again.
    for (;;) {
        QByteArray &buffer = m_stream.Buffer();
        const int plus = buffer.indexOf('+');
        const int minus = buffer.indexOf('-');
        // The mark that came first decides, so a "-" ahead of a "+" still causes a repeat.
        if (minus >= 0 && (plus < 0 || minus < plus)) {
            buffer.remove(0, minus + 1);
            if (++m_resends > kMaxRetransmits)
                return Broken(QStringLiteral("the GDB server at %1 rejected a packet %2 times").arg(Peer()).arg(m_resends), error);
            ++m_retransmits;
            if (!WriteFrame(m_lastFrame, deadline, error))
                return false;
            continue;
        }
        if (plus >= 0) {
            // With "+$T05#b9" in the buffer just the "+" goes: a target that stops at once has its
            // stop reply left for TakeStop.
            buffer.remove(0, plus + 1);
            return true;
        }
        QString why;
        if (!m_stream.ReadMore(deadline, why)) {
            return Broken(m_stream.IsOpen() ? QStringLiteral("the GDB server at %1 did not acknowledge in time").arg(Peer())
                                            : QStringLiteral("GDB server: %1").arg(why),
                          error);
        }
    }
}

bool CGdbRemoteClient::Interrupt(int timeoutMs, QByteArray &stop, QString &error)
{
    const QDeadlineTimer deadline(qMax(1, timeoutMs));
    if (!WriteFrame(QByteArrayLiteral("\x03"), deadline, error))
        return false;
    // The interrupt is a bare byte, not a frame. Forgetting the last frame keeps a later "-" from
    // sending an old "c" again.
    m_lastFrame.clear();
    for (;;) {
        QByteArray packet;
        if (!NextPacket(deadline, packet, error))
            return false;
        if (GdbPacket::IsStopReply(packet)) {
            stop = packet;
            // The caller has this stop now; an older one left here would be reported as a new stop
            // later.
            m_stop.clear();
            return true;
        }
    }
}

bool CGdbRemoteClient::TakeStop(QByteArray &stop, QString &error)
{
    stop.clear();
    QString why;
    if (!m_stream.ReadAvailable(why))
        return Broken(QStringLiteral("GDB server: %1").arg(why), error);
    // Whole frames that came while the target ran: a stop reply, console output.
    for (;;) {
        QByteArray payload;
        int consumed = 0;
        QByteArray &buffer = m_stream.Buffer();
        // A look ahead that removes nothing: a frame still under way stays in the buffer for a
        // later call instead of being waited for.
        if (buffer.indexOf('$') < 0 || GdbPacket::Take(buffer, payload, consumed) == GdbPacket::Scan::Incomplete)
            break;
        // The frame is already here, so the time is for writing the acknowledgement, or for a new
        // copy after a bad checksum.
        const QDeadlineTimer deadline(1000);
        if (!NextPacket(deadline, payload, error))
            return false;
        if (GdbPacket::IsStopReply(payload))
            m_stop = payload;
    }
    // This may also be a stop that Request set aside earlier. Clearing it afterwards makes each
    // stop reported once.
    stop = m_stop;
    m_stop.clear();
    return true;
}

bool CGdbRemoteClient::WaitStop(int timeoutMs, QByteArray &stop, QString &error)
{
    const QDeadlineTimer deadline(qMax(1, timeoutMs));
    for (;;) {
        // Looking before reading returns a stop that is already buffered without waiting for more
        // bytes.
        if (!TakeStop(stop, error))
            return false;
        if (!stop.isEmpty())
            return true;
        QString why;
        if (!m_stream.ReadMore(deadline, why)) {
            if (!m_stream.IsOpen())
                return Broken(QStringLiteral("GDB server: %1").arg(why), error);
            return true;
        }
    }
}
