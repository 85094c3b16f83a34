// TavrinEmbedded, transport half: the connection, the frame reader, the envelope writer and
// checker, the error message and the end of a failed session.
#include "tavrinembedded.h"

#include "embeddedframe.h"
#include "embeddedhostmessages.h"
#include "embeddedpeercheck.h"

#include <QJsonDocument>

#include <limits>
#include <unistd.h>

// Carries framed JSON envelopes between this program and the host over one local socket and ends
// the session at the first failure. Incoming bytes gather in m_rxBuffer; onReadyRead cuts frames
// from it and passes each parsed envelope to handleHostMessage, which calls back into
// validateEnvelope for the identity and sequence check. Outgoing messages go through sendEnvelope,
// which numbers them from m_nextSequence. verifyPeer gates both directions. Failures meet in
// failProtocol, whose m_failed flag silences the socket signals that follow.
TavrinEmbedded::TavrinEmbedded(const EmbeddedLaunchOptions &options, QObject *parent)
    : QObject(parent)
    , m_embedded(options.embedded)
    , m_sessionId(options.sessionId)
    , m_generation(options.generation)
    , m_protocolVersion(options.protocolVersion)
    , m_dataSchemaVersion(options.dataSchemaVersion)
    , m_pipeName(options.pipeName)
    , m_dataDir(options.dataDir)
    , m_clientCapabilities(embeddedClientCapabilities())
{
    connect(&m_socket, &QLocalSocket::connected, this, &TavrinEmbedded::onConnected);
    connect(&m_socket, &QLocalSocket::readyRead, this, &TavrinEmbedded::onReadyRead);
    connect(&m_socket, &QLocalSocket::disconnected, this, &TavrinEmbedded::onDisconnected);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, &TavrinEmbedded::onSocketError);
}

TavrinEmbedded::~TavrinEmbedded()
{
    // Destroying the socket closes it; its last signals must not reach a half-destroyed object.
    m_socket.disconnect(this);
}

void TavrinEmbedded::connectToHost()
{
    m_socket.connectToServer(m_pipeName, QIODevice::ReadWrite);
}

EmbeddedSessionIdentity TavrinEmbedded::identity() const
{
    EmbeddedSessionIdentity id;
    id.sessionId = m_sessionId;
    id.generation = m_generation;
    id.protocolVersion = m_protocolVersion;
    return id;
}

// Both onConnected and onReadyRead call this, so the peer is checked whichever signal comes first.
// A pass is remembered in m_peerVerified; a refusal is remembered through m_failed.
bool TavrinEmbedded::verifyPeer()
{
    if (m_peerVerified)
        return true;
    if (m_failed)
        return false;
    QString error;
    if (!checkLocalPeerUser(m_socket.socketDescriptor(), ::geteuid(), &error)) {
        // The error message is not sent: it would tell a stranger the session's identity.
        failProtocol(error);
        return false;
    }
    m_peerVerified = true;
    return true;
}

void TavrinEmbedded::onReadyRead()
{
    if (m_failed || !verifyPeer()) {
        m_rxBuffer.clear();
        return;
    }
    m_rxBuffer.append(m_socket.readAll());
    // Counts the bytes of frames already taken, so the buffer is cut once after the loop. With
    // whole frames of 40 and 60 bytes and 10 bytes of a third, 100 bytes go and 10 wait for the
    // next signal.
    int offset = 0;
    for (;;) {
        QByteArray body;
        QString error;
        const EmbeddedFrameStatus status = takeEmbeddedFrame(m_rxBuffer, &offset, &body, &error);
        if (status == EmbeddedFrameStatus::Incomplete) {
            // Bytes that arrived while a slot spun an event loop: the socket does not signal
            // them a second time.
            if (m_socket.bytesAvailable() <= 0)
                break;
            m_rxBuffer.append(m_socket.readAll());
            continue;
        }
        QJsonObject envelope;
        // The steps run left to right and share one error text, so failProtocol reports the first
        // step that failed.
        if (status == EmbeddedFrameStatus::Invalid || !parseEmbeddedFrameBody(body, &envelope, &error)
            || !handleHostMessage(envelope, &error)) {
            failProtocol(error);
            break;
        }
        // A slot may have failed the session from inside the handler.
        if (m_failed)
            break;
    }
    // failProtocol has emptied the buffer, so offset no longer matches it; only a live session
    // cuts by offset.
    if (m_failed)
        m_rxBuffer.clear();
    else
        m_rxBuffer.remove(0, offset);
}

