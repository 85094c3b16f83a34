/*
 * Base defaults: no source matches another, and renewing changes nothing.
 */
#include "ivarsource.h"

IVarSource::~IVarSource() = default;

bool IVarSource::SameVariables(const IVarSource &) const
{
    return false;
}

void IVarSource::RenewMade()
{
}
