#pragma once

#include "varitem.h"

// What one project file may hold at most: the bounds its reader checks before it keeps
// anything (CProjectParser), and that what adds to a project must keep to so that the project
// can be saved and opened again.
namespace ProjectBounds {

constexpr int MAX_ELEMENTS = 50000;
constexpr int MAX_ATTRIBUTES = 500000;
// Characters of all attribute values and texts together.
constexpr int MAX_TEXT_TOTAL = 16 << 20;
// Custom variables are kept one element each with VarItemInfo::FIELD_COUNT attributes; these
// leave a fifth of the elements and a tenth of the attributes to the windows.
constexpr int MAX_CUSTOM_VARS = 40000;
static_assert(MAX_CUSTOM_VARS * VarItemInfo::FIELD_COUNT <= MAX_ATTRIBUTES - MAX_ATTRIBUTES / 10
                  && MAX_CUSTOM_VARS <= MAX_ELEMENTS - MAX_ELEMENTS / 5,
              "custom variables leave room to the windows");

} // namespace ProjectBounds
