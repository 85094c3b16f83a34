#pragma once

#include "armreg.h"
#include "probebackend.h"

#include <QString>

// A J-Link back end: the common probe operations plus the driver version, core registers and
// the probe's own SEGGER RTT host.
class IProbeOneBackend : public IProbeBackend
{
public:
    // Empty when unknown.
    virtual QString Version() const = 0;
    virtual bool ReadReg(ARM_REG reg, quint32 &value) = 0;
    // Starts RTT on the control block at address; false when there is none.
    virtual bool RTTStart(quint32 controlBlock) = 0;
    virtual bool RTTStop() = 0;
    // Bytes read from up channel into buffer (at most maxCount); 0 none, negative on error.
    virtual int RTTRead(int channel, int maxCount, char *buffer) = 0;
    // Bytes written to down channel (fewer when the channel is full); negative on error.
    virtual int RTTWrite(int channel, int count, const char *data) = 0;
};
