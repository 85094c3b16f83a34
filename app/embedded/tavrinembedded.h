#pragma once

#include "embeddedenvelope.h"
#include "embeddedlaunchoptions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QStringList>

// The client of the AI desktop host's local socket in embedded mode: frames, envelopes and
// the session (handshake, steady messages, shutdown). It never touches the main window; it
// emits a signal for each accepted host message and the shell calls the senders back.
//
// Lives on the GUI thread; its signals are emitted directly while a frame is being handled,
// and a slot may call the senders from there. Every protocol violation ends the session once:
// the host gets an "error" message, protocolFailed is emitted and the socket is aborted.
// There is no reconnection. The host's MCP token leaves this class only through
// hostContextReceived and is never logged.
class TavrinEmbedded : public QObject
{
    Q_OBJECT

public:
    explicit TavrinEmbedded(const EmbeddedLaunchOptions &options, QObject *parent = nullptr);
    ~TavrinEmbedded() override;

    // Connects to the host's socket named by the launch options; the outcome arrives later.
    void connectToHost();

    // Senders for the shell. Each one that is called out of order, or whose send fails, fails
    // the session; they return whether the message went out.
    bool sendAttachRequest(quintptr nativeHandle);
    bool sendReady(quint16 mcpPort, const QJsonObject &resourceContext);
    bool sendResourceContextChanged(const QJsonObject &resourceContext);
    bool sendFocusChanged(const QString &requestId, bool focused);
    bool sendCloseRequested(const QString &reason);
    bool sendShutdownAck(bool cleanupComplete);
    // Best effort: the outcome of the send is ignored, so a failure never recurses.
    void sendError(const QString &code, const QString &phase, const QString &detail, bool retryable);

signals:
    void hostContextReceived(const QString &theme, const QString &locale, ushort mcpRequestedPort,
                             const QByteArray &mcpToken);
    void appearanceChanged(const QString &theme, const QString &locale);
    void attached(int widthPhysical, int heightPhysical, int dpiX, int dpiY);
    void visibilityChanged(bool visible, const QString &reason);
    void closeResponseReceived(const QString &requestId, const QString &resolution);
    void focusRequested(const QString &requestId);
    void shutdownRequested(const QString &reason, uint deadlineMs);
    void protocolFailed(const QString &failure);

private slots:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onSocketError(QLocalSocket::LocalSocketError socketError);

private:
    EmbeddedSessionIdentity identity() const;
    bool sendEnvelope(const QString &type, const QJsonObject &payload, QString *error);
    bool validateEnvelope(const QJsonObject &envelope, QString *type, QJsonObject *payload,
                          QString *error);
    bool handleHostMessage(const QJsonObject &envelope, QString *error);
    bool handleHostContext(const QJsonObject &payload, QString *error);
    bool handleAttached(const QJsonObject &payload, QString *error);
    bool handleAppearanceChanged(const QJsonObject &payload, QString *error);
    bool handleVisibilityChanged(const QJsonObject &payload, QString *error);
    bool handleCloseResponse(const QJsonObject &payload, QString *error);
    bool handleShutdown(const QJsonObject &payload, QString *error);
    bool handlePing(const QJsonObject &payload, QString *error);
    bool handleFocusRequest(const QJsonObject &payload, QString *error);
    bool hostAccepted(const char *capability) const;
    // Sends; a failed send fails the session with the writer's text.
    bool sendOrFail(const QString &type, const QJsonObject &payload);
    // False (and the session failed) when the connected peer is not this program's user.
    bool verifyPeer();
    void failProtocol(const QString &failure);

    bool m_embedded;
    QString m_sessionId;
    quint64 m_generation;
    quint32 m_protocolVersion;
    quint32 m_dataSchemaVersion;
    QString m_pipeName;
    QString m_dataDir;
    QLocalSocket m_socket;
    QByteArray m_rxBuffer;
    QStringList m_clientCapabilities;
    QStringList m_acceptedCapabilities;
    QString m_lastCloseRequestId;
    QString m_lastCloseResolution;
    quint64 m_lastReceivedSequence = 0;
    quint64 m_nextSequence = 1;
    quint64 m_lastResourceEpoch = 0;
    bool m_hostContextReceived = false;
    bool m_attachRequested = false;
    bool m_attached = false;
    bool m_readySent = false;
    bool m_closePending = false;
    bool m_shutdownReceived = false;
    bool m_failed = false;
    // Nothing is sent to, nor read from, a peer whose user was not checked.
    bool m_peerVerified = false;
};
