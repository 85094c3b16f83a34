/*
 * Cuts a byte stream into length-prefixed frames, turns a frame's body into a JSON object and adds
 * the prefix to outgoing bodies. A reader calls takeEmbeddedFrame until it answers Incomplete,
 * passing each body on to parseEmbeddedFrameBody.
 */
#include "embeddedframe.h"

#include "strictjson.h"

#include <QJsonDocument>

EmbeddedFrameStatus takeEmbeddedFrame(const QByteArray &buffer, int *offset, QByteArray *body,
                                      QString *error)
{
    const int available = buffer.size() - *offset;
    if (available < kEmbeddedFrameHeaderSize)
        return EmbeddedFrameStatus::Incomplete;
    const auto *header = reinterpret_cast<const uchar *>(buffer.constData() + *offset);
    // The lowest byte comes first whatever the machine's own byte order: 05 01 00 00 gives 5 + 256
    // = 261.
    const quint32 length = quint32(header[0]) | (quint32(header[1]) << 8)
                           | (quint32(header[2]) << 16) | (quint32(header[3]) << 24);
    // Must come before the casts to int below, where a length such as 0xFFFFFFFF would turn
    // negative and pass for a frame that has arrived.
    if (length == 0 || length > quint32(kEmbeddedFrameMaxBody)) {
        if (error)
            *error = QStringLiteral("Embedded protocol frame length is invalid");
        return EmbeddedFrameStatus::Invalid;
    }
    // The offset still points at the header, so the same frame is read again once more bytes are
    // there.
    if (available - kEmbeddedFrameHeaderSize < int(length))
        return EmbeddedFrameStatus::Incomplete;
    *body = buffer.mid(*offset + kEmbeddedFrameHeaderSize, int(length));
    *offset += kEmbeddedFrameHeaderSize + int(length);
    return EmbeddedFrameStatus::Frame;
}

QByteArray encodeEmbeddedFrame(const QByteArray &body)
{
    const auto length = quint32(body.size());
    QByteArray frame;
    frame.reserve(kEmbeddedFrameHeaderSize + body.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(char((length >> shift) & 0xFF));
    frame.append(body);
    return frame;
}

bool parseEmbeddedFrameBody(const QByteArray &body, QJsonObject *object, QString *error)
{
    QJsonDocument document;
    switch (ScanStrictJson(body, &document)) {
    case StrictJsonDuplicateKey:
        if (error)
            *error = QStringLiteral("Embedded protocol frame is invalid: JSON_DUPLICATE_KEY");
        return false;
    case StrictJsonSyntaxError:
        if (error)
            *error = QStringLiteral("Embedded protocol frame is not valid JSON");
        return false;
    case StrictJsonOk:
        break;
    }
    // An array is valid JSON too, but the messages are objects.
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("Embedded protocol frame is not a JSON object");
        return false;
    }
    *object = document.object();
    return true;
}
