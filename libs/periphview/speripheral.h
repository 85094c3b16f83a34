/*
 * Describes one peripheral of a chip and owns its registers.
 */
#pragma once

#include "sdata.h"

#include <QList>

class SRegister;

class PERIPHVIEW_EXPORT SPeripheral : public SData
{
public:
    QString version;
    QString groupName;
    // A change reaches the registers only through InitRegisterBaseAddr.
    uint baseAddress = 0;
    uint size = 0;
    QString access;
    uint blockOffset = 0;
    uint blockSize = 0;
    QString blockUsage;
    QString interruptName;
    uint interruptValue = 0;
    // Owned: the destructor deletes them, so a register belongs to one list only.
    QList<SRegister *> registers;

    SPeripheral();
    explicit SPeripheral(const SPeripheral *other);
    ~SPeripheral();
    SPeripheral(const SPeripheral &) = delete;
    SPeripheral &operator=(const SPeripheral &) = delete;

    // Gives every register the peripheral's base address.
    void InitRegisterBaseAddr();
};
