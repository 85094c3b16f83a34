#pragma once

#include "probeonebackend.h"

#include <memory>

// The debug server behind the J-Link and ULINK links, chosen in the program's settings file,
// section "PROBE": "BACKEND" ("openocd", the default, or "gdb"), "HOST" (default 127.0.0.1) and
// "PORT" (default 6666 for OpenOCD's Tcl port, 3333 for a GDB server). The settings are read
// at every open, so a change takes effect at the next connect.

// The back end the settings name now; for settings in error one whose open fails with the
// reason.
std::unique_ptr<IProbeOneBackend> MakeConfiguredProbeBackend();
// Makes both probe layers open the configured back end.
void InstallProbeBackendChoice();
