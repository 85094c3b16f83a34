/*
 * Copies an enumerated value; a null source leaves the defaults.
 */
#include "senumvalue.h"

SEnumValue::SEnumValue(const SEnumValue *other)
{
    if (!other)
        return;
    CopyData(other);
    value = other->value;
}
