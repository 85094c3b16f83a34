/*
 * Plays the host's end of a local socket link and judges what the client sends. Outgoing messages
 * pass from envelope(), which numbers them, through frame() to sendRaw(); incoming bytes collect
 * in a buffer that onReadyRead() cuts into frames for checkEnvelope(). Deviations are stored as
 * text instead of ending the exchange, so a test can look at them afterwards. listen() must
 * succeed before the launch options are of use, since they carry the server's name.
 */
#include "fakeembeddedhost.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>

namespace {

constexpr quint32 kMaxBody = 65536;

// Shared by all hosts in the process, so that each socket gets a different name.
int g_serverCounter = 0;

} // namespace

FakeEmbeddedHost::FakeEmbeddedHost(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &FakeEmbeddedHost::onNewConnection);
}

FakeEmbeddedHost::~FakeEmbeddedHost()
{
    // Cuts the socket's signals to this object before the members are destroyed, so that no
    // handler can run on a host that is half gone.
    if (m_client)
        m_client->disconnect(this);
}

bool FakeEmbeddedHost::listen()
{
    if (m_folder.path().isEmpty()) {
        qWarning().noquote() << m_folder.why();
        return false;
    }
    // The option is applied by listen(), so it has to be set first.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The name stays within NAME_ROOM: "host-" and at most ten digits make 15 bytes.
    if (m_server->listen(m_folder.socketPath(QStringLiteral("host-%1").arg(++g_serverCounter))))
        return true;
    qWarning().noquote() << "the fake host cannot listen:" << m_server->errorString();
    return false;
}

QString FakeEmbeddedHost::serverName() const
{
    return m_server->serverName();
}

EmbeddedLaunchOptions FakeEmbeddedHost::launchOptions() const
{
    EmbeddedLaunchOptions options;
    options.embedded = true;
    options.sessionId = sessionId();
    options.generation = generation();
    options.protocolVersion = 1;
    options.dataSchemaVersion = 1;
    // Empty until listen() has succeeded.
    options.pipeName = serverName();
    options.dataDir = QStringLiteral("/var/tmp/orvane-embedded-test");
    return options;
}

QString FakeEmbeddedHost::sessionId()
{
    return QStringLiteral("6f1c2a4e-8b3d-4c5e-9f7a-1b2c3d4e5f60");
}

quint64 FakeEmbeddedHost::generation()
{
    // Beyond 2^53: a JSON number would not carry it exactly.
    return 18446744073709551557ull;
}

QString FakeEmbeddedHost::mcpToken()
{
    return QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
}

QStringList FakeEmbeddedHost::allCapabilities()
{
    return {QStringLiteral("appearance-sync-v1"), QStringLiteral("close-response-v1"),
            QStringLiteral("resource-context-v1"), QStringLiteral("runtime-mcp-v1"),
            QStringLiteral("gui-health-v1"), QStringLiteral("focus-bridge-v1")};
}

QJsonObject FakeEmbeddedHost::hostContextPayload(const QStringList &capabilities)
{
    return QJsonObject{{QStringLiteral("theme"), QStringLiteral("dark")},
                       {QStringLiteral("locale"), QStringLiteral("zh-CN")},
                       {QStringLiteral("hostVersion"), QStringLiteral("3.2.1")},
                       {QStringLiteral("acceptedCapabilities"), QJsonArray::fromStringList(capabilities)},
                       {QStringLiteral("mcpRequestedPort"), 47123},
                       {QStringLiteral("mcpToken"), mcpToken()}};
}

QJsonObject FakeEmbeddedHost::attachedPayload()
{
    // The two sizes differ and so do the two dpi values, so a reader that swaps the axes gets a
    // visibly different result.
    return QJsonObject{{QStringLiteral("widthPhysical"), 1920},
                       {QStringLiteral("heightPhysical"), 1080},
                       {QStringLiteral("dpiX"), 144},
                       {QStringLiteral("dpiY"), 96}};
}

bool FakeEmbeddedHost::waitForClient(int timeoutMs)
{
    // m_client is never reset, so this also holds at once for a client that has already left.
    return QTest::qWaitFor([this]() { return m_client != nullptr; }, timeoutMs);
}

bool FakeEmbeddedHost::waitForDisconnect(int timeoutMs)
{
    return QTest::qWaitFor([this]() { return m_clientGone; }, timeoutMs);
}

bool FakeEmbeddedHost::clientConnected() const
{
    // The pointer outlives the connection, so the flag is needed to tell a live client from one
    // that has gone.
    return m_client && !m_clientGone;
}

QStringList FakeEmbeddedHost::receivedTypes() const
{
    QStringList types;
    for (const QJsonObject &envelope : m_received)
        types.append(envelope.value(QStringLiteral("type")).toString());
    return types;
}

int FakeEmbeddedHost::count(const QString &type) const
{
    // Counts envelopes with faults too, because checkEnvelope() records them before it checks
    // their fields.
    return receivedTypes().count(type);
}

QJsonObject FakeEmbeddedHost::waitForPayload(const QString &type, int occurrence, int timeoutMs)
{
    if (!QTest::qWaitFor([&]() { return count(type) >= occurrence; }, timeoutMs))
        return QJsonObject();
    int seen = 0;
    for (const QJsonObject &envelope : qAsConst(m_received)) {
        // The && counts matching envelopes alone: for occurrence 2 the first match raises seen to
        // 1 and is passed over, the second is returned.
        if (envelope.value(QStringLiteral("type")).toString() == type && ++seen == occurrence)
            return envelope.value(QStringLiteral("payload")).toObject();
    }
    return QJsonObject();
}

