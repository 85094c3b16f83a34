#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// The canonical JSON text of a value: no white space, object members in ascending key order
// (UTF-16 code units), scalars exactly as Qt's compact writer writes them, undefined as null.
// Equal values give equal bytes, whatever the member order they arrived in; the tool-call
// guard keys calls and fingerprints arguments with it.
QByteArray CanonicalJson(const QJsonValue &value);

// The text that names a call towards the access arbiter (owner text and reservation name):
// a string id as it is, any other id as the compact JSON of {"id": id}, e.g. {"id":7}. A call
// of an MCP session has the session id and "/" before it, so that two sessions that number
// their calls alike never share a name.
QString RpcIdText(const QJsonValue &id, const QString &session = QString());
