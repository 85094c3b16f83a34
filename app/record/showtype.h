#pragma once

#include <QString>

// Display types of a variable. The index is what every conversion of VarDef switches on;
// the English name is what the views pass around and what ShowTypeIndex compares.
enum ShowType {
    SHOW_UNSIGNED = 0,
    SHOW_SIGNED = 1,
    SHOW_HEX = 2,
    SHOW_BINARY = 3,
    SHOW_ASCII = 4,
    SHOW_REAL = 5,
    SHOW_ENUM = 6,
    SHOW_ARRAY_U8 = 7,
    SHOW_ARRAY_U16 = 8,
    SHOW_ARRAY_U32 = 9,
    SHOW_ARRAY_U64 = 10,
    SHOW_ARRAY_S8 = 11,
    SHOW_ARRAY_S16 = 12,
    SHOW_ARRAY_S32 = 13,
    SHOW_ARRAY_S64 = 14,
    SHOW_ARRAY_HEX8 = 15,
    SHOW_ARRAY_HEX16 = 16,
    SHOW_ARRAY_HEX32 = 17,
    SHOW_ARRAY_HEX64 = 18,
    SHOW_ARRAY_REAL = 19,
    SHOW_TYPE_COUNT = 20
};

// Index of an English display type name (exact, case-sensitive); SHOW_SIGNED for any other text.
int ShowTypeIndex(const QString &name);
// English name of an index; "" outside 0..19.
QString ShowTypeName(int index);
// Chinese display name of an index (the text VarDef::SetShowTypeIndex stores); "" outside 0..19.
// The names are used exactly as listed, whatever language the user interface runs in.
QString ShowTypeCnName(int index);
// The twenty English names in index order.
QStringList ShowTypeNames();

bool IsNumberShowType(int index);
bool IsStringShowType(int index);
