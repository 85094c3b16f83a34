#include "valuecellfont.h"

namespace {

constexpr int kValueFontWeight = 75;

struct Fonts
{
    QFont base;
    QFont value;
};

} // namespace

const QFont &ValueCellFont()
{
    // Kept to the process's end, never destroyed: a font destroyed with the static objects,
    // after the application and its font engines, would let go of engines already gone.
    static Fonts *fonts = nullptr;
    // A default font is the application's font as it is now: the same font data until the
    // application's font is replaced.
    const QFont now;
    if (!fonts) {
        fonts = new Fonts;
    } else if (now.isCopyOf(fonts->base)) {
        return fonts->value;
    }
    fonts->base = now;
    fonts->value = now;
    fonts->value.setWeight(kValueFontWeight);
    return fonts->value;
}
