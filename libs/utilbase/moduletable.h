#pragma once

#include "utilbase_global.h"

#include <QString>

// The tools of the family that share this library. A module's name keys its
// single-instance mailbox and names its data folder.
enum enumModuleID {
    MODULE_LAUNCHER = 0,
    MODULE_SERIALTOOL,
    MODULE_NETTOOL,
    MODULE_CANTOOL,
    MODULE_FLASHER,
    MODULE_HEXEDIT,
    MODULE_LOGVIEW,
    MODULE_PLOTTER,
    MODULE_MODBUS,
    MODULE_BLETOOL,
    MODULE_USBTOOL,
    MODULE_CRCTOOL,
    MODULE_ORVANE = 12,
    MODULE_FONTGEN,
    MODULE_IMGCONV,
    MODULE_CODEGEN,
    MODULE_PINMAP,
    MODULE_CLOCKCFG,
    MODULE_BOOTLOADER,
    MODULE_OTASERVER,
    MODULE_SCOPE,
    MODULE_TRACER,
    MODULE_PROFILER,
    MODULE_CALIBRATOR,
    MODULE_HUB = 24, // receives the heartbeat of SingleApplication::enableAutoHeart
    MODULE_LICENSE,
    MODULE_UPDATER,
    MODULE_MQTTTOOL,
    MODULE_LINTER,
    MODULE_DOCVIEW,
    MODULE_TESTER,
    MODULE_BURNER,
    MODULE_MOTORTOOL,
    MODULE_POWERTOOL,
    MODULE_SENSORTOOL,
    MODULE_DISPLAYTOOL,
    MODULE_AUDIOTOOL,
    MODULE_WIFITOOL,
    MODULE_YMODEM = 38,
    MODULE_COUNT
};

// The module's name; "Unknown module" for an id outside 0..38.
UTILBASE_EXPORT QString GetModuleName(int module);
