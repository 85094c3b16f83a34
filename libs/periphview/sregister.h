#pragma once

#include "sdata.h"

#include <QList>
#include <QStringList>

class SField;

class PERIPHVIEW_EXPORT SRegister : public SData
{
public:
    uint addressOffset = 0;
    uint size = 0;
    QString access;
    uint resetValue = 0;
    uint resetMask = 0;
    QList<SField *> fields;
    uint value = 0;
    int dim = 0;
    uint dimIncrement = 0;
    QStringList dimIndex;
    int dimPos = 0;
    uint baseAddr = 0;

    SRegister();
    // Deep copy; the copy has dimPos 0 and no base address.
    explicit SRegister(const SRegister *other);
    ~SRegister();
    SRegister(const SRegister &) = delete;
    SRegister &operator=(const SRegister &) = delete;

    uint Addr() const;
    QString AddrDesc() const;
    QString ValueDesc() const;

    // Sets the register value and every field from it.
    void SetValue(uint v);
    // Reads a hexadecimal text; a text that is no 32-bit number sets 0.
    void SetHexValue(const QString &text);
    // Puts every field's value into its bits; bits outside all fields keep their value.
    void MergeChildValue();
    // Puts one field's value into its bits and leaves all other bits as they are.
    void MergeFieldValue(const SField *field);
    void SetBaseAddr(uint addr);
};
