#pragma once

#include <QJsonObject>
#include <QString>

// What every envelope of one session carries and is checked against: the launch options'
// session id, generation and protocol version.
struct EmbeddedSessionIdentity
{
    QString sessionId;
    quint64 generation = 0;
    quint32 protocolVersion = 0;
};

// One accepted envelope from the host.
struct EmbeddedEnvelope
{
    QString type;
    quint64 sequence = 0;
    QJsonObject payload;
};

// The envelope's exact key set (its own text), then identity and sequence, which must be the
// previous received sequence plus one ("Embedded protocol identity or sequence is invalid").
// The result is written only on success.
bool checkEmbeddedEnvelope(const QJsonObject &envelope, const EmbeddedSessionIdentity &identity,
                           quint64 lastReceivedSequence, EmbeddedEnvelope *result, QString *error);

// The envelope the program sends: the 64-bit values as decimal text, the version as a number.
QJsonObject buildEmbeddedEnvelope(const EmbeddedSessionIdentity &identity, quint64 sequence,
                                  const QString &type, const QJsonObject &payload);
