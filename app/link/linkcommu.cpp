#include "linkcommu.h"

#include "packet.h"
#include "packetexchange.h"

#include "packettransport.h"

#include <QDebug>
#include <QElapsedTimer>

#include <cstring>

using PacketFrame::MAX_CHUNK;

CLinkCommu::CLinkCommu(QObject *parent) : CLinkAdaptor(parent)
{
}

CLinkCommu::~CLinkCommu() = default;

bool CLinkCommu::ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs)
{
    // The chunks go into room made once (a caller's reserved room is kept), not into an array
    // grown chunk by chunk.
    out.resize(0);
    if (size < 0)
        return false;
    out.reserve(size);
    QElapsedTimer timer;
    timer.start();
    for (int offset = 0; offset < size;) {
        const int n = qMin(MAX_CHUNK, size - offset);
        QByteArray chunk;
        // A chunk whose reply missed its budget (the target paused, the machine is loaded) is
        // asked once more with the backed-off budget, within the caller's time-out; a read is
        // harmless to repeat.
        bool ok = false;
        for (int attempt = 0; attempt < CHUNK_ATTEMPTS; ++attempt) {
            const qint64 left = attempt == 0 ? timeoutMs : timeoutMs - timer.elapsed();
            if (left < 1)
                break;
            const int budget = ChunkBudget(READ_CHUNK_TIMEOUT_MS, ReadWireBytes(n));
            ok = ReadTransact(addr + quint32(offset), n, chunk, int(qMin<qint64>(left, budget)));
            if (ok || !CPacketExchange::IsNoReply(m_lastError))
                break;
        }
        if (!ok)
            return false;
        // A chunk of another length would shift every byte after it.
        if (chunk.size() != n) {
            m_lastError = QStringLiteral("read of %1 bytes at 0x%2 answered with %3 bytes")
                              .arg(n)
                              .arg(addr + quint32(offset), 8, 16, QLatin1Char('0'))
                              .arg(chunk.size());
            qDebug() << "packet read failed:" << m_lastError;
            return false;
        }
        out.append(chunk);
        offset += n;
    }
    return true;
}

bool CLinkCommu::ReadMem(quint32 addr, int size, unsigned char *dest, int timeoutMs)
{
    if (size > 0 && !dest)
        return false;
    QByteArray out;
    const bool ok = ReadMem(addr, size, out, timeoutMs);
    const int n = qMin(out.size(), qMax(0, size));
    if (n > 0)
        memcpy(dest, out.constData(), size_t(n));
    return ok;
}

bool CLinkCommu::WriteMem(quint32 addr, int size, const QByteArray &data)
{
    // Never send bytes the caller did not give.
    if (size < 0 || size > data.size())
        return false;
    for (int offset = 0; offset < size;) {
        const int n = qMin(MAX_CHUNK, size - offset);
        const quint32 at = addr + quint32(offset);
        const QByteArray chunk = data.mid(offset, n);
        const quint8 firstSeq = quint8(m_seq + 1);
        // A refusal ends the write. Without a usable answer the write may still have landed
        // (only its acknowledgement was lost or late): then it is done; when the target does
        // not hold the bytes, they go out again with the backed-off budget, which is harmless
        // for the same bytes at the same place.
        bool ok = false;
        for (int attempt = 0; attempt < WRITE_CHUNK_ATTEMPTS; ++attempt) {
            ok = WriteTransact(at, n, chunk, ChunkBudget(WriteChunkBaseMs(), WriteWireBytes(n)));
            if (ok || CPacketExchange::IsRefused(m_lastError))
                break;
            if (Landed(at, chunk, firstSeq)) {
                ok = true;
                break;
            }
        }
        if (!ok)
            return false;
        offset += n;
    }
    return true;
}

bool CLinkCommu::Landed(quint32 addr, const QByteArray &chunk, quint8 firstSeq)
{
    if (AcknowledgedSince(firstSeq))
        return true;
    const QString why = m_lastError;
    // One read, in a transaction of its own: the agent answers in order, so its reply comes
    // after the write was carried out, if it arrived at all (its late acknowledgement may come
    // on the way).
    QByteArray back;
    const bool read = ReadTransact(addr, chunk.size(), back, ChunkBudget(READ_CHUNK_TIMEOUT_MS, ReadWireBytes(chunk.size())));
    if (AcknowledgedSince(firstSeq) || (read && back == chunk)) {
        qDebug().noquote() << "packet write at" << QString::number(addr, 16) << "landed though" << why;
        return true;
    }
    m_lastError = why;
    return false;
}

bool CLinkCommu::AcknowledgedSince(quint8 firstSeq) const
{
    for (quint8 seq = firstSeq;; ++seq) {
        if (m_sent[seq].write && m_sent[seq].acknowledged)
            return true;
        if (seq == m_seq)
            return false;
    }
}

bool CLinkCommu::WriteMem(quint32 addr, int size, const unsigned char *src)
{
    if (size < 0 || (size > 0 && !src))
        return false;
    return WriteMem(addr, size, QByteArray(reinterpret_cast<const char *>(src), size));
}

bool CLinkCommu::WriteU32(quint32 addr, quint32 value)
{
    return WriteMem(addr, 4, Le32Bytes(value));
}

int CLinkCommu::ReadWireBytes(int n)
{
    return PacketFrame::READ_REQUEST_SIZE + PacketFrame::HEADER_SIZE + 1 + qMax(0, n);
}

int CLinkCommu::WriteWireBytes(int n)
{
    return PacketFrame::HEADER_SIZE + 5 + qMax(0, n) + PacketFrame::WRITE_REPLY_SIZE;
}

