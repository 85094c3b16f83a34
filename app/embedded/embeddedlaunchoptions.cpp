/*
 * Turns the program's argument list into one launch record. A single pass collects the values in a
 * local record and stops at once on a malformed number or an unsupported native option. The checks
 * of id, pipe name, versions and directory run after the pass, and only when the embedded switch
 * was seen, so the order of the options does not matter. The caller's record is assigned as the
 * last step.
 */
#include "embeddedlaunchoptions.h"

#include "failtext.h"

#include <QDir>
#include <QUuid>

#include <limits>

namespace {

const QString kEmbeddedSwitch = QStringLiteral("--vyt_ai_embedded");
const QString kSessionPrefix = QStringLiteral("--vyt_ai_native_session=");
const QString kGenerationPrefix = QStringLiteral("--vyt_ai_native_generation=");
const QString kProtocolPrefix = QStringLiteral("--vyt_ai_native_protocol=");
const QString kSchemaPrefix = QStringLiteral("--vyt_ai_data_schema_version=");
const QString kPipePrefix = QStringLiteral("--vyt_ai_native_pipe=");
const QString kDataDirPrefix = QStringLiteral("--data-dir=");
const QString kNativePrefix = QStringLiteral("--vyt_ai_native_");
const QString kMcpPortPrefix = QStringLiteral("--mcp-port=");

constexpr int kMaxPipeNameLength = 128;

// The prefixes passed in end in "=", so "--data-dir=" yields an empty value, while "--data-dir"
// without the sign does not match.
bool takeValue(const QString &argument, const QString &prefix, QString *value)
{
    if (!argument.startsWith(prefix))
        return false;
    *value = argument.mid(prefix.size());
    return true;
}

// Zero is refused, which lets a 0 in the record mean that the option was absent. Text beyond 64
// bits already fails through ok, before the comparison with the maximum.
bool parseNumber(const QString &text, quint64 maximum, quint64 *value)
{
    bool ok = false;
    const qulonglong number = text.toULongLong(&ok, 10);
    if (!ok || number == 0 || number > maximum)
        return false;
    *value = number;
    return true;
}

} // namespace

bool isCanonicalUuid(const QString &text)
{
    if (text.size() != 36 || text != text.toLower())
        return false;
    // Writing the parsed UUID out again and comparing refuses any spelling that QUuid tolerates
    // but would not produce itself.
    const QUuid uuid(text);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == text;
}

bool parseLaunchOptions(const QStringList &arguments, EmbeddedLaunchOptions *options, QString *error)
{
    if (!options)
        return fail(error, QStringLiteral("Embedded options output is null"));

    EmbeddedLaunchOptions parsed;
    // A repeated option is no error: the later value overwrites the earlier one.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString value;
        quint64 number = 0;
        if (argument == kEmbeddedSwitch) {
            parsed.embedded = true;
        } else if (takeValue(argument, kSessionPrefix, &value)) {
            parsed.sessionId = value;
        } else if (takeValue(argument, kGenerationPrefix, &value)) {
            if (!parseNumber(value, std::numeric_limits<quint64>::max(), &number))
                return fail(error, QStringLiteral("Embedded generation is invalid"));
            parsed.generation = number;
        } else if (takeValue(argument, kProtocolPrefix, &value)) {
            if (!parseNumber(value, std::numeric_limits<quint32>::max(), &number))
                return fail(error, QStringLiteral("Embedded protocol version is invalid"));
            parsed.protocolVersion = quint32(number);
        } else if (takeValue(argument, kSchemaPrefix, &value)) {
            // The ceiling is the signed maximum, 2147483647, although the field is unsigned; the
            // data files' schema version is read as qint32.
            if (!parseNumber(value, quint64(std::numeric_limits<qint32>::max()), &number))
                return fail(error, QStringLiteral("Embedded data schema version is invalid"));
            parsed.dataSchemaVersion = quint32(number);
        } else if (takeValue(argument, kPipePrefix, &value)) {
            parsed.pipeName = value;
        } else if (takeValue(argument, kDataDirPrefix, &value)) {
            parsed.dataDir = value;
        } else if (argument.startsWith(kNativePrefix) || argument.startsWith(kMcpPortPrefix)) {
            // The session, generation, protocol and pipe prefixes also begin with kNativePrefix,
            // so this branch must stay behind theirs or it would refuse them too. It applies
            // without the embedded switch as well.
            return fail(error, QStringLiteral("Embedded launch contains an unsupported native option"));
        }
    }

    // Without the switch the collected values are handed over as scanned, with the directory left
    // uncleaned.
    if (parsed.embedded) {
        if (!isCanonicalUuid(parsed.sessionId))
            return fail(error, QStringLiteral("Embedded session id is invalid"));
        if (parsed.generation == 0 || parsed.protocolVersion != 1 || parsed.dataSchemaVersion == 0)
            return fail(error, QStringLiteral("Embedded protocol identity is invalid"));
        if (parsed.pipeName.isEmpty() || parsed.pipeName.size() > kMaxPipeNameLength
            || parsed.pipeName.contains(QLatin1Char('/')) || parsed.pipeName.contains(QLatin1Char('\\')))
            return fail(error, QStringLiteral("Embedded pipe name is invalid"));
        if (parsed.dataDir.isEmpty() || QDir::isRelativePath(parsed.dataDir))
            return fail(error, QStringLiteral("Embedded data directory must be absolute"));
        // Purely textual: "/a//b/../c" becomes "/a/c", and links are not resolved.
        parsed.dataDir = QDir::cleanPath(parsed.dataDir);
    }

    *options = parsed;
    return true;
}
