/*
 * Checks the envelopes that the host sends and builds those that go back, using one set of key
 * names for both directions. Nothing is remembered between calls: the caller passes the last
 * accepted sequence number and takes the next one from the result.
 */
#include "embeddedenvelope.h"

#include "embeddedfields.h"

#include <limits>

namespace {

constexpr int kMaxTypeLength = 64;
constexpr int kMaxSessionIdLength = 64;

const QString kType = QStringLiteral("type");
const QString kProtocolVersion = QStringLiteral("protocolVersion");
const QString kSessionId = QStringLiteral("sessionId");
const QString kGeneration = QStringLiteral("generation");
const QString kSequence = QStringLiteral("sequence");
const QString kPayload = QStringLiteral("payload");

} // namespace

bool checkEmbeddedEnvelope(const QJsonObject &envelope, const EmbeddedSessionIdentity &identity,
                           quint64 lastReceivedSequence, EmbeddedEnvelope *result, QString *error)
{
    static const QStringList required{kType, kProtocolVersion, kSessionId, kGeneration, kSequence, kPayload};
    if (!checkExactFields(envelope, required, {}, QStringLiteral("protocol envelope"), error))
        return false;

    QString type;
    QString sessionId;
    quint64 version = 0;
    quint64 generation = 0;
    quint64 sequence = 0;
    // The order matters: each field is read before it is compared, and the chain stops at the
    // first failure. After sequence 41 only "42" is accepted, so a repeated 41 or a skipped 43
    // fails. The maximum is excluded before the addition because adding one to it would wrap to 0.
    const bool valid = readBoundedString(envelope, kType, kMaxTypeLength, &type)
                       && readBoundedString(envelope, kSessionId, kMaxSessionIdLength, &sessionId)
                       && readBoundedInteger(envelope, kProtocolVersion,
                                             std::numeric_limits<quint32>::max(), &version)
                       && version == identity.protocolVersion
                       && sessionId == identity.sessionId
                       && readDecimalText(envelope, kGeneration, false, &generation)
                       && generation == identity.generation
                       && readDecimalText(envelope, kSequence, false, &sequence)
                       && lastReceivedSequence < std::numeric_limits<quint64>::max()
                       && sequence == lastReceivedSequence + 1
                       && envelope.value(kPayload).isObject();
    // Every failure after the key check shares one text, so the message does not tell which field
    // was wrong.
    if (!valid) {
        if (error)
            *error = QStringLiteral("Embedded protocol identity or sequence is invalid");
        return false;
    }
    result->type = type;
    result->sequence = sequence;
    result->payload = envelope.value(kPayload).toObject();
    return true;
}

QJsonObject buildEmbeddedEnvelope(const EmbeddedSessionIdentity &identity, quint64 sequence,
                                  const QString &type, const QJsonObject &payload)
{
    // The version is widened to qint64 because QJsonValue has no constructor for unsigned 32-bit
    // numbers; a plain int would turn values above 2147483647 negative.
    return QJsonObject{{kType, type},
                       {kProtocolVersion, qint64(identity.protocolVersion)},
                       {kSessionId, identity.sessionId},
                       {kGeneration, QString::number(identity.generation)},
                       {kSequence, QString::number(sequence)},
                       {kPayload, payload}};
}
