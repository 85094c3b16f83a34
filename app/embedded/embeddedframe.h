#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The host's local-socket frame: a 4-byte little-endian length N (1 to 65536), then N bytes of
// UTF-8 JSON holding one object.
constexpr int kEmbeddedFrameHeaderSize = 4;
constexpr int kEmbeddedFrameMaxBody = 65536;

enum class EmbeddedFrameStatus {
    Incomplete, // more bytes are needed; nothing was consumed
    Frame,      // one body was taken and the offset moved past its frame
    Invalid     // the length field is out of range (decided from the 4 length bytes alone)
};

// Looks at the buffer from *offset on. Callers keep the offset across frames and drop the
// consumed bytes once, so a burst of frames costs one copy of the buffer.
EmbeddedFrameStatus takeEmbeddedFrame(const QByteArray &buffer, int *offset, QByteArray *body,
                                      QString *error);

// The length prefix followed by the body; the caller keeps the body within the limit.
QByteArray encodeEmbeddedFrame(const QByteArray &body);

// Strict scan (no repeated keys, bounded nesting), then the top-level value must be an object.
bool parseEmbeddedFrameBody(const QByteArray &body, QJsonObject *object, QString *error);
