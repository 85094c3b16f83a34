/*
 * Holds one number in 64 raw bits plus a kind tag, and converts, prints and orders it. A float is
 * widened to double when stored, so Real reads both real kinds back the same way. IsLess splits
 * integers into sign and magnitude and sends mixed pairs through CompareWhole, so no 64-bit
 * integer is rounded to double before it is compared.
 */
#include "varvalue.h"

#include "numbertext.h"

#include <cmath>
#include <cstring>

namespace {

// Both powers of two are exact as doubles. They bound the casts to 64-bit integers, which are
// undefined for values out of range.
const double kTwo63 = 9223372036854775808.0;
const double kTwo64 = 18446744073709551616.0;

// -1, 0 or 1 as a whole number compares with a finite or infinite double (not NaN).
int CompareWhole(bool negative, quint64 magnitude, double d)
{
    if (negative) {
        // -magnitude against d.
        if (d >= 0)
            return -1;
        const double m = -d;
        if (m >= kTwo64)
            return 1;
        const quint64 whole = quint64(m);
        if (magnitude != whole)
            return magnitude > whole ? -1 : 1;
        // With equal whole parts the fraction decides: -3 against -3.5 gives m = 3.5 above 3, so
        // the result is 1.
        return m > double(whole) ? 1 : 0;
    }
    if (d < 0)
        return 1;
    if (d >= kTwo64)
        return -1;
    const quint64 whole = quint64(d);
    if (magnitude != whole)
        return magnitude < whole ? -1 : 1;
    return d > double(whole) ? -1 : 0;
}

int CompareWholes(bool aNegative, quint64 a, bool bNegative, quint64 b)
{
    if (aNegative != bNegative)
        return aNegative ? -1 : 1;
    if (a == b)
        return 0;
    // Between two negatives the larger magnitude is the smaller number: for -5 and -3, a < b is
    // false and aNegative true, which gives -1.
    return (a < b) != aNegative ? -1 : 1;
}

} // namespace

VarValue VarValue::FromSigned(qint64 value)
{
    VarValue v;
    v.m_bits = quint64(value);
    v.m_kind = Signed;
    return v;
}

VarValue VarValue::FromUnsigned(quint64 value)
{
    VarValue v;
    v.m_bits = value;
    v.m_kind = Unsigned;
    return v;
}

VarValue VarValue::FromFloat(float value)
{
    VarValue v;
    const double real = double(value);
    std::memcpy(&v.m_bits, &real, sizeof real);
    v.m_kind = Float;
    return v;
}

VarValue VarValue::FromDouble(double value)
{
    VarValue v;
    std::memcpy(&v.m_bits, &value, sizeof value);
    v.m_kind = Double;
    return v;
}

double VarValue::Real() const
{
    double real;
    std::memcpy(&real, &m_bits, sizeof real);
    return real;
}

bool VarValue::IsNan() const
{
    return IsReal() && std::isnan(Real());
}

double VarValue::ToDouble() const
{
    switch (m_kind) {
    case Signed:
        return double(qint64(m_bits));
    case Unsigned:
        return double(m_bits);
    case Float:
    case Double:
        return Real();
    default:
        return 0.0;
    }
}

bool VarValue::IsExactDouble() const
{
    if (!IsInteger())
        return true;
    const double d = ToDouble();
    // The bound comes first because the largest qint64 rounds up to 2^63, which cannot be cast
    // back.
    if (m_kind == Signed)
        return d < kTwo63 && qint64(d) == qint64(m_bits);
    return d < kTwo64 && quint64(d) == m_bits;
}

quint64 VarValue::Bits() const
{
    if (IsInteger())
        return m_bits;
    if (!IsReal() || !std::isfinite(Real()))
        return 0;
    // Halves upward; from 2^52 on every double is whole already.
    const double r = std::fabs(Real()) >= 4503599627370496.0 ? Real() : std::floor(Real() + 0.5);
    const double magnitude = std::fmod(std::fabs(r), kTwo64);
    // The upper half is cast less 2^63, which is then added back as an integer.
    const quint64 m = magnitude >= kTwo63 ? quint64(magnitude - kTwo63) + (quint64(1) << 63)
                                          : quint64(magnitude);
    // Unsigned subtraction wraps to two's complement: -2.5 rounds to -2 and gives 2^64 - 2.
    return r < 0 ? quint64(0) - m : m;
}

QString VarValue::Text() const
{
    switch (m_kind) {
    case Signed:
        return QString::number(qint64(m_bits));
    case Unsigned:
        return QString::number(m_bits);
    case Float:
        return NumberText(float(Real()));
    case Double:
        return NumberText(Real());
    default:
        return QString();
    }
}

bool VarValue::IsLess(const VarValue &other) const
{
    if (!IsValid() || !other.IsValid() || IsNan() || other.IsNan())
        return false;
    const auto wholeOf = [](const VarValue &v, bool &negative, quint64 &magnitude) {
        // Negating as unsigned also gives the lowest qint64 its magnitude, 2^63, where signed
        // negation would overflow.
        negative = v.m_kind == Signed && qint64(v.m_bits) < 0;
        magnitude = negative ? quint64(0) - v.m_bits : v.m_bits;
    };
    bool aNegative = false;
    bool bNegative = false;
    quint64 a = 0;
    quint64 b = 0;
    if (IsInteger() && other.IsInteger()) {
        wholeOf(*this, aNegative, a);
        wholeOf(other, bNegative, b);
        return CompareWholes(aNegative, a, bNegative, b) < 0;
    }
    if (IsReal() && other.IsReal())
        return Real() < other.Real();
    if (IsInteger()) {
        wholeOf(*this, aNegative, a);
        return CompareWhole(aNegative, a, other.Real()) < 0;
    }
    wholeOf(other, bNegative, b);
    // The operands are swapped here, so "less" becomes a positive result.
    return CompareWhole(bNegative, b, Real()) > 0;
}

bool VarValue::operator==(const VarValue &other) const
{
    // Compares bits, not numbers: 0.0 differs from -0.0, and a signed 1 from an unsigned 1.
    return m_kind == other.m_kind && m_bits == other.m_bits;
}
