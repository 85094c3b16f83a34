#pragma once

#include "agentlink_global.h"

#include <QByteArray>

enum StrictJsonScanResult {
    StrictJsonOk = 0,
    StrictJsonSyntaxError = 1,
    StrictJsonDuplicateKey = 2
};

// Checks JSON text from outside the process before it is parsed for use: Qt's parser keeps only
// one value of a repeated key, so this refuses repeated keys in any object and nesting deeper
// than 128 levels. Pure and reentrant.
AGENTLINK_EXPORT StrictJsonScanResult ScanStrictJson(const QByteArray &json);
