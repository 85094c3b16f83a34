#pragma once

#include "agentlink_global.h"

#include <QByteArray>

class QJsonDocument;
class QJsonValue;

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

// Whether the value is a whole number beyond 2^53 either way: up to 64 bits the parser keeps it
// exactly, but Qt's JSON objects round it as soon as it is put into another object (and write it
// rounded); beyond 64 bits it is a double already, written back in another form ("1e+20").
// Either way it cannot be sent back as it came.
AGENTLINK_EXPORT bool IsWholeBeyondDoubles(const QJsonValue &value);
