#include "valuecellfont.h"

namespace {

constexpr int kValueFontWeight = 75;

} // namespace

const QFont &ValueCellFont()
{
    static QFont base;
    static QFont value;
    static bool made = false;
    // A default font is the application's font as it is now: the same font data until the
    // application's font is replaced.
    const QFont now;
    if (!made || !now.isCopyOf(base)) {
        base = now;
        value = now;
        value.setWeight(kValueFontWeight);
        made = true;
    }
    return value;
}
