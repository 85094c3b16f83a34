#pragma once

#include "periphview_global.h"

#include <QString>
#include <QStringList>

// The chip models whose register descriptions ship with the program.
enum _enumChipType {
    CHIP_VX100 = 0,
    CHIP_VX200,
    CHIP_VX300,
    CHIP_VX400,
    CHIP_VX500,
    CHIP_VX600,
    CHIP_VX700,
    CHIP_VX800,
    CHIP_VX900,
    CHIP_COUNT
};

// Where the description files of each chip lie: "<program folder>/norvex_svd/<chip>.svd"
// and the reduced ".armsvd" beside it.
class PERIPHVIEW_EXPORT PeriphView
{
public:
    // The description folder with "/" separators and a trailing "/": the one set with
    // SetSvdFolder, else "norvex_svd/" in the program's folder.
    static QString SvdFolder();
    // Points every lookup at another folder (tests, tools); "" restores the program's one.
    // GUI thread only.
    static void SetSvdFolder(const QString &folder);

    static QString GetSvdPath(const QString &chipName);
    static QString GetArmSvdPath(const QString &chipName);
    static QString GetSvdPath(_enumChipType chip);
    static QString GetArmSvdPath(_enumChipType chip);

    // Chip names in _enumChipType order.
    static const QStringList &ChipNames();
    // The name of a chip; empty for a value outside the table.
    static QString ChipName(int chip);
};
