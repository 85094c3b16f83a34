/*
 * Defines the interface's destructor, which destroying any implementing form also calls.
 */
#include "ivarviewowner.h"

IVarViewOwner::~IVarViewOwner() = default;
