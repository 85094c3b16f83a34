/*
 * Exports the library's classes while it is being built and imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(FLOWMODEL_LIBRARY)
#define FLOWMODEL_EXPORT Q_DECL_EXPORT
#else
#define FLOWMODEL_EXPORT Q_DECL_IMPORT
#endif
