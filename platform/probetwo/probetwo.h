#pragma once

#include "probebackend.h"
#include "probesession.h"

#include <QString>

#include <functional>
#include <memory>

// The ULINK probe as the ULINK link adaptor uses it.
//
// Owned by the adaptor. No thread and no signals of its own: every operation runs in the
// caller's thread and returns when done; it may be called from any thread, one operation at
// a time. The back end is chosen process-wide with SetBackendFactory; without one no probe is
// reachable and OpenULink fails at once with a message saying so.
class ProbeTwo : public CProbeSession
{
public:
    using BackendFactory = std::function<std::unique_ptr<IProbeBackend>()>;

    // Chooses the back end that the next OpenULink of any ProbeTwo makes; an empty factory
    // chooses none.
    static void SetBackendFactory(BackendFactory factory);

    ProbeTwo();
    ~ProbeTwo();

    // Opens the probe; the two numbers go to the back end unchanged.
    bool OpenULink(int first, int second, QString &error);
    void CloseULink();
    // Connect, Disconnect, ResetTarget, ReadMem, WriteMem and WriteU32 come from
    // CProbeSession.
};
