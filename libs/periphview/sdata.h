#pragma once

#include "periphview_global.h"

#include <QString>

// Common part of every node of a register description.
class PERIPHVIEW_EXPORT SData
{
public:
    enum Kind { KindNone = 0, KindField = 2, KindRegister = 3, KindPeripheral = 4, KindDevice = 5 };

    QString name;
    QString description;
    int kind = KindNone;
    bool checked = false;

protected:
    explicit SData(int nodeKind = KindNone) : kind(nodeKind) {}
    // Copies name and description; a copy is never marked for reading.
    void CopyData(const SData *other);
};
