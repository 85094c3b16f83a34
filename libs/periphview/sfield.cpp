/*
 * Converts a field's value between its place in the register, its right-aligned form and the texts
 * shown or typed. RegisterMask clips to 32 bits, while BitSize gives the declared width that Fits
 * and ValueBit use.
 */
#include "sfield.h"

#include "senumvalue.h"

namespace {

QString WithoutBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace

SField::SField() : SData(KindField) {}

SField::SField(const SField *other) : SData(KindField)
{
    if (!other)
        return;
    CopyData(other);
    msb = other->msb;
    lsb = other->lsb;
    access = other->access;
    value = other->value;
    enumValues.reserve(other->enumValues.size());
    for (const SEnumValue *e : other->enumValues)
        enumValues.append(new SEnumValue(e));
}

SField::~SField()
{
    qDeleteAll(enumValues);
}

int SField::BitSize() const
{
    return msb - lsb + 1;
}

uint SField::RegisterMask() const
{
    if (lsb > msb || lsb > 31 || msb < 0)
        return 0;
    const int low = qMax(lsb, 0);
    const int high = qMin(msb, 31);
    // For [7:4] this is (1 << 4) - 1 = 0xF, moved to 0xF0 below. The 64-bit type lets a full
    // 32-bit field shift by 32.
    const quint64 bits = (quint64(1) << (high - low + 1)) - 1;
    return uint(bits << low);
}

QString SField::BitRange() const
{
    return QStringLiteral("[%1:%2]").arg(msb).arg(lsb);
}

bool SField::Fits(quint64 fieldValue) const
{
    const int width = BitSize();
    if (width <= 0)
        return false;
    if (width >= 64)
        return true;
    // A 3-bit field takes 0 to 7; widths of 64 and more return earlier because such a shift is
    // undefined.
    return fieldValue < (quint64(1) << width);
}

void SField::SetValue(uint regValue)
{
    const uint mask = RegisterMask();
    // With [7:4], 0xA5 gives 0xA0 >> 4 = 10.
    value = mask ? (regValue & mask) >> qMax(lsb, 0) : 0;
}

bool SField::SetBitValue(const QString &text)
{
    QString digits = WithoutBlanks(text);
    // Accepts the form ValueBit writes: "b0101" is read as 5.
    digits.remove(QLatin1Char('b'));
    digits.remove(QLatin1Char('B'));
    bool ok = false;
    const quint64 v = digits.toULongLong(&ok, 2);
    // The 32-bit limit matters for fields declared wider, where Fits alone would let too much
    // through.
    if (!ok || v > 0xFFFFFFFFull || !Fits(v))
        return false;
    value = uint(v);
    return true;
}

bool SField::SetDecValue(const QString &text)
{
    bool ok = false;
    const quint64 v = WithoutBlanks(text).toULongLong(&ok, 10);
    if (!ok || v > 0xFFFFFFFFull || !Fits(v))
        return false;
    value = uint(v);
    return true;
}

QString SField::ValueBit() const
{
    return QLatin1Char('b') + QString::number(value, 2).rightJustified(BitSize(), QLatin1Char('0'));
}

QString SField::ValueDec() const
{
    return QString::number(value);
}

QString SField::ValueEnum() const
{
    for (const SEnumValue *e : enumValues) {
        // The first match wins; without one the text stays empty.
        if (e->value == value)
            return QStringLiteral("%1 (%2)").arg(e->name, e->description);
    }
    return QString();
}
