/*
 * Turns a module id into its fixed name by a bounds-checked table lookup.
 */
#include "moduletable.h"

namespace {

// Indexed by enumModuleID, so the order must match the enum: "orvane" stands at 12 and "hub" at
// 24. A missing last entry would be a null pointer.
const char *const kModuleNames[MODULE_COUNT] = {
    "launcher",  "serialtool", "nettool",    "cantool",    "flasher",   "hexedit",
    "logview",   "plotter",    "modbus",     "bletool",    "usbtool",   "crctool",
    "orvane",    "fontgen",    "imgconv",    "codegen",    "pinmap",    "clockcfg",
    "bootloader", "otaserver", "scope",      "tracer",     "profiler",  "calibrator",
    "hub",       "license",    "updater",    "mqtttool",   "linter",    "docview",
    "tester",    "burner",     "motortool",  "powertool",  "sensortool", "displaytool",
    "audiotool", "wifitool",   "ymodem"};

} // namespace

QString GetModuleName(int module)
{
    if (module < 0 || module >= MODULE_COUNT)
        return QStringLiteral("Unknown module");
    return QString::fromLatin1(kModuleNames[module]);
}