void TavrinEmbedded::onDisconnected()
{
    // After a shutdown message the host may hang up, and after a failure our own abort() leads
    // here; neither is a new failure.
    if (!m_shutdownReceived && !m_failed)
        failProtocol(QStringLiteral("Embedded protocol disconnected unexpectedly"));
}

void TavrinEmbedded::onSocketError(QLocalSocket::LocalSocketError socketError)
{
    // The peer closing is reported by onDisconnected, which follows.
    if (socketError == QLocalSocket::PeerClosedError && m_socket.state() != QLocalSocket::UnconnectedState)
        return;
    // A connection attempt that fails is reported here, because a socket that never connected
    // emits no disconnected signal.
    if (!m_shutdownReceived && !m_failed)
        failProtocol(QStringLiteral("Embedded protocol socket error: %1").arg(m_socket.errorString()));
}

bool TavrinEmbedded::sendEnvelope(const QString &type, const QJsonObject &payload, QString *error)
{
    // The m_peerVerified test is what holds back failProtocol's error message when verifyPeer
    // refuses the peer.
    if (m_socket.state() != QLocalSocket::ConnectedState || !m_peerVerified) {
        if (error)
            *error = QStringLiteral("Embedded protocol is not connected");
        return false;
    }
    // Numbers start at 1. Refusing the largest value keeps the increment below from wrapping to 0.
    if (m_nextSequence == 0 || m_nextSequence == std::numeric_limits<quint64>::max()) {
        if (error)
            *error = QStringLiteral("Embedded protocol sequence overflowed");
        return false;
    }
    const QByteArray body =
        QJsonDocument(buildEmbeddedEnvelope(identity(), m_nextSequence, type, payload)).toJson(QJsonDocument::Compact);
    if (body.isEmpty() || body.size() > kEmbeddedFrameMaxBody) {
        if (error)
            *error = QStringLiteral("Embedded protocol payload is too large");
        return false;
    }
    const QByteArray frame = encodeEmbeddedFrame(body);
    // A short write is a failure: the host would take the start of the next frame for the missing
    // bytes.
    if (m_socket.write(frame) != frame.size()) {
        if (error)
            *error = QStringLiteral("Embedded protocol write failed: %1").arg(m_socket.errorString());
        return false;
    }
    // failProtocol aborts the socket right after sending its error, and abort() discards unwritten
    // data, so the bytes are pushed out now.
    m_socket.flush();
    // A message that was refused or not written uses up no number, so the host sees no gap.
    ++m_nextSequence;
    return true;
}

bool TavrinEmbedded::validateEnvelope(const QJsonObject &envelope, QString *type, QJsonObject *payload,
                                      QString *error)
{
    EmbeddedEnvelope accepted;
    if (!checkEmbeddedEnvelope(envelope, identity(), m_lastReceivedSequence, &accepted, error))
        return false;
    // Stored only for an accepted envelope; the next one is checked against it.
    m_lastReceivedSequence = accepted.sequence;
    *type = accepted.type;
    *payload = accepted.payload;
    return true;
}

void TavrinEmbedded::sendError(const QString &code, const QString &phase, const QString &detail,
                               bool retryable)
{
    // Long texts are cut, not refused: a detail of 1500 characters loses its last 476.
    const QJsonObject payload{{QStringLiteral("code"), code.left(64)},
                              {QStringLiteral("phase"), phase.left(64)},
                              {QStringLiteral("detail"), detail.left(1024)},
                              {QStringLiteral("retryable"), retryable}};
    sendEnvelope(QStringLiteral("error"), payload, nullptr);
}

bool TavrinEmbedded::sendOrFail(const QString &type, const QJsonObject &payload)
{
    QString error;
    if (sendEnvelope(type, payload, &error))
        return true;
    failProtocol(error);
    return false;
}

void TavrinEmbedded::failProtocol(const QString &failure)
{
    if (m_failed)
        return;
    // Set before anything else, so a failing send, a slot of protocolFailed or the signals of
    // abort() cannot start a second failure.
    m_failed = true;
    sendError(QStringLiteral("MESSAGE_INVALID"), QStringLiteral("protocol"), failure, false);
    emit protocolFailed(failure);
    m_socket.abort();
    // Frames still buffered are never handled; the reader stops at once after a failure.
    m_rxBuffer.clear();
}
