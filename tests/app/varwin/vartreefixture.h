#pragma once

#include <QStringList>

// The texts of a small variable set as a debug-information source delivers it, parents before
// members: a struct with a nested struct and a bit field, an array with its elements, a
// pointer with a member reached through it, and a plain scalar. Fields in VarItemInfo order:
// name, desc, addr, size, type, location, isPtr, ptrOffset, ptrOffsets, bitSize, bitOffset,
// then the function description.
inline QList<QStringList> SampleVarTexts()
{
    return {
        {"motor", "电机", "20000100", "16", "struct Motor", "main.c", "false", "0", "", "0", "0", "电机状态"},
        {"motor.pid", "", "20000100", "8", "struct Pid", "main.c", "false", "0", "", "0", "0", ""},
        {"motor.pid.kp", "比例", "20000100", "4", "float", "main.c", "false", "0", "", "0", "0", ""},
        {"motor.pid.ki", "积分", "0x20000104", "4", "float", "main.c", "false", "0", "", "0", "0", ""},
        {"motor.flags", "", "20000108", "4", "struct Flags", "main.c", "false", "0", "", "0", "0", ""},
        {"motor.flags.run", "运行", "20000108", "4", "unsigned int", "main.c", "false", "0", "", "1", "3", ""},
        {"buf", "缓冲", "20000200", "4", "uint8_t[4]", "main.c", "false", "0", "", "0", "0", ""},
        {"buf[0]", "", "20000200", "1", "uint8_t", "main.c", "false", "0", "", "0", "0", ""},
        {"buf[1]", "", "20000201", "1", "uint8_t", "main.c", "false", "0", "", "0", "0", ""},
        {"pm", "指针", "20000300", "4", "struct Motor *", "main.c", "true", "0", "", "0", "0", ""},
        {"pm->speed", "速度", "20000300", "4", "int", "main.c", "true", "12", "12", "0", "0", ""},
        {"counter", "计数", "20000400", "4", "int", "main.c", "false", "0", "", "0", "0", ""},
    };
}
