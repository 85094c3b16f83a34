/*
 * Keeps two groups of bytes per channel: held ones, whose write-back is uncertain, and ready ones,
 * waiting to be handed out. Hold stores the first, Settle turns them into the second or drops
 * them, and TakeReady empties the second. Settle must run before the next Hold of a channel, which
 * replaces what is held.
 */
#include "rttreadledger.h"

#include <QMutexLocker>

void CRttReadLedger::Settle(int channel, quint32 readOffset)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(channel);
    if (it == m_entries.end() || it->held.isEmpty())
        return;
    // After 5 bytes from offset 14 of a 16-byte ring, end is 3: finding 3 keeps them, finding 14
    // drops them to be read again.
    if (readOffset == it->end)
        it->ready += it->held;
    it->held.clear();
}

void CRttReadLedger::Hold(int channel, quint32 endOffset, const QByteArray &data)
{
    if (data.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    Entry &entry = m_entries[channel];
    entry.held = data;
    entry.end = endOffset;
}

QByteArray CRttReadLedger::TakeReady(int channel, int max)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(channel);
    if (it == m_entries.end())
        return QByteArray();
    QByteArray taken;
    if (max < 0 || max >= it->ready.size()) {
        taken.swap(it->ready);
    } else {
        taken = it->ready.left(max);
        it->ready.remove(0, max);
    }
    return taken;
}

int CRttReadLedger::ReadyCount(int channel) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(channel);
    return it == m_entries.constEnd() ? 0 : it->ready.size();
}

void CRttReadLedger::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}
