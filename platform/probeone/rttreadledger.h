#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QtGlobal>

// What a host knows about the bytes it took from SEGGER RTT up buffers with plain memory
// accesses. A read takes the bytes between the read and the write offset and then writes the
// new read offset back; when that write-back is not confirmed (its reply was lost, the link
// stalled) the target may or may not have taken it. Handing the bytes out then would repeat
// them if it had not, dropping them would lose them if it had. So they are held back, and the
// read offset found at the next read tells: its end (the write-back landed: the bytes are
// handed out first) or its start (it did not: the same bytes are read again). Thread-safe.
class CRttReadLedger
{
public:
    // Before new bytes of a channel are read, with the read offset its descriptor holds now:
    // the held bytes become ready when it is the offset written back after them, and are
    // dropped otherwise (still their start: they are read again; anything else: the firmware
    // set its buffers up again).
    void Settle(int channel, quint32 readOffset);
    // The write-back of endOffset after the bytes just read was not confirmed.
    void Hold(int channel, quint32 endOffset, const QByteArray &data);
    // Takes up to max (all for a negative max) of the bytes that are known to be consumed and
    // were not handed out yet.
    QByteArray TakeReady(int channel, int max = -1);
    int ReadyCount(int channel) const;
    // Forgets every channel (a new control block, a new session).
    void Clear();

private:
    struct Entry
    {
        QByteArray ready;
        QByteArray held;
        quint32 end = 0;
    };

    mutable QMutex m_mutex;
    QHash<int, Entry> m_entries;
};
