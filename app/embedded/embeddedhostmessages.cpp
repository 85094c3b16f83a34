/*
 * Turns the payloads of host messages into checked values. Each parser first requires the exact
 * field set, then checks the values, and writes its output only when all of them pass. No parser
 * knows which messages came before, so their order is up to the caller.
 */
#include "embeddedhostmessages.h"

#include "datafiles.h"
#include "embeddedfields.h"
#include "embeddedlaunchoptions.h"
#include "failtext.h"

namespace {

constexpr int kTokenLength = 64;

} // namespace

// The order carries meaning: embeddedRequiredCapabilities leaves out the first entry, so a token
// put in front would change which capability is optional.
const QStringList &embeddedClientCapabilities()
{
    static const QStringList tokens{
        QStringLiteral("appearance-sync-v1"), QStringLiteral("close-response-v1"),
        QStringLiteral("resource-context-v1"), QStringLiteral("runtime-mcp-v1"),
        QStringLiteral("gui-health-v1"), QStringLiteral("focus-bridge-v1")};
    return tokens;
}

const QStringList &embeddedRequiredCapabilities()
{
    // Drops "appearance-sync-v1", which a host may leave out; the other five remain required.
    static const QStringList tokens = embeddedClientCapabilities().mid(1);
    return tokens;
}

bool isEmbeddedTheme(const QString &theme)
{
    return theme == QLatin1String("light") || theme == QLatin1String("dark")
           || theme == QLatin1String("system");
}

bool isFocusRequestId(const QString &requestId)
{
    return isLowerHexText(requestId, 32);
}

bool parseHostContext(const QJsonObject &payload, HostContextMessage *message, QString *error)
{
    static const QStringList keys{QStringLiteral("theme"), QStringLiteral("locale"),
                                  QStringLiteral("hostVersion"), QStringLiteral("acceptedCapabilities"),
                                  QStringLiteral("mcpRequestedPort"), QStringLiteral("mcpToken")};
    // Passing null drops the field-level text, so a wrong field set is reported with this parser's
    // own message.
    if (!checkExactFields(payload, keys, {}, QStringLiteral("host_context payload"), nullptr))
        return fail(error, QStringLiteral("Embedded host context is invalid or duplicated"));

    HostContextMessage read;
    QString token;
    quint64 port = 0;
    // The readers address the fields by position, so reordering the key list means changing these
    // indexes too. A port of 0 is accepted. The token is lowered only for the hex check, so
    // upper-case digits pass as well.
    if (!readBoundedString(payload, keys.at(0), 16, &read.theme)
        || !readBoundedString(payload, keys.at(1), 32, &read.locale)
        || !readBoundedString(payload, keys.at(2), 64, &read.hostVersion)
        || !readBoundedString(payload, keys.at(5), kTokenLength, &token)
        || !readStringList(payload, keys.at(3), 32, 64, &read.acceptedCapabilities)
        || !readBoundedInteger(payload, keys.at(4), 65535, &port)
        || !isEmbeddedTheme(read.theme) || !isLowerHexText(token.toLower(), kTokenLength))
        return fail(error, QStringLiteral("Embedded host context is invalid"));
    // Together the two loops pin the list down: nothing outside the client's tokens, and all of
    // the required ones. That leaves the five required tokens, with or without
    // "appearance-sync-v1"; repeated entries were already refused by readStringList.
    for (const QString &accepted : qAsConst(read.acceptedCapabilities)) {
        if (!embeddedClientCapabilities().contains(accepted))
            return fail(error, QStringLiteral("Embedded host accepted an unsupported capability"));
    }
    for (const QString &required : embeddedRequiredCapabilities()) {
        if (!read.acceptedCapabilities.contains(required))
            return fail(error, QStringLiteral("Embedded host omitted a required capability"));
    }
    read.mcpRequestedPort = quint16(port);
    // Stored with the letter case the host sent. The check above left only hex digits, so the
    // conversion to Latin-1 loses nothing.
    read.mcpToken = token.toLatin1();
    *message = read;
    return true;
}

bool parseAttached(const QJsonObject &payload, AttachedMessage *message, QString *error)
{
    static const QStringList keys{QStringLiteral("widthPhysical"), QStringLiteral("heightPhysical"),
                                  QStringLiteral("dpiX"), QStringLiteral("dpiY")};
    if (!checkExactFields(payload, keys, {}, QStringLiteral("attached payload"), nullptr))
        return fail(error, QStringLiteral("Embedded attached message is out of order"));
    quint64 width = 0;
    quint64 height = 0;
    quint64 dpiX = 0;
    quint64 dpiY = 0;
    // The reader knows only an upper bound, so the lower ones are tested afterwards. A side may be
    // 1 to 2147483647, the largest int, which keeps the casts below exact; a dpi may be 24 to 768,
    // so 96 passes and 0 does not.
    if (!readBoundedInteger(payload, keys.at(0), 2147483647, &width)
        || !readBoundedInteger(payload, keys.at(1), 2147483647, &height)
        || !readBoundedInteger(payload, keys.at(2), 768, &dpiX)
        || !readBoundedInteger(payload, keys.at(3), 768, &dpiY)
        || width == 0 || height == 0 || dpiX < 24 || dpiY < 24)
        return fail(error, QStringLiteral("Embedded attached geometry is invalid"));
    message->widthPhysical = int(width);
    message->heightPhysical = int(height);
    message->dpiX = int(dpiX);
    message->dpiY = int(dpiY);
    return true;
}

