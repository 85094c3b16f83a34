#pragma once

#include "agentlink_global.h"

#include <QByteArray>

class QJsonDocument;

enum StrictJsonScanResult {
    StrictJsonOk = 0,
    StrictJsonSyntaxError = 1,
    StrictJsonDuplicateKey = 2
};

// Checks JSON text from outside the process before it is parsed for use: Qt's parser keeps only
// one value of a repeated key, so this refuses repeated keys in any object and nesting deeper
// than 128 levels. Pure and reentrant. With StrictJsonOk and a document given, the document is
// the parsed text, so the caller need not parse it again.
AGENTLINK_EXPORT StrictJsonScanResult ScanStrictJson(const QByteArray &json,
                                                     QJsonDocument *document = nullptr);
