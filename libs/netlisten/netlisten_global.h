/*
 * Exports the library's symbols when it is built, imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(NETLISTEN_LIBRARY)
#define NETLISTEN_EXPORT Q_DECL_EXPORT
#else
#define NETLISTEN_EXPORT Q_DECL_IMPORT
#endif
