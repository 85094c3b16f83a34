#pragma once

#include "widgetry_global.h"

#include <QString>

// One file of a flash-programming job as the binary file list holds it. The used part of
// the file is the half-open byte range [start, end); 0 to 0 means the whole file.
class WIDGETRY_EXPORT BinInfo
{
public:
    BinInfo();
    BinInfo(const QString &addr, const QString &crc, const QString &path, int start, int end);
    BinInfo(const BinInfo &other);
    BinInfo &operator=(const BinInfo &other);
    ~BinInfo();

    QString addr;
    QString crc;
    QString path;
    int start = 0;
    int end = 0;
};
