// The host services of the main window: the MCP service from the settings file with the
// installation's API key, and, in embedded mode, the window side of the host protocol against
// the fake AI desktop host: attach, MCP start with the host's port and token, the resource
// context, and the host's shutdown request (accepted, and refused while operations drain).
#include "accessarbiter.h"
#include "fakeembeddedhost.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "mcpsettings.h"
#include "pubactions.h"
#include "tavrinembedded.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// Binding to port 0 lets the system pick a port. The probe closes when it goes out of scope, so
// the number is free again for the server under test to bind, but nothing holds it in the
// meantime.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The status code of one JSON-RPC POST to the MCP endpoint; 0 when no answer came.
int PostStatus(quint16 port, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return 0;
    // Content-Length is taken from this body below, so the text can change without the header
    // going wrong.
    const QByteArray body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                         + "\r\nContent-Type: application/json\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n";
    for (const auto &header : headers)
        request += header.first + ": " + header.second + "\r\n";
    // The empty line ends the headers; without it the server would go on waiting for more of them.
    request += "\r\n" + body;
    socket.write(request);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // No event loop runs while this function does, so events of this thread are handled between
    // the short waits. The loop ends at the first line break, when the status line is complete, or
    // after about 10 seconds.
    while (!reply.contains("\r\n") && clock.elapsed() < 10000) {
        QCoreApplication::processEvents();
        if (socket.waitForReadyRead(50))
            reply += socket.readAll();
    }
    // "HTTP/1.1 401 Unauthorized" gives 401. A reply that does not begin this way, an empty one
    // included, gives 0, which is why callers check for 0 as well as for 401.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^HTTP/1\\.1 (\\d{3})"))
                                              .match(QString::fromLatin1(reply));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

// Qt Test runs initTestCase first and then the other slots as declared. Each test builds its own
// window fixture and mostly a fresh port. The embedded tests join a fake host to the window
// through Wire, and Attach then drives the handshake; the only state they share is the port and
// token kept in the two members.
class tst_HostServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void apiKeyIsMadeOnceAndKeptForItsOwner();
    void startFromSettingsListensWithTheKey();
    void startFromSettingsKeepsARunningServer();
    void hostMcpNeedsTokenAndKeepsRunningServer();
    void hostSessionAttachStartsMcpWithHostCredentials();
    // Fills the rows for hostShutdown, which runs once for each of them; Qt Test does not run a
    // slot with this suffix as a test of its own.
    void hostShutdown_data();
    void hostShutdown();
    void closeNegotiation();

private:
    // Plays the handshake up to "ready" with a host MCP port of our own; false on a failure.
    bool Attach(FakeEmbeddedHost &host, TavrinEmbedded &client, MainWindow *window, quint16 port);
    void Wire(TavrinEmbedded &client, MainWindow *window);

    // Port and token from the host context, held until the attached message comes, because only
    // then is the MCP service started with them.
    quint16 m_hostPort = 0;
    QByteArray m_hostToken;
};

void tst_HostServices::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
}

void tst_HostServices::apiKeyIsMadeOnceAndKeptForItsOwner()
{
    MainWindowFixture fixture;
    // A settings file that others could read before the key came.
    CPubActions(false).WriteInt(QStringLiteral("MCP"), QStringLiteral("ENA"), 0, fixture.settingsFile());
    // Group and other get read access on purpose: otherwise the check below could pass just
    // because the file was created with narrow permissions.
    QFile::setPermissions(fixture.settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    fixture->StartMcpFromSettings();
    // ENA is 0, so nothing listens, yet the key must have been made by the same call.
    QVERIFY(!fixture->GetMcpScope().IsListening());
    const QString key = CPubActions(false).GetString(QStringLiteral("MCP"), QStringLiteral("APIKEY"), QString(),
                                                     fixture.settingsFile());
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(key).hasMatch(), qPrintable(key));
    const QFileDevice::Permissions permissions = QFile::permissions(fixture.settingsFile());
    QVERIFY(!(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                             | QFileDevice::WriteOther)));

    // The key stays the installation's; another installation gets another.
    fixture->ApplyMcpAuthSettings();
    // Read through a new settings object on the same file, so a key replaced by the second call
    // would show up as a difference.
    QCOMPARE(CMcpSettings(fixture.settingsFile()).ApiKey(), key);
    QVERIFY(CMcpSettings::NewApiKey() != CMcpSettings::NewApiKey());
    QVERIFY(CMcpSettings::NewApiKey() != key);
}

