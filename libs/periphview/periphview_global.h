/*
 * Exports the library's symbols when it is built, imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(PERIPHVIEW_LIBRARY)
#define PERIPHVIEW_EXPORT Q_DECL_EXPORT
#else
#define PERIPHVIEW_EXPORT Q_DECL_IMPORT
#endif
