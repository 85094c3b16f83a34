#pragma once

#include "enumtable.h"
#include "varinfolist.h"

#include <QList>
#include <QStringList>

class EnumHandle;
class VarDef;

// What the code-variables tab makes of the debug-information reader's output, without its
// widgets: the item texts of each variable, the records its variable tree collects from them
// and the program's enumeration table. The user-defined tab adds the RTT channel records.

// The 11 texts of one tree item: full name, description (the name), address, size, C type,
// location, "true" or "false", pointer offset, pointer-offset chain joined by "," (the offset
// alone for a pointer without a chain, empty otherwise), bit size, bit offset.
QStringList ModelVarTexts(const VarInfo &info);

// The record of one item's texts (full name first); null when the address or the size does
// not parse or the size is 0.
VarDef *VarDefFromTexts(const QStringList &texts);

// New records of all variables as the tree collects them: nested at "." and "->" (an index
// stays with its name, so array elements stand beside their array), in pre-order, each with
// its direct members in children. An item that yields no record drops its members too.
QList<VarDef *> CollectModelVars(const VarInfoList &infos);

// The five RTT channel records (rtt_channel0 to rtt_channel4) of the user-defined tab.
QList<VarDef *> RttChannelVars();

// The program's enumeration table from the reader's enumerations.
EnumTable EnumTableFrom(const EnumHandle &enums);