void tst_HostServices::startFromSettingsListensWithTheKey()
{
    MainWindowFixture fixture;
    const quint16 port = FreePort();
    CMcpSettings settings(fixture.settingsFile());
    settings.SetEnabled(true);
    settings.SetPort(port);
    CPubActions(false).WriteInt(QStringLiteral("MCP"), QStringLiteral("AUTH"), 1, fixture.settingsFile());

    fixture->StartMcpFromSettings();
    QVERIFY(fixture->GetMcpScope().IsListening());
    QCOMPARE(fixture->GetMcpScope().ServerPort(), port);
    const QByteArray key = settings.ApiKey().toUtf8();
    QCOMPARE(PostStatus(port, {}), 401);
    // A key of the right shape, 32 hex digits, but not the stored one: the value must be compared,
    // not just its presence or form.
    QCOMPARE(PostStatus(port, {{"X-API-Key", "0123456789abcdef0123456789abcdef"}}), 401);
    const int status = PostStatus(port, {{"X-API-Key", key}});
    // Any answer but 401 will do, since the test is about getting past the key check and not about
    // how the ping is answered.
    QVERIFY2(status != 401 && status != 0, qPrintable(QString::number(status)));
}

void tst_HostServices::startFromSettingsKeepsARunningServer()
{
    MainWindowFixture fixture;
    const quint16 port = FreePort();
    CMcpSettings settings(fixture.settingsFile());
    // The enabled flag is not written in this test, and the service is still expected to listen.
    settings.SetPort(port);
    CPubActions(false).WriteInt(QStringLiteral("MCP"), QStringLiteral("AUTH"), 0, fixture.settingsFile());
    fixture->StartMcpFromSettings();
    QCOMPARE(fixture->GetMcpScope().ServerPort(), port);

    // Listening already: a second start neither moves the server nor re-reads the key settings.
    settings.SetPort(FreePort());
    // With AUTH at 0 for the first start and 1 now, the request without a key below tells the two
    // apart: had the second start read the settings again, it would get 401.
    CPubActions(false).WriteInt(QStringLiteral("MCP"), QStringLiteral("AUTH"), 1, fixture.settingsFile());
    fixture->StartMcpFromSettings();
    QCOMPARE(fixture->GetMcpScope().ServerPort(), port);
    const int status = PostStatus(port, {});
    QVERIFY2(status != 401 && status != 0, qPrintable(QString::number(status)));
}

void tst_HostServices::hostMcpNeedsTokenAndKeepsRunningServer()
{
    // Normal mode never starts the host's service.
    {
        // The inner scope destroys the normal window before the embedded one is made.
        MainWindowFixture normal;
        QCOMPARE(normal->StartHostMcp(FreePort(), "token"), quint16(0));
        QVERIFY(!normal->GetMcpScope().IsListening());
    }
    MainWindowFixture fixture(true);
    // The settings file does not start the service in embedded mode.
    CMcpSettings(fixture.settingsFile()).SetPort(FreePort());
    fixture->StartMcpFromSettings();
    QVERIFY(!fixture->GetMcpScope().IsListening());

    const quint16 port = FreePort();
    const QByteArray token = FakeEmbeddedHost::mcpToken().toUtf8();
    // The return value is the port in use, and 0 means the service was not started; the handler
    // for the attached message in Wire relies on this.
    QCOMPARE(fixture->StartHostMcp(port, token), port);
    QVERIFY(fixture->GetMcpScope().IsListening());
    // An empty token answers 0 and leaves the running server alone.
    QCOMPARE(fixture->StartHostMcp(FreePort(), QByteArray()), quint16(0));
    QVERIFY(fixture->GetMcpScope().IsListening());
    QCOMPARE(fixture->GetMcpScope().ServerPort(), port);

    // A stop and a start keep the host's token: requests without it stay refused.
    fixture->GetMcpScope().Stop();
    // Start is given the port alone, so the 401 that follows shows that the token outlived the
    // stop.
    QVERIFY(fixture->GetMcpScope().Start(port));
    QCOMPARE(PostStatus(port, {}), 401);
    const int status = PostStatus(port, {{"X-VYT_AI_NATIVE_TOKEN", token}});
    QVERIFY2(status != 401 && status != 0, qPrintable(QString::number(status)));
}

