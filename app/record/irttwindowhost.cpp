/*
 * Holds the interface's out-of-line destructor; the operations come from the implementing class.
 */
#include "irttwindowhost.h"

IRttWindowHost::~IRttWindowHost() = default;