bool parseAppearanceChanged(const QJsonObject &payload, AppearanceMessage *message, QString *error)
{
    static const QStringList keys{QStringLiteral("theme"), QStringLiteral("locale")};
    if (!checkExactFields(payload, keys, {}, QStringLiteral("appearance_changed payload"), error))
        return false;
    AppearanceMessage read;
    // The theme must be one of the fixed names, whereas the locale is checked for length only.
    if (!readBoundedString(payload, keys.at(0), 16, &read.theme)
        || !readBoundedString(payload, keys.at(1), 32, &read.locale) || !isEmbeddedTheme(read.theme))
        return fail(error, QStringLiteral("Embedded appearance message is invalid"));
    *message = read;
    return true;
}

bool parseVisibilityChanged(const QJsonObject &payload, VisibilityMessage *message, QString *error)
{
    static const QStringList keys{QStringLiteral("visible"), QStringLiteral("reason")};
    if (!checkExactFields(payload, keys, {}, QStringLiteral("visibility_changed payload"), error))
        return false;
    VisibilityMessage read;
    const QJsonValue visible = payload.value(keys.at(0));
    // The type is tested explicitly because toBool gives false for anything that is not a boolean;
    // the string "true" would otherwise be read as hidden.
    if (!visible.isBool() || !readBoundedString(payload, keys.at(1), 128, &read.reason))
        return fail(error, QStringLiteral("Embedded visibility message is invalid"));
    read.visible = visible.toBool();
    *message = read;
    return true;
}

bool parseCloseResponse(const QJsonObject &payload, CloseResponseMessage *message, QString *error)
{
    static const QStringList keys{QStringLiteral("requestId"), QStringLiteral("resolution")};
    if (!checkExactFields(payload, keys, {}, QStringLiteral("close_response payload"), error))
        return false;
    CloseResponseMessage read;
    // The resolution is compared exactly, letter case included, so any value other than these
    // three words is refused.
    if (!readBoundedString(payload, keys.at(0), 64, &read.requestId)
        || !readBoundedString(payload, keys.at(1), 16, &read.resolution)
        || !isCanonicalUuid(read.requestId)
        || !(read.resolution == QLatin1String("accepted") || read.resolution == QLatin1String("blocked")
             || read.resolution == QLatin1String("stale")))
        return fail(error, QStringLiteral("Embedded close response is invalid"));
    *message = read;
    return true;
}

bool parseShutdown(const QJsonObject &payload, ShutdownMessage *message, QString *error)
{
    static const QStringList keys{QStringLiteral("reason"), QStringLiteral("deadlineMs")};
    if (!checkExactFields(payload, keys, {}, QStringLiteral("shutdown payload"), nullptr))
        return fail(error, QStringLiteral("Embedded shutdown was received more than once"));
    ShutdownMessage read;
    quint64 deadline = 0;
    // The reader lets 0 through, so it is refused separately; the deadline ends up between 1 and
    // 60000 and fits the cast.
    if (!readBoundedString(payload, keys.at(0), 128, &read.reason)
        || !readBoundedInteger(payload, keys.at(1), 60000, &deadline) || deadline == 0)
        return fail(error, QStringLiteral("Embedded shutdown payload is invalid"));
    read.deadlineMs = uint(deadline);
    *message = read;
    return true;
}

bool parsePing(const QJsonObject &payload, QString *nonce, QString *error)
{
    static const QStringList keys{QStringLiteral("nonce")};
    if (!checkExactFields(payload, keys, {}, QStringLiteral("ping payload"), error))
        return false;
    // Reads straight into the caller's string, which is fine because readBoundedString leaves it
    // alone on failure and no check follows.
    if (!readBoundedString(payload, keys.at(0), 64, nonce))
        return fail(error, QStringLiteral("Embedded ping nonce is invalid"));
    return true;
}

bool parseFocusRequest(const QJsonObject &payload, QString *requestId, QString *error)
{
    static const QStringList keys{QStringLiteral("requestId")};
    if (!checkExactFields(payload, keys, {}, QStringLiteral("focus_request payload"), error))
        return false;
    // Held locally because a string can pass the length check and still fail the id check; the
    // caller's value must not change then.
    QString id;
    if (!readBoundedString(payload, keys.at(0), 32, &id) || !isFocusRequestId(id))
        return fail(error, QStringLiteral("Embedded focus request id is invalid"));
    *requestId = id;
    return true;
}
