/*
 * Copies a node's texts but leaves its kind alone.
 */
#include "sdata.h"

void SData::CopyData(const SData *other)
{
    name = other->name;
    description = other->description;
    checked = false;
}
