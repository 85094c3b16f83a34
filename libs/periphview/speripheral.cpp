/*
 * Copies, owns and deletes a peripheral's registers, and hands them its base address.
 */
#include "speripheral.h"

#include "sregister.h"

SPeripheral::SPeripheral() : SData(KindPeripheral) {}

SPeripheral::SPeripheral(const SPeripheral *other) : SData(KindPeripheral)
{
    if (!other)
        return;
    CopyData(other);
    version = other->version;
    groupName = other->groupName;
    baseAddress = other->baseAddress;
    size = other->size;
    access = other->access;
    blockOffset = other->blockOffset;
    blockSize = other->blockSize;
    blockUsage = other->blockUsage;
    interruptName = other->interruptName;
    interruptValue = other->interruptValue;
    registers.reserve(other->registers.size());
    // Each register is copied with its fields but without a base address; InitRegisterBaseAddr
    // must run before the copies' Addr() is used.
    for (const SRegister *r : other->registers)
        registers.append(new SRegister(r));
}

SPeripheral::~SPeripheral()
{
    qDeleteAll(registers);
}

void SPeripheral::InitRegisterBaseAddr()
{
    for (SRegister *r : qAsConst(registers))
        r->SetBaseAddr(baseAddress);
}
