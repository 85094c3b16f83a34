#pragma once

#include <QString>
#include <QtGlobal>

// What every debug-probe back end does: open the probe, connect to the target at an
// interface clock, reach its memory and reset it. The probe layers call one operation at a
// time, from whichever thread holds the link; a back end keeps no thread of its own.
class IProbeBackend
{
public:
    virtual ~IProbeBackend();

    // The two numbers are passed on as the caller gave them.
    virtual bool Open(int first, int second, QString &error) = 0;
    virtual bool Connect(unsigned int clockHz, QString &error) = 0;
    virtual bool Disconnect() = 0;
    virtual bool Close() = 0;
    // False once the probe is gone (unplugged) or closed.
    virtual bool IsOpen() const = 0;
    virtual bool ResetTarget() = 0;
    // True only when all size bytes were transferred.
    virtual bool ReadMem(quint32 address, int size, quint8 *buffer) = 0;
    virtual bool WriteMem(quint32 address, int size, const quint8 *buffer) = 0;
    virtual bool WriteU32(quint32 address, quint32 value) = 0;
    // Why the last operation failed, for back ends that can tell; empty otherwise.
    virtual QString LastError() const;
};
