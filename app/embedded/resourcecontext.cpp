/*
 * Builds, checks and digests the JSON object that describes the current project and device.
 * Building derives the kind from the ids and cleans the label, but leaves epoch and ids unchecked.
 * Validation takes the member names first, then epoch, ids, kind and label, and the digest runs it
 * before assembling its text. Cleaning and validation share the code point split, the
 * unsafe-character test and the length limit, so a cleaned label passes the check.
 */
#include "resourcecontext.h"

#include "datafiles.h"
#include "embeddedfields.h"
#include "failtext.h"

#include <QCryptographicHash>
#include <QUuid>
#include <QVector>

namespace {

const QString kEpoch = QStringLiteral("resourceEpoch");
const QString kKind = QStringLiteral("resourceKind");
const QString kLabel = QStringLiteral("displayLabel");
const QString kProjectId = QStringLiteral("projectContextId");
const QString kDeviceId = QStringLiteral("deviceContextId");

constexpr int kContextIdLength = 32;

// Code points of the text: a surrogate pair is one, a lone surrogate stands for itself.
QVector<uint> codePoints(const QString &text)
{
    QVector<uint> points;
    points.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // U+1F600 is stored as D83D DE00 and becomes one entry; the extra step of i skips the low
        // half, which would otherwise be added again on its own.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            points.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            points.append(c.unicode());
        }
    }
    return points;
}

QString cleanLabel(const QString &text)
{
    QString cleaned;
    int kept = 0;
    for (const uint point : codePoints(text)) {
        // Counts kept code points, not QChars: 128 characters outside the basic plane fill 256
        // QChars. Dropped characters do not use up the limit.
        if (kept == kMaxDisplayLabelLength)
            break;
        if (isUnsafeLabelChar(point))
            continue;
        // A QChar holds 16 bits, so a point above U+FFFF has to be split back into its two halves.
        if (QChar::requiresSurrogates(point)) {
            cleaned.append(QChar(QChar::highSurrogate(point)));
            cleaned.append(QChar(QChar::lowSurrogate(point)));
        } else {
            cleaned.append(QChar(ushort(point)));
        }
        ++kept;
    }
    return cleaned;
}

} // namespace

