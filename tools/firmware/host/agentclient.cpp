/*
 * Reads and writes target memory through the packet agent over a local TCP socket. Read and Write
 * split a transfer into chunks, and each chunk becomes one exchange with its own sequence number.
 * CPacketExchange runs that exchange and gets its bytes through this object's SendForAck and
 * ReceiveForAck, which both end in WaitComplete. Received bytes collect in m_buffer, which is
 * shared by these calls and emptied at each new request.
 */
#include "agentclient.h"

#include "packet.h"
#include "packetexchange.h"

#include <QElapsedTimer>
#include <QHostAddress>

using namespace PacketFrame;

namespace {
// How long Connect waits for each answer while the firmware boots.
const int PROBE_TIMEOUT_MS = 200;
}

bool CAgentClient::Connect(quint16 port, QString &error, int timeoutMs, quint32 probeAddr)
{
    Close();
    // Started before the connection is made, so connecting and probing share the one timeoutMs
    // budget.
    QElapsedTimer timer;
    timer.start();
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!m_socket.waitForConnected(timeoutMs)) {
        error = QStringLiteral("cannot connect to 127.0.0.1:%1: %2").arg(port).arg(m_socket.errorString());
        return false;
    }
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // ReadChunk takes its time-out from m_timeoutMs, so it is shortened for the probes and must be
    // restored before either return below.
    const int saved = m_timeoutMs;
    m_timeoutMs = PROBE_TIMEOUT_MS;
    QByteArray probe;
    bool answered = false;
    while (!answered && timer.elapsed() < timeoutMs && IsConnected())
        answered = ReadChunk(probeAddr, 4, probe, error) && probe.size() == 4;
    m_timeoutMs = saved;
    if (!answered) {
        error = QStringLiteral("the agent on port %1 does not answer: %2").arg(port).arg(error);
        Close();
        return false;
    }
    error.clear();
    return true;
}

void CAgentClient::Close()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_socket.abort();
    }
    m_buffer.clear();
}

bool CAgentClient::IsConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

// A reply shorter than size still counts as success here, so callers that need every byte must
// compare out.size(), as Connect and Read do.
bool CAgentClient::ReadChunk(quint32 addr, int size, QByteArray &out, QString &error)
{
    if (size < 1 || size > MAX_CHUNK) {
        error = QStringLiteral("read of %1 bytes does not fit one transaction").arg(size);
        return false;
    }
    const quint8 seq = NextSequence();
    ReadReqPacket request;
    request.Set(addr, quint32(size));
    QByteArray frame;
    if (!CPacketExchange::Exchange(*this, request.Encode(seq), seq, m_timeoutMs, frame, error))
        return false;
    if (!ReadRespPacket().Decode(seq, frame, out)) {
        error = QStringLiteral("malformed read reply %1").arg(QString::fromLatin1(frame.toHex(' ')));
        return false;
    }
    return true;
}

bool CAgentClient::WriteChunk(quint32 addr, const QByteArray &data, QString &error)
{
    return CPacketExchange::Write(*this, NextSequence(), addr, data, m_timeoutMs, error);
}

bool CAgentClient::Read(quint32 addr, int size, QByteArray &out, QString &error)
{
    out.clear();
    // A read of 600 bytes runs as 240, 240 and 120. On failure out keeps the chunks already read,
    // and a size of 0 succeeds without any traffic.
    for (int offset = 0; offset < size;) {
        const int n = qMin(MAX_CHUNK, size - offset);
        QByteArray chunk;
        if (!ReadChunk(addr + quint32(offset), n, chunk, error))
            return false;
        if (chunk.size() != n) {
            error = QStringLiteral("read at 0x%1 returned %2 of %3 bytes")
                        .arg(addr + quint32(offset), 8, 16, QLatin1Char('0'))
                        .arg(chunk.size())
                        .arg(n);
            return false;
        }
        out += chunk;
        offset += n;
    }
    return true;
}

bool CAgentClient::Write(quint32 addr, const QByteArray &data, QString &error)
{
    // Chunks are not undone: if a later one fails, the earlier ones stay written in the target.
    for (int offset = 0; offset < data.size();) {
        const int n = qMin(MAX_CHUNK, data.size() - offset);
        if (!WriteChunk(addr + quint32(offset), data.mid(offset, n), error))
            return false;
        offset += n;
    }
    return true;
}

bool CAgentClient::SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs)
{
    if (!IsConnected())
        return false;
    // Leftover bytes, such as a reply that came after its time-out, are thrown away before sending
    // so that they cannot be taken for the answer to this request.
    m_socket.readAll();
    m_buffer.clear();
    m_socket.write(request);
    return WaitComplete(reply, timeoutMs);
}

bool CAgentClient::ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs)
{
    // Only the bytes the caller has dealt with are removed. If another complete frame already
    // follows them, WaitComplete returns it without waiting.
    m_buffer.remove(0, consumed);
    return WaitComplete(reply, timeoutMs);
}

bool CAgentClient::WaitComplete(QByteArray &reply, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        m_buffer += m_socket.readAll();
        if (IsFrameComplete(m_buffer)) {
            // The reply is the whole buffer, possibly more than one frame, and m_buffer keeps its
            // copy until ReceiveForAck says how much was consumed.
            reply = m_buffer;
            return true;
        }
        // Recomputed from the start of the wait on every pass, so bytes that trickle in cannot
        // extend the time-out.
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0 || !IsConnected())
            return false;
        m_socket.waitForReadyRead(left);
    }
}
