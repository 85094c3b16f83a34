/*
 * Maps display type indexes to their English and Chinese names and back, through two tables
 * indexed by ShowType.
 */
#include "showtype.h"

#include <QStringList>

namespace {

// The order must follow the ShowType values, since the position is the index: "Hex" at 2 is
// SHOW_HEX.
const char *const kEnglishNames[SHOW_TYPE_COUNT] = {
    "Unsigned", "Signed", "Hex", "Binary", "Ascii", "Real", "Enum",
    "Array-Unsigned8", "Array-Unsigned16", "Array-Unsigned32", "Array-Unsigned64",
    "Array-Signed8", "Array-Signed16", "Array-Signed32", "Array-Signed64",
    "Array-Hex8", "Array-Hex16", "Array-Hex32", "Array-Hex64", "Array-Real"};

const char *const kChineseNames[SHOW_TYPE_COUNT] = {
    "无符号数",
    "有符号数",
    "十六进制",
    "二进制",
    "字符串",
    "实数",
    "枚举",
    "Uint8数组",
    "Uint16数组",
    "Uint32数组",
    "Uint64数组",
    "Int8数组",
    "Int16数组",
    "Int32数组",
    "Int64数组",
    "Hex8数组",
    "Hex16数组",
    "Hex32数组",
    "Hex64数组",
    "Float数组"};

} // namespace

int ShowTypeIndex(const QString &name)
{
    for (int i = 0; i < SHOW_TYPE_COUNT; ++i) {
        if (name == QLatin1String(kEnglishNames[i]))
            return i;
    }
    // An unknown text cannot be told from "Signed": "hex" in lower case also gives 1.
    return SHOW_SIGNED;
}

QString ShowTypeName(int index)
{
    if (index < 0 || index >= SHOW_TYPE_COUNT)
        return QString();
    return QLatin1String(kEnglishNames[index]);
}

QString ShowTypeCnName(int index)
{
    if (index < 0 || index >= SHOW_TYPE_COUNT)
        return QString();
    // These names are not Latin-1, so they are decoded as UTF-8.
    return QString::fromUtf8(kChineseNames[index]);
}

QStringList ShowTypeNames()
{
    QStringList names;
    names.reserve(SHOW_TYPE_COUNT);
    for (const char *name : kEnglishNames)
        names << QLatin1String(name);
    return names;
}

bool IsNumberShowType(int index)
{
    // Every valid index but SHOW_ASCII counts as a number, enum and arrays included.
    return index >= 0 && index < SHOW_TYPE_COUNT && index != SHOW_ASCII;
}

bool IsStringShowType(int index)
{
    return index == SHOW_ASCII;
}
