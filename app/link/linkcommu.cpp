#include "linkcommu.h"

#include "packet.h"
#include "packetexchange.h"

#include <QDebug>

#include <cstring>

using PacketFrame::MAX_CHUNK;

CLinkCommu::CLinkCommu(QObject *parent) : CLinkAdaptor(parent)
{
}

CLinkCommu::~CLinkCommu() = default;

bool CLinkCommu::ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs)
{
    out.clear();
    if (size < 0)
        return false;
    const int chunkTimeout = qMin(timeoutMs, READ_CHUNK_TIMEOUT_MS);
    for (int offset = 0; offset < size;) {
        const int n = qMin(MAX_CHUNK, size - offset);
        QByteArray chunk;
        if (!ReadTransact(addr + quint32(offset), n, chunk, chunkTimeout))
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
        if (!WriteTransact(addr + quint32(offset), n, data.mid(offset, n), WRITE_CHUNK_TIMEOUT_MS))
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

bool CLinkCommu::TransactRead(IPacketTransport *transport, quint32 addr, int size,
                              QByteArray &out, int timeoutMs)
{
    if (!transport)
        return false;
    if (!CPacketExchange::Read(*transport, NextSequence(), addr, size, out, timeoutMs, m_lastError)) {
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
    if (!CPacketExchange::Write(*transport, NextSequence(), addr, data.left(size), timeoutMs,
                                m_lastError)) {
        qDebug() << "packet write failed:" << m_lastError;
        return false;
    }
    return true;
}
