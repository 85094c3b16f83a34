// The bytes a host sends, read the way the embedded client reads them: frames taken off a
// buffer that grows by reads of varying size, each body scanned and parsed, the envelope
// checked against the session's identity and sequence, and the payload given to the parser of
// its type (whatever the session's state, so every parser is reached). No crash, no read past
// the input, no undefined conversion, no memory lost, and each accepted record within its
// bounds. The first input byte sets the read size.
#include "embeddedenvelope.h"
#include "embeddedframe.h"
#include "embeddedhostmessages.h"
#include "resourcecontext.h"
#include "strictjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// Whether every whole number of the value is one a double holds exactly. Qt's JSON objects round
// a larger one as soon as it is put into another object (and its writer writes it rounded), so
// the program sends its 64-bit numbers as decimal text; only payloads the program could hold
// are echoed below.
bool NumbersHeldExactly(const QJsonValue &value)
{
    if (IsWholeBeyondDoubles(value))
        return false;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!NumbersHeldExactly(it.value()))
                return false;
        }
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray()) {
            if (!NumbersHeldExactly(item))
                return false;
        }
    }
    return true;
}

void parsePayload(const QString &type, const QJsonObject &payload)
{
    QString error;
    if (type == QLatin1String("host_context")) {
        HostContextMessage message;
        if (parseHostContext(payload, &message, &error)) {
            check(message.mcpToken.size() == 64 && isEmbeddedTheme(message.theme));
            for (const QString &required : embeddedRequiredCapabilities())
                check(message.acceptedCapabilities.contains(required));
        }
    } else if (type == QLatin1String("attached")) {
        AttachedMessage message;
        if (parseAttached(payload, &message, &error))
            check(message.widthPhysical > 0 && message.heightPhysical > 0 && message.dpiX >= 24
                  && message.dpiX <= 768 && message.dpiY >= 24 && message.dpiY <= 768);
    } else if (type == QLatin1String("appearance_changed")) {
        AppearanceMessage message;
        if (parseAppearanceChanged(payload, &message, &error))
            check(isEmbeddedTheme(message.theme));
    } else if (type == QLatin1String("visibility_changed")) {
        VisibilityMessage message;
        if (parseVisibilityChanged(payload, &message, &error))
            check(!message.reason.isEmpty() && message.reason.size() <= 128);
    } else if (type == QLatin1String("close_response")) {
        CloseResponseMessage message;
        if (parseCloseResponse(payload, &message, &error))
            check(message.requestId.size() == 36);
    } else if (type == QLatin1String("shutdown")) {
        ShutdownMessage message;
        if (parseShutdown(payload, &message, &error))
            check(message.deadlineMs >= 1 && message.deadlineMs <= 60000);
    } else if (type == QLatin1String("ping")) {
        QString nonce;
        if (parsePing(payload, &nonce, &error))
            check(!nonce.isEmpty() && nonce.size() <= 64);
    } else if (type == QLatin1String("focus_request")) {
        QString id;
        if (parseFocusRequest(payload, &id, &error))
            check(isFocusRequestId(id));
    } else {
        // The client validates contexts too (before sending them); any object must be safe.
        QByteArray digest;
        if (resourceContextDigest(payload, &digest, &error))
            check(digest.size() == 64);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    EmbeddedSessionIdentity identity;
    identity.sessionId = QStringLiteral("6f1c2a4e-8b3d-4c5e-9f7a-1b2c3d4e5f60");
    identity.generation = 7;
    identity.protocolVersion = 1;

    const size_t readSize = 1 + size_t(data[0]) * 97;
    QByteArray buffer;
    quint64 lastSequence = 0;
    for (size_t position = 1; position < size; position += readSize) {
        const size_t length = qMin(readSize, size - position);
        buffer.append(reinterpret_cast<const char *>(data + position), int(length));
        int offset = 0;
        for (;;) {
            QByteArray body;
            QString error;
            const int before = offset;
            const EmbeddedFrameStatus status = takeEmbeddedFrame(buffer, &offset, &body, &error);
            if (status == EmbeddedFrameStatus::Incomplete)
                break;
            if (status == EmbeddedFrameStatus::Invalid)
                return 0; // the session ends here
            check(body.size() >= 1 && body.size() <= kEmbeddedFrameMaxBody);
            check(encodeEmbeddedFrame(body) == buffer.mid(before, offset - before));

            QJsonObject object;
            EmbeddedEnvelope envelope;
            if (!parseEmbeddedFrameBody(body, &object, &error)
                || !checkEmbeddedEnvelope(object, identity, lastSequence, &envelope, &error))
                return 0;
            check(envelope.sequence == lastSequence + 1 && !envelope.type.isEmpty() && envelope.type.size() <= 64);
            lastSequence = envelope.sequence;
            parsePayload(envelope.type, envelope.payload);

            // What the program would send back with the same identity reads back as valid.
            if (!NumbersHeldExactly(envelope.payload))
                continue;
            const QByteArray echo = QJsonDocument(buildEmbeddedEnvelope(identity, 1, envelope.type, envelope.payload))
                                        .toJson(QJsonDocument::Compact);
            if (echo.size() <= kEmbeddedFrameMaxBody) {
                QJsonObject reread;
                EmbeddedEnvelope again;
                check(parseEmbeddedFrameBody(echo, &reread, &error)
                      && checkEmbeddedEnvelope(reread, identity, 0, &again, &error)
                      && again.type == envelope.type && again.payload == envelope.payload);
            }
        }
        buffer.remove(0, offset);
    }
    return 0;
}
