// ScanStrictJson on arbitrary bytes: no crash, no read past the input, no memory lost (also not
// inside Qt's parser), and an "ok" only for what Qt's parser takes.
#include "strictjson.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Not copied: a read past the end of the input is an address-sanitizer report.
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const StrictJsonScanResult result = ScanStrictJson(json);
    if (result == StrictJsonSyntaxError)
        return 0;
    if (result == StrictJsonDuplicateKey)
        return 0;   // Qt itself would lose memory on such input; the unit tests cover the verdict
    if (result != StrictJsonOk)
        abort();

    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isNull())
        abort();
    // Qt writes no repeated keys and keeps the nesting, so its own output must pass.
    if (ScanStrictJson(document.toJson(QJsonDocument::Compact)) != StrictJsonOk)
        abort();
    return 0;
}
