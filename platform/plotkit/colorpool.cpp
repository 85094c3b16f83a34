#include "colorpool.h"

#include <cmath>
#include <iterator>

namespace {

const QRgb kColors[] = {
    0x0072bd, 0xd95319, 0xedb120, 0x7e2f8e, 0x77ac30, 0x4dbeee, 0xa2142f, 0x1f3a93,
    0xe91e63, 0x009688, 0x795548, 0x607d8b, 0xff5722, 0x3f51b5, 0x8bc34a, 0x9c27b0,
};
constexpr int kCount = int(std::size(kColors));

} // namespace

QColor ColorPool::GetColor(int index)
{
    const int slot = ((index % kCount) + kCount) % kCount;
    return QColor(kColors[slot]);
}

int ColorPool::Count()
{
    return kCount;
}

bool ColorPool::AreAlike(QRgb a, QRgb b)
{
    // The "redmean" weighted distance of sRGB colours, a close measure of how far apart the
    // eye sees them; below 100 of at most about 765 two curves are easily taken for each other.
    const double meanRed = (qRed(a) + qRed(b)) / 2.0;
    const double dr = qRed(a) - qRed(b);
    const double dg = qGreen(a) - qGreen(b);
    const double db = qBlue(a) - qBlue(b);
    const double distance = std::sqrt((2.0 + meanRed / 256.0) * dr * dr + 4.0 * dg * dg
                                      + (2.0 + (255.0 - meanRed) / 256.0) * db * db);
    return distance < 100.0;
}
