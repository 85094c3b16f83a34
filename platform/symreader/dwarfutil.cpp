/*
 * Reads single attributes of debug entries through libdw and strips folders from paths; a missing
 * attribute gives null or false.
 */
#include "dwarfutil.h"

#include <dwarf.h>

#include <cstring>

namespace DwarfUtil {

const char *Name(Dwarf_Die *die)
{
    Dwarf_Attribute attr;
    if (!dwarf_attr_integrate(die, DW_AT_name, &attr))
        return nullptr;
    // The text lies in libdw's data, so it lasts only while the debug information is open.
    return dwarf_formstring(&attr);
}

bool TypeDie(Dwarf_Die *die, Dwarf_Die *result)
{
    Dwarf_Attribute attr;
    if (!dwarf_attr_integrate(die, DW_AT_type, &attr))
        return false;
    return dwarf_formref_die(&attr, result) != nullptr;
}

QString BaseName(const char *path)
{
    if (!path)
        return QString();
    const char *slash = std::strrchr(path, '/');
    const char *backslash = std::strrchr(path, '\\');
    // The later separator wins, so "fw/src\main.c" gives "main.c".
    if (backslash && (!slash || backslash > slash))
        slash = backslash;
    return QString::fromUtf8(slash ? slash + 1 : path);
}

} // namespace DwarfUtil
