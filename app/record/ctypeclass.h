#pragma once

#include <QString>

// Classification of C type names from the debug information into display types. Keil's
// spellings ("uint16_t", "unsigned short", "u8", ...) and GCC's ("short unsigned int",
// "long long unsigned int", "long int", ...) classify alike.

// "Unsigned", "Signed", "Real" or "".
QString ClassifyCType(const QString &typeName);
// English display type name for a C type: "" for arrays, "Enum" for a type of g_enumHandle.
QString CTypeShowType(const QString &typeName);
// The same; the length in bytes does not change the result (the callers that have a length
// at hand pass it along).
QString CTypeShowType(const QString &typeName, int length);
// The C boolean type ("bool", "_Bool", qualifiers aside): it holds 0 or 1 only.
bool IsBoolCType(const QString &typeName);
// Byte size of the type a "pointer to " type points to; 0 when not a pointer type or unknown.
int PointerTargetSize(const QString &typeName);
