// TavrinEmbedded, session half: hello, the host messages with their preconditions, and the
// senders the shell calls.
#include "tavrinembedded.h"

#include "embeddedhostmessages.h"
#include "failtext.h"
#include "resourcecontext.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTimer>

namespace {

// A precondition that does not hold ends the session without a detail.
bool failQuietly(QString *error)
{
    // onReadyRead still sees false and calls failProtocol, so protocolFailed and the host's error
    // message carry an empty text.
    if (error)
        error->clear();
    return false;
}

} // namespace

bool TavrinEmbedded::hostAccepted(const char *capability) const
{
    // The list is empty until handleHostContext fills it, so a capability check also fails for any
    // message that comes before the host context.
    return m_acceptedCapabilities.contains(QLatin1String(capability));
}

void TavrinEmbedded::onConnected()
{
    // verifyPeer has already failed the session when it returns false, so there is nothing more to
    // report here.
    if (!verifyPeer())
        return;
    // The hello offers the client's capabilities; the host context answers with the accepted ones,
    // which hostAccepted looks up later.
    const QJsonObject payload{
        {QStringLiteral("pid"), double(QCoreApplication::applicationPid())},
        {QStringLiteral("appVersion"), QCoreApplication::applicationVersion()},
        {QStringLiteral("dataSchemaVersion"), qint64(m_dataSchemaVersion)},
        {QStringLiteral("clientCapabilities"), QJsonArray::fromStringList(m_clientCapabilities)}};
    sendOrFail(QStringLiteral("hello"), payload);
}

bool TavrinEmbedded::handleHostMessage(const QJsonObject &envelope, QString *error)
{
    using Handler = bool (TavrinEmbedded::*)(const QJsonObject &, QString *);
    // The table sits inside the member function because the handlers are private. A new host
    // message needs a row here and a handler that returns false with an error text to end the
    // session.
    static const struct
    {
        const char *type;
        Handler handler;
    } handlers[] = {
        {"host_context", &TavrinEmbedded::handleHostContext},
        {"attached", &TavrinEmbedded::handleAttached},
        {"appearance_changed", &TavrinEmbedded::handleAppearanceChanged},
        {"visibility_changed", &TavrinEmbedded::handleVisibilityChanged},
        {"close_response", &TavrinEmbedded::handleCloseResponse},
        {"shutdown", &TavrinEmbedded::handleShutdown},
        {"ping", &TavrinEmbedded::handlePing},
        {"focus_request", &TavrinEmbedded::handleFocusRequest},
    };

    QString type;
    QJsonObject payload;
    // The envelope is checked before its type is looked up, so the handlers see only payloads of
    // accepted envelopes.
    if (!validateEnvelope(envelope, &type, &payload, error))
        return false;
    for (const auto &entry : handlers) {
        if (type == QLatin1String(entry.type))
            return (this->*entry.handler)(payload, error);
    }
    return fail(error, QStringLiteral("Embedded protocol message type is unsupported"));
}

bool TavrinEmbedded::handleHostContext(const QJsonObject &payload, QString *error)
{
    // A second host context would replace the accepted capabilities in mid-session, so it is
    // refused before parsing.
    if (m_hostContextReceived)
        return fail(error, QStringLiteral("Embedded host context is invalid or duplicated"));
    HostContextMessage message;
    if (!parseHostContext(payload, &message, error))
        return false;
    // State is stored before the signal because a slot may call sendAttachRequest directly, and
    // that requires m_hostContextReceived.
    m_acceptedCapabilities = message.acceptedCapabilities;
    m_hostContextReceived = true;
    emit hostContextReceived(message.theme, message.locale, message.mcpRequestedPort, message.mcpToken);
    return true;
}

bool TavrinEmbedded::handleAttached(const QJsonObject &payload, QString *error)
{
    // Valid once, and only as the answer to our attach_request.
    if (!m_hostContextReceived || !m_attachRequested || m_attached)
        return fail(error, QStringLiteral("Embedded attached message is out of order"));
    AttachedMessage message;
    if (!parseAttached(payload, &message, error))
        return false;
    // Set before the signal so that a slot can call sendReady at once.
    m_attached = true;
    emit attached(message.widthPhysical, message.heightPhysical, message.dpiX, message.dpiY);
    return true;
}

