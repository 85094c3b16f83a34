/*
 * Reads the back end's name, host and port from the settings file at each call and passes them to
 * CProbeEndpoint; both probe layers are given this factory rather than a finished back end.
 */
#include "probebackendchoice.h"

#include "apppaths.h"
#include "probeendpoint.h"
#include "probeone.h"
#include "probetwo.h"
#include "pubactions.h"

namespace {
const char kSection[] = "PROBE";
} // namespace

std::unique_ptr<IProbeOneBackend> MakeConfiguredProbeBackend()
{
    CPubActions settings(false);
    const QString file = GetIniFile();
    const QString section = QLatin1String(kSection);
    return CProbeEndpoint::MakeBackend(
        settings.GetString(section, QStringLiteral("BACKEND"), QLatin1String(CProbeEndpoint::kOpenOcdName), file),
        settings.GetString(section, QStringLiteral("HOST"), QLatin1String(CProbeEndpoint::kDefaultHost), file),
        settings.GetString(section, QStringLiteral("PORT"), QString(), file));
}

void InstallProbeBackendChoice()
{
    ProbeOne::SetBackendFactory(&MakeConfiguredProbeBackend);
    // The lambda converts the result to the unique_ptr<IProbeBackend> that this factory has to
    // return.
    ProbeTwo::SetBackendFactory([]() -> std::unique_ptr<IProbeBackend> { return MakeConfiguredProbeBackend(); });
}
