#pragma once

#include "symreader_global.h"

#include <QHash>
#include <QMap>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

// The enumerations of a firmware file: enumeration type name (the C type text that the
// variables of that type carry) to a table of enumerator value to enumerator name.
// Readers on any thread may use it while one thread replaces its contents.
class SYMREADER_EXPORT EnumHandle
{
public:
    using ValueTable = QMap<qint64, QString>;

    EnumHandle() = default;
    EnumHandle(const EnumHandle &other);
    EnumHandle &operator=(const EnumHandle &other);

    void Clear();
    bool IsEmpty() const;
    int Count() const;
    QStringList TypeNames() const;
    bool Contains(const QString &typeName) const;

    // Replaces the value table of one enumeration.
    void SetValues(const QString &typeName, const ValueTable &values);
    // The value table of an enumeration, empty when the type is not known.
    ValueTable Values(const QString &typeName) const;
    // The enumerator name of a value, empty when the type or the value is not known.
    QString ValueName(const QString &typeName, qint64 value) const;

private:
    QHash<QString, ValueTable> Snapshot() const;

    mutable QReadWriteLock m_lock;
    QHash<QString, ValueTable> m_enums;
};
