/*
 * Hands the ULINK calls to CProbeSession and keeps one process-wide factory, read anew at each
 * open, so changing it leaves open sessions alone.
 */
#include "probetwo.h"

namespace {
CBackendSwitch<ProbeTwo::BackendFactory> g_backend;
} // namespace

void ProbeTwo::SetBackendFactory(BackendFactory factory)
{
    g_backend.Set(std::move(factory));
}

ProbeTwo::ProbeTwo()
    : CProbeSession(QStringLiteral("ULINK"))
{
}

ProbeTwo::~ProbeTwo() = default;

bool ProbeTwo::OpenULink(int first, int second, QString &error)
{
    return Open(g_backend.Get(), first, second, error);
}

void ProbeTwo::CloseULink()
{
    Close();
}
