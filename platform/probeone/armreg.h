#pragma once

// The core registers of an ARM Cortex-M target that ProbeOne::ReadReg reads.
enum ARM_REG {
    ARM_REG_R0 = 0,
    ARM_REG_R1,
    ARM_REG_R2,
    ARM_REG_R3,
    ARM_REG_R4,
    ARM_REG_R5,
    ARM_REG_R6,
    ARM_REG_R7,
    ARM_REG_R8,
    ARM_REG_R9,
    ARM_REG_R10,
    ARM_REG_R11,
    ARM_REG_R12,
    ARM_REG_R13, // SP
    ARM_REG_R14, // LR
    ARM_REG_R15, // PC
    ARM_REG_XPSR,
    ARM_REG_MSP,
    ARM_REG_PSP,
    ARM_REG_PRIMASK,
    ARM_REG_BASEPRI,
    ARM_REG_FAULTMASK,
    ARM_REG_CONTROL,
    ARM_REG_COUNT
};

// The register's name as debug servers give it ("r0", "sp", "pc", "xPSR", "msp", ...); null for
// a value outside the enumeration.
inline const char *ArmRegName(int reg)
{
    static const char *const names[ARM_REG_COUNT] = {
        "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12",
        "sp", "lr", "pc", "xPSR", "msp", "psp", "primask", "basepri", "faultmask", "control"};
    return reg >= 0 && reg < ARM_REG_COUNT ? names[reg] : nullptr;
}
