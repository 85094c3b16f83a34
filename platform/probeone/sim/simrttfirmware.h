#pragma once

#include "simboard.h"

#include <QByteArray>
#include <QList>

#include <memory>

// The firmware side of SEGGER RTT on a simulated board: lays out a control block ("SEGGER
// RTT", up and down buffer descriptors, ring buffers) in the board's RAM, puts bytes into up
// channels and takes what the host wrote into down channels.
class CSimRttFirmware
{
public:
    // Size in bytes of the control block with the given channel counts.
    static int ControlBlockSize(int upCount, int downCount);

    // Places the control block at address and the rings right after it.
    CSimRttFirmware(std::shared_ptr<CSimBoard> board, quint32 address, const QList<int> &upSizes,
                    const QList<int> &downSizes);

    quint32 ControlBlock() const { return m_address; }
    // First address after the control block and its rings.
    quint32 End() const { return m_end; }

    // Bytes written into the up channel; fewer when the ring is full.
    int Put(int channel, const QByteArray &bytes);
    // Everything the host has written into the down channel since the last call.
    QByteArray Take(int channel);

private:
    quint32 Descriptor(bool up, int channel) const;

    std::shared_ptr<CSimBoard> m_board;
    quint32 m_address;
    quint32 m_end = 0;
    int m_upCount;
    int m_downCount;
};
