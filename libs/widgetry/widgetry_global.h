/*
 * Exports marked classes while the library itself is built and imports them in code that uses it.
 */
#pragma once

#include <QtGlobal>

#if defined(WIDGETRY_LIBRARY)
#define WIDGETRY_EXPORT Q_DECL_EXPORT
#else
#define WIDGETRY_EXPORT Q_DECL_IMPORT
#endif
