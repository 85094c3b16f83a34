#pragma once

#include <QString>

// The local path named by dropped text that begins with "file:///" ("" for any other text).
// The URL is decoded as a URL (QUrl::toLocalFile: percent escapes, the host part and the
// drive letter on Windows), never by cutting the scheme off; of several URLs, one per line,
// the first counts.
QString DropFilePath(const QString &text);