// Joins window and client in both directions. The host context leads to the attach request,
// attached leads to the MCP start and "ready", and shutdown and close requests go to the window,
// whose signals carry the answers back. It has to run before the client connects, or early
// messages would find no receiver.
void tst_HostServices::Wire(TavrinEmbedded &client, MainWindow *window)
{
    connect(window, &MainWindow::embeddedResourceContextChanged, &client,
            [&client](const QJsonObject &context) { client.sendResourceContextChanged(context); });
    connect(&client, &TavrinEmbedded::hostContextReceived, window,
            [this, window, &client](const QString &theme, const QString &language, ushort port,
                                    const QByteArray &token) {
                m_hostPort = port;
                m_hostToken = token;
                window->ApplyHostAppearance(theme, language);
                window->SetHostWindowId(window->winId());
                client.sendAttachRequest(quintptr(window->winId()));
            });
    connect(&client, &TavrinEmbedded::attached, window, [this, window, &client](int, int, int, int) {
        // With 0 no "ready" is sent, so Attach gets an empty payload and returns false.
        const quint16 bound = window->StartHostMcp(m_hostPort, m_hostToken);
        if (bound != 0)
            client.sendReady(bound, window->BuildResourceContext());
    });
    connect(&client, &TavrinEmbedded::shutdownRequested, window,
            [window](const QString &, uint) { window->HostCloseRequest(); });
    // The request handler above sends no answer itself; the window reports the outcome by one of
    // these two signals, and the flag reaches the host as cleanupComplete.
    connect(window, &MainWindow::embeddedShutdownReady, &client, [&client] { client.sendShutdownAck(true); });
    connect(window, &MainWindow::embeddedShutdownRefused, &client, [&client] { client.sendShutdownAck(false); });
    connect(window, &MainWindow::embeddedCloseRequested, &client,
            [&client] { client.sendCloseRequested(QStringLiteral("user")); });
    connect(&client, &TavrinEmbedded::closeResponseReceived, window,
            [window](const QString &, const QString &decision) { window->OnHostCloseResponse(decision); });
}

// The order is hello, host_context, attach_request, attached, ready. Each wait confirms the
// client's step before the host sends the next message, so a failure stops at the step that broke.
bool tst_HostServices::Attach(FakeEmbeddedHost &host, TavrinEmbedded &client, MainWindow *window, quint16 port)
{
    Wire(client, window);
    client.connectToHost();
    if (!host.waitForClient() || host.waitForPayload(QStringLiteral("hello")).isEmpty())
        return false;
    QJsonObject context = FakeEmbeddedHost::hostContextPayload();
    // Replaces the requested port in the standard payload, so that the caller knows where the
    // service must listen.
    context.insert(QStringLiteral("mcpRequestedPort"), int(port));
    host.send(QStringLiteral("host_context"), context);
    if (host.waitForPayload(QStringLiteral("attach_request")).isEmpty())
        return false;
    host.send(QStringLiteral("attached"), FakeEmbeddedHost::attachedPayload());
    return !host.waitForPayload(QStringLiteral("ready")).isEmpty();
}

