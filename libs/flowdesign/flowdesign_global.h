/*
 * Exports the marked classes when FLOWDESIGN_LIBRARY is defined, otherwise imports them.
 */
#pragma once

#include <QtGlobal>

#if defined(FLOWDESIGN_LIBRARY)
#define FLOWDESIGN_EXPORT Q_DECL_EXPORT
#else
#define FLOWDESIGN_EXPORT Q_DECL_IMPORT
#endif
