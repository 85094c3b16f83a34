/*
 * Formats numbers through std::to_chars, whose output does not depend on the locale.
 */
#include "numbertext.h"

#include <charconv>
#include <cmath>

namespace {

template <typename Real>
QString ShortestText(Real value)
{
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, value);
    return QString::fromLatin1(text, int(res.ptr - text));
}

} // namespace

QString NumberText(double value)
{
    return ShortestText(value);
}

QString NumberText(float value)
{
    return ShortestText(value);
}

QString SteppedNumberText(double value)
{
    // Infinity and NaN have no digits to round.
    if (!std::isfinite(value))
        return ShortestText(value);
    char text[64];
    // 14 digits follow the leading one, 15 in all: 0.30000000000000004 becomes
    // 3.00000000000000e-01, read back as 0.3.
    auto res = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
    double rounded = value;
    std::from_chars(text, res.ptr, rounded);
    return ShortestText(rounded);
}