void tst_HostServices::hostSessionAttachStartsMcpWithHostCredentials()
{
    MainWindowFixture fixture(true);
    FakeEmbeddedHost host;
    QVERIFY(host.listen());
    TavrinEmbedded client(host.launchOptions());
    const quint16 port = FreePort();
    QVERIFY(Attach(host, client, fixture.window(), port));

    // Attach has already waited for this message; it is asked for again to look at its content.
    const QJsonObject ready = host.waitForPayload(QStringLiteral("ready"));
    QCOMPARE(ready.value(QStringLiteral("mcp")).toObject().value(QStringLiteral("port")).toInt(), int(port));
    const QJsonObject context = ready.value(QStringLiteral("resourceContext")).toObject();
    QCOMPARE(context.value(QStringLiteral("resourceEpoch")).toVariant().toULongLong(), 1ull);
    // Compared through tr in the window's own context, so the check holds whichever translation is
    // loaded.
    QCOMPARE(context.value(QStringLiteral("displayLabel")).toString(), MainWindow::tr("无活动工程或设备"));
    QCOMPARE(PostStatus(port, {}), 401);
    const int status = PostStatus(port, {{"X-VYT_AI_NATIVE_TOKEN", FakeEmbeddedHost::mcpToken().toUtf8()}});
    QVERIFY2(status != 401 && status != 0, qPrintable(QString::number(status)));

    // A publish advances the epoch and goes to the host.
    QVERIFY(fixture->PublishResourceContext(0));
    const QJsonObject changed = host.waitForPayload(QStringLiteral("resource_context_changed"));
    QVERIFY(!changed.isEmpty());
    QVERIFY(host.faults().isEmpty());
}

void tst_HostServices::hostShutdown_data()
{
    QTest::addColumn<bool>("operationRuns");
    QTest::newRow("drained: acknowledged, the window closes") << false;
    QTest::newRow("not drained: refused, the window stays") << true;
}

void tst_HostServices::hostShutdown()
{
    QFETCH(bool, operationRuns);
    MainWindowFixture fixture(true);
    FakeEmbeddedHost host;
    QVERIFY(host.listen());
    TavrinEmbedded client(host.launchOptions());
    QVERIFY(Attach(host, client, fixture.window(), FreePort()));

    // A device operation of this thread holds the gate: the disconnect cannot drain.
    AccessLease lease;
    // Entered after the attach and before the shutdown is sent, so the gate is already held when
    // the request arrives. In the other row the lease stays empty.
    if (operationRuns)
        QCOMPARE(AccessArbiter::instance().Enter(3, 0x2, QStringLiteral("tool"), 1000, &lease),
                 int(AccessArbiter::ENTER_GRANTED));
    host.send(QStringLiteral("shutdown"), {{QStringLiteral("reason"), QStringLiteral("host exit")},
                                           {QStringLiteral("deadlineMs"), 60000}});
    const QJsonObject ack = host.waitForPayload(QStringLiteral("shutdown_ack"));
    QCOMPARE(ack.value(QStringLiteral("cleanupComplete")), QJsonValue(!operationRuns));
    QCOMPARE(fixture->IsClosed(), !operationRuns);
    // Only bites in the refused row, where the window must not count as shut down by the host; in
    // the drained row the second half is already true.
    QVERIFY(!fixture->IsHostShutdown() || !operationRuns);
    // The arbiter is one instance for the whole process, so the lease and its stopping state are
    // cleared before later tests use it.
    lease.Release();
    AccessArbiter::instance().ClearStopping();
    // A refused close gives back the MCP service it stopped.
    if (operationRuns)
        QVERIFY(fixture->GetMcpScope().IsListening());
    QVERIFY(host.faults().isEmpty());
}

// Uses no host: the spy counts the requests and the decisions are passed in directly. A second
// close while one is pending asks nothing new, so the count is 1. "stale" ends that request
// without closing, and the next close asks again, making 2. After "accepted" a close needs no
// further request, so it stays 2.
void tst_HostServices::closeNegotiation()
{
    MainWindowFixture fixture(true);
    QSignalSpy requests(fixture.window(), &MainWindow::embeddedCloseRequested);
    fixture->close();
    fixture->close();
    QCOMPARE(requests.count(), 1);
    QVERIFY(!fixture->IsClosed());
    fixture->OnHostCloseResponse(QStringLiteral("stale"));
    fixture->close();
    QCOMPARE(requests.count(), 2);
    fixture->OnHostCloseResponse(QStringLiteral("accepted"));
    fixture->close();
    QCOMPARE(requests.count(), 2);
    // A hidden window does not take the host's focus.
    fixture->SetEmbeddedVisible(false);
    QVERIFY(!fixture->ActivateForHost());
}

QTEST_MAIN(tst_HostServices)
#include "tst_hostservices.moc"
