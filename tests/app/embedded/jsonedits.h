#pragma once

#include <QJsonObject>

// Copies of a JSON object with one member set or removed, for tables of near-valid messages.
inline QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

inline QJsonObject without(QJsonObject object, const QString &key)
{
    object.remove(key);
    return object;
}