bool isUnsafeLabelChar(uint codePoint)
{
    return codePoint <= 0x1F || (codePoint >= 0x7F && codePoint <= 0x9F)
           || (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

QString sanitizeDisplayLabel(const QString &label, const QString &fallback)
{
    // A space is not an unsafe character, so a label made only of spaces counts as filled and does
    // not bring in the fallback.
    const QString cleaned = cleanLabel(label);
    if (!cleaned.isEmpty())
        return cleaned;
    const QString cleanedFallback = cleanLabel(fallback);
    return cleanedFallback.isEmpty() ? QStringLiteral("Resource") : cleanedFallback;
}

QString newContextId()
{
    // Id128 writes neither braces nor hyphens, which gives the 32 digits that validation demands
    // through kContextIdLength.
    return QUuid::createUuid().toString(QUuid::Id128);
}

QJsonObject buildResourceContextJson(quint64 epoch, const QString &projectContextId,
                                     const QString &deviceContextId, const QString &displayLabel)
{
    QString kind = QStringLiteral("none");
    if (!projectContextId.isEmpty() && !deviceContextId.isEmpty())
        kind = QStringLiteral("project-device");
    else if (!projectContextId.isEmpty())
        kind = QStringLiteral("project");
    else if (!deviceContextId.isEmpty())
        kind = QStringLiteral("device");

    // As text the epoch keeps all 64 bits, whereas a JSON number read as a double is exact only up
    // to 2^53. An epoch of 0 is written as given, though validateResourceContext refuses it.
    QJsonObject context{{kEpoch, QString::number(epoch)},
                        {kKind, kind},
                        {kLabel, sanitizeDisplayLabel(displayLabel, QStringLiteral("Resource"))}};
    if (!projectContextId.isEmpty())
        context.insert(kProjectId, projectContextId);
    if (!deviceContextId.isEmpty())
        context.insert(kDeviceId, deviceContextId);
    return context;
}

bool checkResourceContextFields(const QJsonObject &context, QString *error)
{
    // Missing members are reported before unknown ones. Together the two loops leave only the
    // project and device ids optional.
    for (const QString &required : {kEpoch, kKind, kLabel}) {
        if (!context.contains(required))
            return fail(error, QStringLiteral("Resource context is missing %1").arg(required));
    }
    for (auto it = context.constBegin(); it != context.constEnd(); ++it) {
        const QString &name = it.key();
        if (name != kEpoch && name != kKind && name != kLabel && name != kProjectId && name != kDeviceId)
            return fail(error, QStringLiteral("Resource context contains unknown field %1").arg(name));
    }
    return true;
}

bool validateResourceContext(const QJsonObject &context, quint64 *epoch, QString *error)
{
    if (!checkResourceContextFields(context, error))
        return false;

    quint64 value = 0;
    switch (parseDecimalText(context.value(kEpoch).toString(), &value)) {
    case DecimalText::NotCanonical:
        return fail(error, QStringLiteral("Resource epoch is not canonical"));
    case DecimalText::OutOfRange:
        return fail(error, QStringLiteral("Resource epoch is out of range"));
    case DecimalText::Canonical:
        // Zero is refused even in canonical spelling: valid epochs start at 1.
        if (value == 0)
            return fail(error, QStringLiteral("Resource epoch is out of range"));
        break;
    }

    const bool hasProject = context.contains(kProjectId);
    const bool hasDevice = context.contains(kDeviceId);
    // Presence decides, not content: an id member that is there gets checked even when its text is
    // empty. No project or no device is expressed by leaving the member out.
    if ((hasProject && !isLowerHexText(context.value(kProjectId).toString(), kContextIdLength))
        || (hasDevice && !isLowerHexText(context.value(kDeviceId).toString(), kContextIdLength)))
        return fail(error, QStringLiteral("Resource context identifier is invalid"));

    // A kind that is not a string turns into empty text and fits none of the four pairings.
    // "project" beside a device id fails as well, so kind and ids cannot contradict each other.
    const QString kind = context.value(kKind).toString();
    const bool kindFits = (kind == QLatin1String("none") && !hasProject && !hasDevice)
                          || (kind == QLatin1String("project") && hasProject && !hasDevice)
                          || (kind == QLatin1String("device") && !hasProject && hasDevice)
                          || (kind == QLatin1String("project-device") && hasProject && hasDevice);
    if (!kindFits)
        return fail(error, QStringLiteral("Resource kind does not match its identifiers"));

    const QJsonValue label = context.value(kLabel);
    if (!label.isString() || label.toString().isEmpty())
        return fail(error, QStringLiteral("Resource display label is invalid"));
    const QVector<uint> points = codePoints(label.toString());
    if (points.size() > kMaxDisplayLabelLength)
        return fail(error, QStringLiteral("Resource display label is too long"));
    for (const uint point : points) {
        if (isUnsafeLabelChar(point))
            return fail(error, QStringLiteral("Resource display label contains unsafe text"));
    }

    if (epoch)
        *epoch = value;
    return true;
}

bool resourceContextDigest(const QJsonObject &context, QByteArray *digest, QString *error)
{
    if (!digest)
        return fail(error, QStringLiteral("Resource digest output is null"));
    quint64 epoch = 0;
    // On failure the digest keeps its old contents. On success the kind is one of four ASCII words
    // and the ids are hexadecimal, so toLatin1 below loses nothing.
    if (!validateResourceContext(context, &epoch, error))
        return false;

    // Fixed member order, no white space; the values need no escapes once validated.
    QByteArray canonical;
    // An absent id still takes its place as an empty string. With epoch 7 and no ids the text
    // begins {"deviceContextId":"","projectContextId":"","resourceEpoch":"7","resourceKind":"none"
    // and ends with the version. Any change in order or punctuation gives another digest.
    canonical.append("{\"deviceContextId\":\"").append(context.value(kDeviceId).toString().toLatin1());
    canonical.append("\",\"projectContextId\":\"").append(context.value(kProjectId).toString().toLatin1());
    canonical.append("\",\"resourceEpoch\":\"").append(QByteArray::number(epoch));
    canonical.append("\",\"resourceKind\":\"").append(context.value(kKind).toString().toLatin1());
    canonical.append("\",\"version\":\"").append(kResourceDigestVersion).append("\"}");
    *digest = QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex();
    return true;
}
