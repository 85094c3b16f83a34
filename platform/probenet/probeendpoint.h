#pragma once

#include "probeonebackend.h"

#include <QString>

#include <memory>

// Which debug server the J-Link and ULINK probe layers reach, and where: OpenOCD's Tcl RPC
// port (the default, 127.0.0.1:6666) or a GDB server. Made from the setting texts of the
// probe section of the settings file.
class CProbeEndpoint
{
public:
    enum Kind { OpenOcd, GdbRemote };

    // The setting texts: the back end ("openocd", "gdb"), the host and the port.
    static constexpr char kOpenOcdName[] = "openocd";
    static constexpr char kGdbName[] = "gdb";
    static constexpr char kDefaultHost[] = "127.0.0.1";
    static constexpr int kOpenOcdPort = 6666;
    static constexpr int kGdbPort = 3333;

    // An empty text takes the default (the kind's own port for an empty port); an unknown
    // back end or a port that is no number from 1 to 65535 is an error.
    static bool FromSettings(const QString &backend, const QString &host, const QString &port,
                             CProbeEndpoint &endpoint, QString &error);
    // The back end for the setting texts; for texts in error one whose open fails with the
    // reason, so the user sees what to mend.
    static std::unique_ptr<IProbeOneBackend> MakeBackend(const QString &backend, const QString &host,
                                                          const QString &port);

    std::unique_ptr<IProbeOneBackend> MakeBackend() const;

    Kind kind = OpenOcd;
    QString host = QLatin1String(kDefaultHost);
    int port = kOpenOcdPort;
};
