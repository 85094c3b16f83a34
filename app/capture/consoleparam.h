#pragma once

#include <QString>

// The console settings a project keeps (as "encode", "checkTStamp", "sync2File" and
// "syncFilePath"; the send mode is not stored, so a loaded project starts in local mode).
struct ConsoleParam
{
    int sendMode = 0;            // 0 local interpreter, 1 down the RTT channel
    QString encode = QStringLiteral("GBK"); // "GBK" or "UTF8"
    bool checkTStamp = false;    // time stamps in the view
    bool sync2File = false;      // mirror the lines to the sync file
    QString syncFilePath;

    // The encoding a text names, in the form the console and the project file use: "GBK" or
    // "UTF8". Case and surrounding blanks do not matter, and "UTF-8" counts as "UTF8". Any
    // other text gives "" (no known encoding).
    static QString KnownEncoding(const QString &text);
};
