#pragma once

#include <QHash>
#include <QMap>
#include <QString>

// Enumerator value -> enumerator name, of one enumeration type.
using EnumValueMap = QMap<qint64, QString>;
// Enumeration type name -> its values.
using EnumTable = QHash<QString, EnumValueMap>;

// The program's enumeration table. The model-file and register-variable forms fill it on the
// GUI thread; the display types, the variable record and the delegates read it there.
extern EnumTable g_enumHandle;

// True when the type name is an enumeration of g_enumHandle.
bool IsEnumType(const QString &typeName);

// "%1:%2" of the value and its enumerator name when the type is an enumeration of the table
// (the name is empty for a value that is not one of its enumerators); "%1:" otherwise.
QString EnumText(const EnumTable &table, const QString &typeName, qint64 value);
