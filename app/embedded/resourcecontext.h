#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The resource context: which project and device the program's window works on, published to
// the AI desktop host with an epoch that grows with every change. The MCP server takes the
// epoch and the digest and refuses tool calls approved against another context.

// Mixed into every digest as its "version" member. The host computes the same digest and must
// use the same text; the README states it. Changing it is a change of the protocol.
constexpr char kResourceDigestVersion[] = "vyt_ai_resource_context_digest_v1";
static_assert(sizeof(kResourceDigestVersion) == 34, "the digest tag has 33 characters");

constexpr int kMaxDisplayLabelLength = 128;

// Kind from the ids that are not empty; the label is cleaned with the fallback "Resource";
// an empty id is left out. Builds, does not validate.
QJsonObject buildResourceContextJson(quint64 epoch, const QString &projectContextId,
                                     const QString &deviceContextId, const QString &displayLabel);

// 32 lower-case hexadecimal characters of a fresh random UUID.
QString newContextId();

// Drops unsafe code points (isUnsafeLabelChar), keeps at most 128 code points; when nothing
// is left, the fallback cleaned the same way, else "Resource".
QString sanitizeDisplayLabel(const QString &label, const QString &fallback);

// Exact members and their rules; on success the epoch is stored when asked for, on failure
// only the error text (when given) changes.
bool validateResourceContext(const QJsonObject &context, quint64 *epoch = nullptr,
                             QString *error = nullptr);

// SHA-256 of the canonical text, 64 lower-case hexadecimal digits; the label does not enter it.
bool resourceContextDigest(const QJsonObject &context, QByteArray *digest, QString *error = nullptr);

// The three required members are present and no member lies outside the five names.
bool checkResourceContextFields(const QJsonObject &context, QString *error = nullptr);

// C0 and C1 controls, DEL, and the bidirectional embeddings, overrides and isolates.
bool isUnsafeLabelChar(uint codePoint);
