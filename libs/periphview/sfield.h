#pragma once

#include "sdata.h"

#include <QList>

class SEnumValue;

// A bit field of a register; `value` holds the field's bits right-aligned.
class PERIPHVIEW_EXPORT SField : public SData
{
public:
    int msb = 0;
    int lsb = 0;
    QString access;
    QList<SEnumValue *> enumValues;
    uint value = 0;

    SField();
    explicit SField(const SField *other);
    ~SField();
    SField(const SField &) = delete;
    SField &operator=(const SField &) = delete;

    int BitSize() const;
    // Bits of the field that lie within a 32-bit register, at their place in the register.
    uint RegisterMask() const;
    QString BitRange() const;
    bool Fits(quint64 fieldValue) const;

    // Takes the field's bits out of a register value.
    void SetValue(uint regValue);
    // Both setters leave `value` alone when the text is no number or does not fit the field.
    bool SetBitValue(const QString &text);
    bool SetDecValue(const QString &text);

    QString ValueBit() const;
    QString ValueDec() const;
    QString ValueEnum() const;
};
