/*
 * Exports the library's classes while it is being built and imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(FLOWRUNNER_LIBRARY)
#define FLOWRUNNER_EXPORT Q_DECL_EXPORT
#else
#define FLOWRUNNER_EXPORT Q_DECL_IMPORT
#endif
