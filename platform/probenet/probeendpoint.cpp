/*
 * Turns the probe section's setting texts into a back end object. FromSettings checks and fills in
 * the kind, host and port; MakeBackend then builds the matching probe class without connecting it.
 * Bad settings still yield an object, so callers need no null check and learn the reason when they
 * open it.
 */
#include "probeendpoint.h"

#include "gdbremoteprobe.h"
#include "openocdprobe.h"
#include "probesettingerror.h"

bool CProbeEndpoint::FromSettings(const QString &backend, const QString &host, const QString &port,
                                  CProbeEndpoint &endpoint, QString &error)
{
    // Case and surrounding blanks do not matter: " GDB " selects the GDB server.
    const QString kind = backend.trimmed().toLower();
    if (kind.isEmpty() || kind == QLatin1String(kOpenOcdName)) {
        endpoint.kind = OpenOcd;
    } else if (kind == QLatin1String(kGdbName)) {
        endpoint.kind = GdbRemote;
    } else {
        error = QStringLiteral("the probe back end \"%1\" is unknown; set \"%2\" or \"%3\"")
                    .arg(backend, QLatin1String(kOpenOcdName), QLatin1String(kGdbName));
        return false;
    }
    endpoint.host = host.trimmed().isEmpty() ? QLatin1String(kDefaultHost) : host.trimmed();
    if (port.trimmed().isEmpty()) {
        // Depends on the kind set above: an empty port gives 6666 for OpenOCD and 3333 for GDB.
        endpoint.port = endpoint.kind == OpenOcd ? kOpenOcdPort : kGdbPort;
        return true;
    }
    bool ok = false;
    endpoint.port = port.trimmed().toInt(&ok);
    // On this failure endpoint has already been changed, so it is only usable when the result is
    // true.
    if (!ok || endpoint.port < 1 || endpoint.port > 65535) {
        error = QStringLiteral("the probe port \"%1\" is no number from 1 to 65535").arg(port);
        return false;
    }
    return true;
}

std::unique_ptr<IProbeOneBackend> CProbeEndpoint::MakeBackend() const
{
    if (kind == GdbRemote)
        return std::make_unique<CGdbRemoteProbe>(host, port);
    return std::make_unique<COpenOcdProbe>(host, port);
}

std::unique_ptr<IProbeOneBackend> CProbeEndpoint::MakeBackend(const QString &backend, const QString &host,
                                                              const QString &port)
{
    CProbeEndpoint endpoint;
    QString error;
    if (!FromSettings(backend, host, port, endpoint, error))
        return std::make_unique<CProbeSettingError>(error);
    return endpoint.MakeBackend();
}
