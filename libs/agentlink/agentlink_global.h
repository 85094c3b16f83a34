/*
 * Exports the library's symbols while AGENTLINK_LIBRARY is defined and imports them otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(AGENTLINK_LIBRARY)
#define AGENTLINK_EXPORT Q_DECL_EXPORT
#else
#define AGENTLINK_EXPORT Q_DECL_IMPORT
#endif
