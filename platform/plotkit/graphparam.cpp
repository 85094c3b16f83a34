/*
 * Compares two plot settings field by field and exactly, so a NaN limit makes a record unequal
 * even to itself.
 */
#include "graphparam.h"

bool GraphParam::operator==(const GraphParam &other) const
{
    return xCount == other.xCount && xTag == other.xTag && min == other.min && max == other.max
           && autoRange == other.autoRange && subMode == other.subMode
           && subCols == other.subCols && lineStyle == other.lineStyle
           && scatterStyle == other.scatterStyle;
}
