/*
 * One named value a field can take; copied only through the pointer constructor.
 */
#pragma once

#include "sdata.h"

class PERIPHVIEW_EXPORT SEnumValue : public SData
{
public:
    uint value = 0;

    SEnumValue() = default;
    explicit SEnumValue(const SEnumValue *other);
    SEnumValue(const SEnumValue &) = delete;
    SEnumValue &operator=(const SEnumValue &) = delete;
};
