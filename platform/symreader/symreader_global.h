#pragma once

#include <QtGlobal>

#if defined(SYMREADER_LIBRARY)
#define SYMREADER_EXPORT Q_DECL_EXPORT
#else
#define SYMREADER_EXPORT Q_DECL_IMPORT
#endif