bool TavrinEmbedded::handleAppearanceChanged(const QJsonObject &payload, QString *error)
{
    // The capability is checked before the payload is parsed, so a message the host did not agree
    // to fails whatever it contains.
    if (!m_hostContextReceived || !hostAccepted("appearance-sync-v1"))
        return failQuietly(error);
    AppearanceMessage message;
    if (!parseAppearanceChanged(payload, &message, error))
        return false;
    emit appearanceChanged(message.theme, message.locale);
    return true;
}

bool TavrinEmbedded::handleVisibilityChanged(const QJsonObject &payload, QString *error)
{
    // Visibility has no precondition: it is accepted even before the host context or the
    // attachment.
    VisibilityMessage message;
    if (!parseVisibilityChanged(payload, &message, error))
        return false;
    emit visibilityChanged(message.visible, message.reason);
    return true;
}

bool TavrinEmbedded::handleCloseResponse(const QJsonObject &payload, QString *error)
{
    if (!hostAccepted("close-response-v1"))
        return failQuietly(error);
    CloseResponseMessage message;
    if (!parseCloseResponse(payload, &message, error))
        return false;
    // A repeated answer is accepted without a second signal, provided the resolution is the same.
    // This comes before the pending test, so a repeat for request A, arriving while request B is
    // open, does not close B.
    if (message.requestId == m_lastCloseRequestId) {
        if (message.resolution != m_lastCloseResolution)
            return fail(error, QStringLiteral("Embedded close response changed resolution"));
        return true;
    }
    if (!m_closePending)
        return fail(error, QStringLiteral("Embedded close response has no pending request"));
    // Cleared before the signal, so a slot that handles the answer can call sendCloseRequested
    // again.
    m_closePending = false;
    m_lastCloseRequestId = message.requestId;
    m_lastCloseResolution = message.resolution;
    emit closeResponseReceived(message.requestId, message.resolution);
    return true;
}

bool TavrinEmbedded::handleShutdown(const QJsonObject &payload, QString *error)
{
    if (m_shutdownReceived)
        return fail(error, QStringLiteral("Embedded shutdown was received more than once"));
    ShutdownMessage message;
    if (!parseShutdown(payload, &message, error))
        return false;
    // Set before the signal: sendShutdownAck needs it, and from here on a disconnect by the host
    // is no longer a failure.
    m_shutdownReceived = true;
    emit shutdownRequested(message.reason, message.deadlineMs);
    return true;
}

bool TavrinEmbedded::handlePing(const QJsonObject &payload, QString *error)
{
    // Health checks count only after ready; an earlier ping ends the session.
    if (!m_readySent || !hostAccepted("gui-health-v1"))
        return failQuietly(error);
    QString nonce;
    if (!parsePing(payload, &nonce, error))
        return false;
    // Answered from the event loop, so every frame already received is handled first.
    QTimer::singleShot(0, this, [this, nonce]() {
        // If the session failed in the meantime, the send is refused and failProtocol returns at
        // once, so a late pong does no harm.
        sendOrFail(QStringLiteral("pong"), QJsonObject{{QStringLiteral("nonce"), nonce}});
    });
    return true;
}

bool TavrinEmbedded::handleFocusRequest(const QJsonObject &payload, QString *error)
{
    // Checked against m_readySent, as sendFocusChanged is, so a slot can answer the request
    // directly.
    if (!m_readySent || !hostAccepted("focus-bridge-v1"))
        return failQuietly(error);
    QString requestId;
    if (!parseFocusRequest(payload, &requestId, error))
        return false;
    emit focusRequested(requestId);
    return true;
}

bool TavrinEmbedded::sendAttachRequest(quintptr nativeHandle)
{
    // Allowed once, after the host context, with a real window handle; zero is refused.
    if (!m_hostContextReceived || m_attachRequested || nativeHandle == 0) {
        failProtocol(QStringLiteral("Embedded attach request is out of order"));
        return false;
    }
    // The handle is written as 16 hex digits padded with zeros: 0x1a2b becomes
    // "0x0000000000001a2b".
    const QJsonObject payload{
        {QStringLiteral("hwnd"), QStringLiteral("0x%1").arg(quint64(nativeHandle), 16, 16, QLatin1Char('0'))},
        {QStringLiteral("pid"), double(QCoreApplication::applicationPid())}};
    if (!sendOrFail(QStringLiteral("attach_request"), payload))
        return false;
    // Set only after a successful send; handleAttached refuses an answer without it.
    m_attachRequested = true;
    return true;
}

