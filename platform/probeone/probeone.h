#pragma once

#include "armreg.h"
#include "probeonebackend.h"
#include "probesession.h"

#include <QString>

#include <functional>
#include <memory>

// The J-Link probe as the J-Link link adaptor uses it.
//
// Owned by the adaptor. No thread and no signals of its own: every operation runs in the
// caller's thread and returns when done; it may be called from any thread, one operation at
// a time. The back end is chosen process-wide with SetBackendFactory; without one no probe is
// reachable and OpenJLink fails at once with a message saying so.
class ProbeOne : public CProbeSession
{
public:
    using BackendFactory = std::function<std::unique_ptr<IProbeOneBackend>()>;

    // Chooses the back end that the next OpenJLink of any ProbeOne makes; an empty factory
    // chooses none.
    static void SetBackendFactory(BackendFactory factory);

    ProbeOne();
    ~ProbeOne();

    // Opens the probe; the two numbers go to the back end unchanged (the adaptor passes 0, 0).
    bool OpenJLink(int first, int second, QString &error);
    bool CloseJLink();
    using CProbeSession::IsOpen;
    // The driver version, empty when unknown or no probe is open.
    QString GetDllVersion() const;

    // Connect, Disconnect, ResetTarget, ReadMem, WriteMem and WriteU32 come from
    // CProbeSession; these too need a connected target.
    // The register's value; 0 when it cannot be read.
    quint32 ReadReg(ARM_REG reg);
    bool RTTStart(quint32 controlBlock);
    int RTTRead(int channel, int maxCount, char *buffer);
    int RTTWrite(int channel, int count, const char *data);
    bool RTTStop();

private:
    // The back end, which is a J-Link one since this layer made it.
    static IProbeOneBackend &Backend(IProbeBackend &backend);
};
