/*
 * Holds the shared enumeration table and formats values with it: 3 gives "3:RUN" if its enumerator
 * is RUN.
 */
#include "enumtable.h"

EnumTable g_enumHandle;

bool IsEnumType(const QString &typeName)
{
    return g_enumHandle.contains(typeName);
}

QString EnumText(const EnumTable &table, const QString &typeName, qint64 value)
{
    const auto it = table.constFind(typeName);
    if (it == table.constEnd())
        return QStringLiteral("%1:").arg(value);
    return QStringLiteral("%1:%2").arg(value).arg(it->value(value));
}
