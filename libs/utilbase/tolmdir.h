#pragma once

#include "utilbase_global.h"

#include <QString>

class UTILBASE_EXPORT TolmDir
{
public:
    // Creates the folder with its parents when missing; true when it exists afterwards.
    static bool MKDir(const QString &path);
};
