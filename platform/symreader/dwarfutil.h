#pragma once

#include <elfutils/libdw.h>

#include <QString>

// Small readers of DIE attributes shared by the type table and the variable scanner
// (CDieAttributes reads many attributes of one entry at once).
namespace DwarfUtil {

// The name of a DIE, looking through DW_AT_specification and DW_AT_abstract_origin;
// null when it has none.
const char *Name(Dwarf_Die *die);

// The DIE that the DW_AT_type attribute names; false when there is none.
bool TypeDie(Dwarf_Die *die, Dwarf_Die *result);

// The file name without its folders.
QString BaseName(const char *path);

} // namespace DwarfUtil
