/*
 * Keeps the enumeration tables behind a read-write lock that each public method takes for its own
 * access. Getters return copies, so a result stays valid when another thread then replaces the
 * contents. Two calls in a row may see different contents.
 */
#include "enumhandle.h"

EnumHandle::EnumHandle(const EnumHandle &other)
    : m_enums(other.Snapshot())
{
}

EnumHandle &EnumHandle::operator=(const EnumHandle &other)
{
    if (this != &other) {
        // The copy is taken before the own lock, so the two locks are never held together and
        // crossing assignments on two threads cannot deadlock.
        const QHash<QString, ValueTable> enums = other.Snapshot();
        QWriteLocker locker(&m_lock);
        m_enums = enums;
    }
    return *this;
}

QHash<QString, EnumHandle::ValueTable> EnumHandle::Snapshot() const
{
    QReadLocker locker(&m_lock);
    return m_enums;
}

void EnumHandle::Clear()
{
    QWriteLocker locker(&m_lock);
    m_enums.clear();
}

bool EnumHandle::IsEmpty() const
{
    QReadLocker locker(&m_lock);
    return m_enums.isEmpty();
}

int EnumHandle::Count() const
{
    QReadLocker locker(&m_lock);
    return m_enums.size();
}

QStringList EnumHandle::TypeNames() const
{
    QReadLocker locker(&m_lock);
    QStringList names = m_enums.keys();
    names.sort();
    return names;
}

bool EnumHandle::Contains(const QString &typeName) const
{
    QReadLocker locker(&m_lock);
    return m_enums.contains(typeName);
}

void EnumHandle::SetValues(const QString &typeName, const ValueTable &values)
{
    QWriteLocker locker(&m_lock);
    m_enums.insert(typeName, values);
}

EnumHandle::ValueTable EnumHandle::Values(const QString &typeName) const
{
    QReadLocker locker(&m_lock);
    return m_enums.value(typeName);
}

QString EnumHandle::ValueName(const QString &typeName, qint64 value) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_enums.constFind(typeName);
    // The iterator points into the hash, so the name is copied out while the lock is still held.
    return it == m_enums.constEnd() ? QString() : it->value(value);
}
