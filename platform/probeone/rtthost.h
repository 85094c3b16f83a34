#pragma once

#include "probebackend.h"
#include "rttreadledger.h"

#include <QtGlobal>

// The host side of SEGGER RTT done with a probe's plain memory accesses: after Start it reads
// up channels and writes down channels through the control block's ring descriptors in target
// RAM, as a probe's own RTT host does. Back ends whose probe has no RTT engine of their own
// keep one. Not thread-safe: the owning back end calls it one operation at a time.
class CRttHost
{
public:
    // Checks the identifier and the channel counts of the control block at address.
    bool Start(IProbeBackend &memory, quint32 controlBlock);
    void Stop();
    bool IsStarted() const { return m_controlBlock != 0; }

    // Bytes taken from up channel into buffer (at most maxCount), advancing its read offset;
    // -1 when RTT is not started, the channel does not exist or a transfer fails. Bytes whose
    // read-offset write-back was not confirmed are held back and handed out by a later read
    // once the target shows it took the offset (see CRttReadLedger).
    int Read(IProbeBackend &memory, int channel, int maxCount, char *buffer);
    // Bytes put into down channel (fewer when it is full), advancing its write offset; -1 as
    // for Read.
    int Write(IProbeBackend &memory, int channel, int count, const char *data);

private:
    struct Ring
    {
        quint32 descriptor = 0; // address of the buffer descriptor
        quint32 buffer = 0;
        quint32 size = 0;
        quint32 writeOffset = 0;
        quint32 readOffset = 0;
    };
    // Reads and checks the descriptor of an up (or down) channel.
    bool LoadRing(IProbeBackend &memory, bool up, int channel, Ring &ring) const;

    quint32 m_controlBlock = 0; // 0: not started
    CRttReadLedger m_ledger;
    int m_upCount = 0;
    int m_downCount = 0;
};