int CLinkCommu::ChunkBudget(int baseMs, int wireBytes) const
{
    QMutexLocker lock(&m_paceMutex);
    double budgetMs = 0;
    if (m_paced) {
        const double perByte = 4 * (m_smoothedUsPerByte + 4 * m_deviationUsPerByte) * qMax(1, wireBytes);
        const double perExchange = 2 * (m_smoothedUs + 4 * m_deviationUs);
        budgetMs = qMax(perByte, perExchange) / 1000.0;
    }
    budgetMs = qMax(budgetMs, double(baseMs)) * (1 << m_backoff);
    return int(qBound(double(baseMs), budgetMs, double(qMax(baseMs, MAX_PACED_CHUNK_TIMEOUT_MS))));
}

void CLinkCommu::NoteExchange(qint64 elapsedUs, int wireBytes, bool ok)
{
    QMutexLocker lock(&m_paceMutex);
    if (!ok) {
        m_backoff = qMin(m_backoff + 1, MAX_BACKOFF_STEPS);
        return;
    }
    m_backoff = 0;
    const double us = double(qMax<qint64>(0, elapsedUs));
    const double sample = us / qMax(1, wireBytes);
    if (!m_paced) {
        m_smoothedUsPerByte = sample;
        m_deviationUsPerByte = sample / 2;
        m_smoothedUs = us;
        m_deviationUs = us / 2;
        m_paced = true;
        return;
    }
    // The estimator of TCP's retransmission timer, per byte moved and per exchange.
    m_deviationUsPerByte = 0.75 * m_deviationUsPerByte + 0.25 * qAbs(m_smoothedUsPerByte - sample);
    m_smoothedUsPerByte = 0.875 * m_smoothedUsPerByte + 0.125 * sample;
    m_deviationUs = 0.75 * m_deviationUs + 0.25 * qAbs(m_smoothedUs - us);
    m_smoothedUs = 0.875 * m_smoothedUs + 0.125 * us;
}

void CLinkCommu::NoteSent(IPacketTransport *transport, quint8 seq, int wireBytes, int replyLength, bool write)
{
    m_sent[seq] = SentRequest{transport->ClockUs(), wireBytes, replyLength, write, false};
}

void CLinkCommu::NoteOtherFrame(IPacketTransport *transport, const QByteArray &frame)
{
    const quint8 seq = quint8(frame.at(1));
    const int behind = quint8(m_seq - seq);
    SentRequest &sent = m_sent[seq];
    const qint64 now = transport->ClockUs();
    // Only the answer to a recent request of ours that is still waiting, whole and intact: a
    // frame with a spoilt sequence number or check byte, or a second copy, proves nothing.
    QByteArray body;
    if (behind < 1 || behind > LATE_REPLY_WINDOW || sent.sentUs < 0
        || now - sent.sentUs > qint64(LATE_REPLY_MAX_MS) * 1000 || frame.size() != sent.replyLength
        || !ReadRespPacket().Decode(seq, frame, body))
        return;
    sent.acknowledged = sent.write && body.size() >= 1 && body.at(0) != 0;
    const qint64 waited = now - sent.sentUs;
    sent.sentUs = -1;
    NoteExchange(waited, sent.wireBytes, true);
    NoteAnswered();
}

bool CLinkCommu::TransactRead(IPacketTransport *transport, quint32 addr, int size,
                              QByteArray &out, int timeoutMs)
{
    if (!transport)
        return false;
    const quint8 seq = NextSequence();
    const int wireBytes = ReadWireBytes(size);
    NoteSent(transport, seq, wireBytes, PacketFrame::HEADER_SIZE + 1 + size, false);
    const qint64 start = transport->ClockUs();
    const bool ok = CPacketExchange::Read(*transport, seq, addr, size, out, timeoutMs, m_lastError,
                                          [&](const QByteArray &frame) { NoteOtherFrame(transport, frame); });
    NoteExchange(transport->ClockUs() - start, wireBytes, ok);
    m_sent[seq].sentUs = -1;
    if (!ok) {
        // The request stays open to a late reply.
        if (CPacketExchange::IsNoReply(m_lastError))
            m_sent[seq].sentUs = start;
        else if (CPacketExchange::IsShortRead(m_lastError))
            NoteHeard();
        qDebug() << "packet read failed:" << m_lastError;
        return false;
    }
    return true;
}

bool CLinkCommu::TransactWrite(IPacketTransport *transport, quint32 addr, int size,
                               const QByteArray &data, int timeoutMs)
{
    if (!transport)
        return false;
    if (size < 0 || size > data.size()) {
        m_lastError = QStringLiteral("write of %1 bytes given %2").arg(size).arg(data.size());
        return false;
    }
    const quint8 seq = NextSequence();
    const int wireBytes = WriteWireBytes(size);
    NoteSent(transport, seq, wireBytes, PacketFrame::WRITE_REPLY_SIZE, true);
    const qint64 start = transport->ClockUs();
    const bool ok = CPacketExchange::Write(*transport, seq, addr, data.left(size), timeoutMs, m_lastError,
                                           [&](const QByteArray &frame) { NoteOtherFrame(transport, frame); });
    NoteExchange(transport->ClockUs() - start, wireBytes, ok);
    m_sent[seq].sentUs = -1;
    m_sent[seq].acknowledged = ok;
    if (!ok) {
        if (CPacketExchange::IsNoReply(m_lastError))
            m_sent[seq].sentUs = start;
        else if (CPacketExchange::IsRefused(m_lastError))
            NoteHeard();
        qDebug() << "packet write failed:" << m_lastError;
        return false;
    }
    return true;
}
