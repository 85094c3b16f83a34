#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// Ordered key/value pairs, written one "key=value" line each.
using KeyValueEntries = QList<QPair<QString, QString>>;

// Reads a strict key=value file that holds exactly the known keys (each once). Failure
// codes are the prefix followed by ":READ_FAILED", ":SIZE_INVALID" or ":FORMAT_INVALID";
// the values are replaced only on success.
bool readKeyValueFile(const QString &path, const QStringList &knownKeys,
                      QMap<QString, QString> *values, QString *error, const QString &codePrefix);

// Writes the entries in list order through writeFileAtomically with the same prefix.
bool writeKeyValueFile(const QString &path, const KeyValueEntries &entries, QString *error,
                       const QString &codePrefix);
