#pragma once

#include <QString>
#include <QStringList>

// The native options with which the AI desktop host starts the program. Every field keeps
// the value shown here when its option is absent.
struct EmbeddedLaunchOptions
{
    bool embedded = false;
    QString sessionId;
    quint64 generation = 0;
    quint32 protocolVersion = 0;
    quint32 dataSchemaVersion = 0;
    QString pipeName;
    QString dataDir;
};

// A lower-case UUID with hyphens and without braces that is not the nil UUID.
bool isCanonicalUuid(const QString &text);

// Scans the whole argument list (index 0, the program, is skipped) in either mode. On
// failure the record keeps its contents and the error, when given, gets the English text
// that start-up prints before it exits with code 2.
bool parseLaunchOptions(const QStringList &arguments, EmbeddedLaunchOptions *options, QString *error);