bool TavrinEmbedded::sendReady(quint16 mcpPort, const QJsonObject &resourceContext)
{
    // Ready closes the handshake: it needs the attachment, goes out once and must name a nonzero
    // port.
    if (!m_attached || m_readySent || mcpPort == 0) {
        failProtocol(QStringLiteral("Embedded ready message is out of order"));
        return false;
    }
    quint64 epoch = 0;
    QString error;
    if (!hostAccepted("resource-context-v1") || !validateResourceContext(resourceContext, &epoch, &error)) {
        // An empty error means the capability test failed first, since validateResourceContext was
        // then not called.
        failProtocol(error.isEmpty() ? QStringLiteral("Embedded resource context capability is unavailable")
                                     : error);
        return false;
    }
    const QJsonObject mcp{{QStringLiteral("ready"), true}, {QStringLiteral("port"), int(mcpPort)}};
    const QJsonObject payload{{QStringLiteral("windowReady"), true},
                              {QStringLiteral("mcp"), mcp},
                              {QStringLiteral("resourceContext"), resourceContext}};
    if (!sendOrFail(QStringLiteral("ready"), payload))
        return false;
    // This epoch becomes the floor for sendResourceContextChanged.
    m_lastResourceEpoch = epoch;
    m_readySent = true;
    return true;
}

bool TavrinEmbedded::sendResourceContextChanged(const QJsonObject &resourceContext)
{
    // Before ready this only returns false and leaves the session running; the first context
    // travels in the ready message.
    if (!m_readySent)
        return false;
    quint64 epoch = 0;
    QString error;
    // Epochs must rise strictly: after 5, another 5 ends the session and 6 is sent. Gaps are
    // allowed.
    if (!hostAccepted("resource-context-v1") || !validateResourceContext(resourceContext, &epoch, &error)
        || epoch <= m_lastResourceEpoch) {
        failProtocol(error.isEmpty() ? QStringLiteral("Embedded resource epoch did not increase") : error);
        return false;
    }
    if (!sendOrFail(QStringLiteral("resource_context_changed"), resourceContext))
        return false;
    // Moved only after the send succeeded, so the floor is the last epoch that went out.
    m_lastResourceEpoch = epoch;
    return true;
}

bool TavrinEmbedded::sendFocusChanged(const QString &requestId, bool focused)
{
    // The id must have the form of a focus request id, so the host can match the result to its
    // request.
    if (!m_readySent || !hostAccepted("focus-bridge-v1") || !isFocusRequestId(requestId)) {
        failProtocol(QStringLiteral("Embedded focus result is out of order"));
        return false;
    }
    return sendOrFail(QStringLiteral("focus_changed"),
                      QJsonObject{{QStringLiteral("requestId"), requestId}, {QStringLiteral("focused"), focused}});
}

bool TavrinEmbedded::sendCloseRequested(const QString &reason)
{
    // One close request may be open at a time; handleCloseResponse clears the flag. After a
    // shutdown message a request is refused too.
    if (m_closePending || m_shutdownReceived || m_failed) {
        failProtocol(QStringLiteral("Embedded close request is out of order"));
        return false;
    }
    if (!sendOrFail(QStringLiteral("close_requested"), QJsonObject{{QStringLiteral("reason"), reason.left(128)}}))
        return false;
    // Left false when the send fails, so no answer is awaited for a request that never went out.
    m_closePending = true;
    return true;
}

bool TavrinEmbedded::sendShutdownAck(bool cleanupComplete)
{
    // An ack without a shutdown message from the host ends the session.
    if (!m_shutdownReceived) {
        failProtocol(QStringLiteral("Embedded shutdown ack is out of order"));
        return false;
    }
    return sendOrFail(QStringLiteral("shutdown_ack"), QJsonObject{{QStringLiteral("cleanupComplete"), cleanupComplete}});
}
