#pragma once

#include "embeddedlaunchoptions.h"
#include "localsocketfolder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// The AI desktop host as a test peer: a QLocalServer in a socket folder of its own (short also
// under a long TMPDIR) that takes one client. It decodes what the program sends with its own
// code (not the program's), checks every frame and envelope (compact JSON, exact keys,
// identity, send sequence 1, 2, 3...) and records each deviation in faults(). Its own envelopes
// carry the host sequence 1, 2, 3... unless a test builds them by hand. GUI thread only; the waits spin the event loop.
class FakeEmbeddedHost : public QObject
{
    Q_OBJECT

public:
    explicit FakeEmbeddedHost(QObject *parent = nullptr);
    ~FakeEmbeddedHost() override;

    // False, with the reason in a warning, when no socket could be made.
    bool listen();
    // The socket's whole path, which TavrinEmbedded connects to.
    QString serverName() const;
    // Options that make TavrinEmbedded connect to this host.
    EmbeddedLaunchOptions launchOptions() const;

    static QString sessionId();
    static quint64 generation();
    static QString mcpToken();
    static QStringList allCapabilities();
    static QJsonObject hostContextPayload(const QStringList &capabilities = allCapabilities());
    static QJsonObject attachedPayload();

    bool waitForClient(int timeoutMs = 10000);
    bool waitForDisconnect(int timeoutMs = 10000);
    bool clientConnected() const;

    // The envelopes received so far, in order.
    QList<QJsonObject> received() const { return m_received; }
    QStringList receivedTypes() const;
    int count(const QString &type) const;
    // The payload of the n-th message of the type (from 1) once it has arrived; an empty
    // object after the time-out.
    QJsonObject waitForPayload(const QString &type, int occurrence = 1, int timeoutMs = 10000);
    QStringList faults() const { return m_faults; }

    // An envelope with the next host sequence (consumed even if the envelope is never sent).
    QJsonObject envelope(const QString &type, const QJsonObject &payload);
    void send(const QString &type, const QJsonObject &payload);
    static QByteArray frame(const QByteArray &body);
    static QByteArray frame(const QJsonObject &envelope);
    void sendRaw(const QByteArray &bytes);
    void closeClient();

private:
    void onNewConnection();
    void onReadyRead();
    void checkEnvelope(const QByteArray &body);
    void fault(const QString &text);

    CLocalSocketFolder m_folder;
    QLocalServer *m_server;
    QLocalSocket *m_client = nullptr;
    QByteArray m_buffer;
    QList<QJsonObject> m_received;
    QStringList m_faults;
    quint64 m_hostSequence = 0;
    quint64 m_expectedSequence = 1;
    bool m_clientGone = false;
};
