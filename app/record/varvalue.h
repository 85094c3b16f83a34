#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One value as the C type of its variable holds it: a whole number of up to 64 bits, signed or
// unsigned, a float or a double; or no value at all (a variable not read yet). A value keeps
// its own bits, so a 64-bit integer beyond 2^53 stays exact where a double would round it.
// Statistics compare values exactly across kinds; text is made from it with Text (full
// precision) or by the record's display type (VarDef::FormatValue).
class VarValue
{
public:
    enum Kind : quint8 { None, Signed, Unsigned, Float, Double };

    constexpr VarValue() = default;
    static VarValue FromSigned(qint64 value);
    static VarValue FromUnsigned(quint64 value);
    static VarValue FromFloat(float value);
    static VarValue FromDouble(double value);

    Kind GetKind() const { return m_kind; }
    bool IsValid() const { return m_kind != None; }
    bool IsInteger() const { return m_kind == Signed || m_kind == Unsigned; }
    bool IsReal() const { return m_kind == Float || m_kind == Double; }
    bool IsNan() const;

    // The nearest double (0 for no value).
    double ToDouble() const;
    // ToDouble is the value itself (every float and double, a whole number up to 2^53 and
    // some beyond).
    bool IsExactDouble() const;
    // The whole number as 64 bits in two's complement; a float or double is rounded, halves
    // upward, and reduced modulo 2^64 (not finite: 0).
    quint64 Bits() const;
    // The bits of an integer as the C type holds them; meaningful for the integer kinds only.
    qint64 SignedValue() const { return qint64(m_bits); }
    quint64 UnsignedValue() const { return m_bits; }

    // Full precision: a whole number in decimal, a float or double in the shortest text that
    // reads back to the same value of its type ("-0", "nan", "inf" and "-inf" included); ""
    // for no value.
    QString Text() const;

    // Exact order of the numbers, whatever their kinds; a NaN and no value are unordered.
    bool IsLess(const VarValue &other) const;
    // The same kind and the same bits.
    bool operator==(const VarValue &other) const;
    bool operator!=(const VarValue &other) const { return !(*this == other); }

private:
    double Real() const;

    // An integer's bits, or a float's or double's bits as a double.
    quint64 m_bits = 0;
    Kind m_kind = None;
};

Q_DECLARE_TYPEINFO(VarValue, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(VarValue)
