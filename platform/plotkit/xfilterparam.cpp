/*
 * Checks a filter's settings and compares a sample with its reference value; the five comparisons
 * share one tolerance test.
 */
#include "xfilterparam.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRelativeTolerance = 1e-6;

bool NearlyEqual(double a, double b)
{
    // Lets equal infinities match, which the finite check below would refuse.
    if (a == b)
        return true;
    const double scale = std::max(std::fabs(a), std::fabs(b));
    // The band scales with the values: near 0.1 it is 1e-7 wide, while against 0 an ordinary
    // nonzero value never matches.
    return std::isfinite(scale) && std::fabs(a - b) <= scale * kRelativeTolerance;
}

} // namespace

bool XFilterParam::IsValid() const
{
    return filterType == 0 && !refName.isEmpty() && refType >= RefGreater && refType <= RefLess
           && std::isfinite(refValue);
}

bool XFilterParam::CheckMatch(double value) const
{
    if (std::isnan(value) || std::isnan(refValue))
        return false;
    const bool equal = NearlyEqual(value, refValue);
    switch (refType) {
    case RefGreater:
        // With a reference of 100, a value of 100.00005 counts as equal, so ">" refuses it and
        // ">=" takes it.
        return value > refValue && !equal;
    case RefGreaterEqual:
        return value > refValue || equal;
    case RefEqual:
        return equal;
    case RefLessEqual:
        return value < refValue || equal;
    case RefLess:
        return value < refValue && !equal;
    }
    return false;
}

bool XFilterParam::operator==(const XFilterParam &other) const
{
    return filterType == other.filterType && refName == other.refName
           && refType == other.refType && refValue == other.refValue;
}
