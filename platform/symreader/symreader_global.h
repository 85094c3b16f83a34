#pragma once

#include <QtGlobal>

// The reader is a static library: its classes need no export or import marks.
#define SYMREADER_EXPORT