QJsonObject FakeEmbeddedHost::envelope(const QString &type, const QJsonObject &payload)
{
    // Generation and sequence travel as decimal text, which keeps all 64 bits. The sequence is
    // raised before use, so the first envelope carries 1.
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("protocolVersion"), 1},
                       {QStringLiteral("sessionId"), sessionId()},
                       {QStringLiteral("generation"), QString::number(generation())},
                       {QStringLiteral("sequence"), QString::number(++m_hostSequence)},
                       {QStringLiteral("payload"), payload}};
}

void FakeEmbeddedHost::send(const QString &type, const QJsonObject &payload)
{
    sendRaw(frame(envelope(type, payload)));
}

QByteArray FakeEmbeddedHost::frame(const QByteArray &body)
{
    // The prefix is the body's length in four bytes, lowest first, not counting itself: a body of
    // 300 bytes gets 2C 01 00 00.
    const auto length = quint32(body.size());
    QByteArray bytes;
    bytes.append(char(length & 0xFF)).append(char((length >> 8) & 0xFF));
    bytes.append(char((length >> 16) & 0xFF)).append(char((length >> 24) & 0xFF));
    return bytes + body;
}

QByteArray FakeEmbeddedHost::frame(const QJsonObject &envelope)
{
    return frame(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

void FakeEmbeddedHost::sendRaw(const QByteArray &bytes)
{
    // Sending before a client has connected is recorded as a fault and the bytes are dropped, not
    // kept for later.
    if (!m_client) {
        fault(QStringLiteral("send without a client"));
        return;
    }
    m_client->write(bytes);
    m_client->flush();
}

void FakeEmbeddedHost::closeClient()
{
    // The disconnected signal sets m_clientGone, so waitForDisconnect() can follow this call.
    if (m_client)
        m_client->disconnectFromServer();
}

void FakeEmbeddedHost::onNewConnection()
{
    QLocalSocket *socket = m_server->nextPendingConnection();
    // Since m_client stays set after a disconnect, a client that comes back is turned away as
    // well: one host serves one connection in its life.
    if (m_client) {
        fault(QStringLiteral("a second client connected"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_client = socket;
    connect(m_client, &QLocalSocket::readyRead, this, &FakeEmbeddedHost::onReadyRead);
    connect(m_client, &QLocalSocket::disconnected, this, [this]() { m_clientGone = true; });
}

void FakeEmbeddedHost::onReadyRead()
{
    m_buffer.append(m_client->readAll());
    // One read may bring several frames or a piece of one, so the loop takes out whole frames and
    // leaves the rest in the buffer for the next readyRead.
    while (m_buffer.size() >= 4) {
        const auto *bytes = reinterpret_cast<const uchar *>(m_buffer.constData());
        // The top byte is widened to quint32 before the shift; as an int, a value of 128 or more
        // would run into the sign bit.
        const quint32 length = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (quint32(bytes[3]) << 24);
        // After a bad length the start of the next frame is unknown, so everything buffered is
        // thrown away.
        if (length == 0 || length > kMaxBody) {
            fault(QStringLiteral("frame length %1").arg(length));
            m_buffer.clear();
            return;
        }
        // With a length of 10, nothing is taken until 14 bytes are there.
        if (quint32(m_buffer.size()) < 4 + length)
            return;
        const QByteArray body = m_buffer.mid(4, int(length));
        m_buffer.remove(0, int(4 + length));
        checkEnvelope(body);
    }
}

void FakeEmbeddedHost::checkEnvelope(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Such a body is not recorded in m_received and does not advance the expected sequence. The
    // checks further down do not return, so one envelope can add several faults.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        fault(QStringLiteral("body is not a JSON object: %1").arg(QString::fromUtf8(body)));
        return;
    }
    const QJsonObject envelope = document.object();
    m_received.append(envelope);
    // Writing the parsed document again and comparing bytes finds extra white space, which parsing
    // alone would accept.
    if (document.toJson(QJsonDocument::Compact) != body)
        fault(QStringLiteral("body is not compact JSON"));
    // QJsonObject::keys() returns the keys sorted, so this list must stay in alphabetical order; a
    // missing or an additional key makes the lists differ.
    const QStringList keys{QStringLiteral("generation"), QStringLiteral("payload"),
                           QStringLiteral("protocolVersion"), QStringLiteral("sequence"),
                           QStringLiteral("sessionId"), QStringLiteral("type")};
    if (envelope.keys() != keys)
        fault(QStringLiteral("envelope keys %1").arg(envelope.keys().join(QLatin1Char(','))));
    const QJsonValue version = envelope.value(QStringLiteral("protocolVersion"));
    // isDouble() refuses the text "1".
    if (!version.isDouble() || version.toDouble() != 1.0)
        fault(QStringLiteral("protocolVersion is not the number 1"));
    if (envelope.value(QStringLiteral("sessionId")).toString() != sessionId())
        fault(QStringLiteral("wrong session id"));
    if (envelope.value(QStringLiteral("generation")).toString() != QString::number(generation()))
        fault(QStringLiteral("wrong generation text"));
    const QString sequence = envelope.value(QStringLiteral("sequence")).toString();
    if (sequence != QString::number(m_expectedSequence))
        fault(QStringLiteral("sequence %1, expected %2").arg(sequence).arg(m_expectedSequence));
    // Advances by one even after a mismatch, without adopting the number received: for 1, 3, 4
    // both 3 and 4 are faults.
    ++m_expectedSequence;
    if (!envelope.value(QStringLiteral("payload")).isObject())
        fault(QStringLiteral("payload is not an object"));
}

void FakeEmbeddedHost::fault(const QString &text)
{
    m_faults.append(text);
}
