#include "linkcommu.h"

#include "packet.h"
#include "packetexchange.h"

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
        const QByteArray chunk = data.mid(offset, n);
        // Writing the same bytes to the same place again is harmless: a chunk whose
        // acknowledgement missed its budget is sent again with the backed-off budget; a refused
        // one is not.
        bool ok = false;
        for (int attempt = 0; attempt < WRITE_CHUNK_ATTEMPTS; ++attempt) {
            ok = WriteTransact(addr + quint32(offset), n, chunk, ChunkBudget(WRITE_CHUNK_TIMEOUT_MS, WriteWireBytes(n)));
            if (ok || !CPacketExchange::IsNoReply(m_lastError))
                break;
        }
        if (!ok)
            return false;
        offset += n;
    }
    return true;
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
    if (m_paced)
        budgetMs = 4 * (m_smoothedUsPerByte + 4 * m_deviationUsPerByte) * qMax(1, wireBytes) / 1000.0;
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
    const double sample = double(elapsedUs) / qMax(1, wireBytes);
    if (!m_paced) {
        m_smoothedUsPerByte = sample;
        m_deviationUsPerByte = sample / 2;
        m_paced = true;
        return;
    }
    // The estimator of TCP's retransmission timer, per byte moved.
    m_deviationUsPerByte = 0.75 * m_deviationUsPerByte + 0.25 * qAbs(m_smoothedUsPerByte - sample);
    m_smoothedUsPerByte = 0.875 * m_smoothedUsPerByte + 0.125 * sample;
}

bool CLinkCommu::TransactRead(IPacketTransport *transport, quint32 addr, int size,
                              QByteArray &out, int timeoutMs)
{
    if (!transport)
        return false;
    QElapsedTimer timer;
    timer.start();
    const bool ok = CPacketExchange::Read(*transport, NextSequence(), addr, size, out, timeoutMs, m_lastError);
    NoteExchange(timer.nsecsElapsed() / 1000, ReadWireBytes(size), ok);
    if (!ok) {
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
    QElapsedTimer timer;
    timer.start();
    const bool ok = CPacketExchange::Write(*transport, NextSequence(), addr, data.left(size), timeoutMs,
                                           m_lastError);
    NoteExchange(timer.nsecsElapsed() / 1000, WriteWireBytes(size), ok);
    if (!ok) {
        qDebug() << "packet write failed:" << m_lastError;
        return false;
    }
    return true;
}
