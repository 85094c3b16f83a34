/*
 * Defines the shared parameter instance, which starts with its struct's defaults.
 */
#include "globalparams.h"

GlobalParams g_globalParams;
