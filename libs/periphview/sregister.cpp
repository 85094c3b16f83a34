/*
 * Keeps a register's value and the values of its fields in step. SetValue spreads the whole value
 * down into the fields, and the merge methods carry field values back up. Addresses and values are
 * shown in a split hexadecimal form that SetHexValue can read again.
 */
#include "sregister.h"

#include "sfield.h"

namespace {

QString SplitHex(uint v)
{
    const QString digits = QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
    // 0x40021000 becomes "0x4002 1000".
    return QLatin1String("0x") + digits.left(4) + QLatin1Char(' ') + digits.mid(4);
}

} // namespace

SRegister::SRegister() : SData(KindRegister) {}

SRegister::SRegister(const SRegister *other) : SData(KindRegister)
{
    if (!other)
        return;
    CopyData(other);
    addressOffset = other->addressOffset;
    size = other->size;
    access = other->access;
    resetValue = other->resetValue;
    resetMask = other->resetMask;
    value = other->value;
    dim = other->dim;
    dimIncrement = other->dimIncrement;
    dimIndex = other->dimIndex;
    fields.reserve(other->fields.size());
    for (const SField *f : other->fields)
        fields.append(new SField(f));
}

SRegister::~SRegister()
{
    // The fields belong to this register, each copy having its own.
    qDeleteAll(fields);
}

uint SRegister::Addr() const
{
    return baseAddr + addressOffset;
}

QString SRegister::AddrDesc() const
{
    return SplitHex(Addr());
}

QString SRegister::ValueDesc() const
{
    return SplitHex(value);
}

void SRegister::SetValue(uint v)
{
    value = v;
    for (SField *f : qAsConst(fields))
        f->SetValue(v);
}

void SRegister::SetHexValue(const QString &text)
{
    QString digits = text;
    // The blanks go first, so "0x4002 1000" and "40021000" both give 0x40021000.
    digits.remove(QLatin1Char(' '));
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    bool ok = false;
    const uint v = digits.toUInt(&ok, 16);
    SetValue(ok ? v : 0);
}

void SRegister::MergeChildValue()
{
    // Where fields overlap, the later one in the list wins.
    for (const SField *f : qAsConst(fields))
        MergeFieldValue(f);
}

void SRegister::MergeFieldValue(const SField *field)
{
    const uint mask = field->RegisterMask();
    if (!mask)
        return;
    const uint bits = uint(quint64(field->value) << field->lsb) & mask;
    // Writing 3 into [7:4] of 0xA5 clears 0xF0 and sets 0x30, giving 0x35.
    value = (value & ~mask) | bits;
}

void SRegister::SetBaseAddr(uint addr)
{
    baseAddr = addr;
}
