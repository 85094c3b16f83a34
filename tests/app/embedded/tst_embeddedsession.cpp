/*
 * Drives a TavrinEmbedded client through its framed JSON protocol against a fake host in the same
 * process, and checks what it signals, what it sends and how the session ends. Before each test or
 * data row a fresh host and client are made and the client's signals are turned into a log. A test
 * then walks the handshake to the stage it needs and acts from there either as the host or as the
 * program around the client. Accepted messages are checked against the log, with a marker message
 * where nothing else tells that handling is over. Refused ones must end the session exactly once,
 * with an exact text on both sides.
 */
#include "fakeembeddedhost.h"
#include "jsonedits.h"
#include "resourcecontext.h"
#include "tavrinembedded.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The order is that of the handshake, and each stage includes all the steps before it. reach()
// returns early at each value but the last, so a new stage needs its own return there, in the
// right place.
enum Stage { Connected, HostContext, AttachRequested, Attached, Ready };

// One value for each misuse of a send method. The data table carries it as an int and senders()
// turns it back into the call, because a table cell can't hold the call itself.
enum SenderAction {
    AttachRequest,
    AttachZero,
    SendReady,
    ReadyPortZero,
    ReadyBadContext,
    ContextSameEpoch,
    ContextBadField,
    FocusChanged,
    FocusBadId,
    CloseTwice,
    CloseAfterShutdown,
    ShutdownAck
};

// Letters among the digits matter in these ids: several rows refuse the upper-case form, and an id
// of digits alone would be the same in both cases. The focus id is 32 hexadecimal digits without
// dashes, while the close ids have the dashed form.
const QString kProjectId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kFocusId = QStringLiteral("00112233445566778899aabbccddeeff");
const QString kCloseIdA = QStringLiteral("3d0c9a52-5e7b-4c1a-8f2e-6b9d0a1c2e3f");
const QString kCloseIdB = QStringLiteral("9b7e4f10-2c3d-4e5f-a6b7-c8d9e0f1a2b3");

// Only the epoch varies, so two contexts with the same epoch compare equal. Tests rely on this
// when they build the expected payload anew instead of keeping the one they sent.
QJsonObject context(quint64 epoch)
{
    return buildResourceContextJson(epoch, kProjectId, QString(), QStringLiteral("motor"));
}

// The reason also serves as a label that tells one message from another in the log. The reason
// "sync" is taken: the slot in init() counts such messages and does not log them.
QJsonObject visibility(const QString &reason)
{
    return QJsonObject{{QStringLiteral("visible"), true}, {QStringLiteral("reason"), reason}};
}

// A valid first host envelope (sequence "1"), for the frame table.
QJsonObject firstEnvelope()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("visibility_changed")},
                       {QStringLiteral("protocolVersion"), 1},
                       {QStringLiteral("sessionId"), FakeEmbeddedHost::sessionId()},
                       {QStringLiteral("generation"), QString::number(FakeEmbeddedHost::generation())},
                       {QStringLiteral("sequence"), QStringLiteral("1")},
                       {QStringLiteral("payload"), visibility(QStringLiteral("framed"))}};
}

// The compact form has no spaces or line breaks. The frame table depends on that: it replaces text
// such as "protocolVersion":1 literally and counts on the last byte being the closing brace.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Global because a Qt message handler is a plain function and can't carry the test object. It
// keeps its lines until they are cleared, so a test that uses it clears it first.
QStringList g_logged;

// Stores the line and passes it to no other handler, so messages logged while this is installed do
// not appear in the test output.
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged.append(message);
}

} // namespace

// A failed QVERIFY or QCOMPARE inside reach() returns from reach() only. Without the check here
// the test would go on with a half-made session and report misleading errors after the real one.
// It has to be a macro, since the return must leave the calling test.
#define REACH(...)                                                                                 \
    do {                                                                                           \
        reach(__VA_ARGS__);                                                                        \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (0)

// Each test works on its own host and client pair and on a log of two lists with a common index.
// The helpers check with QVERIFY and QCOMPARE themselves, so a failure in one of them marks the
// test as failed but does not stop the caller.
class TestEmbeddedSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void handshakeInOrder();
    void hostMessages_data();
    void hostMessages();
    void incomingFrames_data();
    void incomingFrames();
    void framesAcrossReads();
    void truncatedFrameThenClose();
    void failureDropsBufferedFrames();
    void failureFromSlotDropsBufferedFrames();
    void pongAfterBufferedFrames();
    void nestedEventLoopKeepsOrder();
    void steadySessionToShutdown();
    void closeResponsePairing();
    void secondShutdownFails();
    void senders_data();
    void senders();
    void resourceContextBeforeReadyIsIgnored();
    void secondFailureIsQuiet();
    void disconnectBeforeShutdownFails();
    void missingHostFails();
    void tokenStaysSecret();

private:
    // The capabilities go into the host_context message and nowhere else, so they have no effect
    // when the stage is Connected.
    void reach(Stage stage, const QStringList &capabilities = FakeEmbeddedHost::allCapabilities());
    void sync();
    void sendTogether(const QList<QPair<QString, QJsonObject>> &messages);
    void expectFailure(const QString &text);
    void record(const QString &name, const QVariantList &arguments);
    QVariantList argumentsOf(const QString &name, int occurrence = 1) const;

    // Declared before the client so that, by the rules for members, the client would also be
    // destroyed first if cleanup() had not run.
    std::unique_ptr<FakeEmbeddedHost> m_host;
    std::unique_ptr<TavrinEmbedded> m_client;
    // Names of the client's signals in the order they came, without the sync markers. Comparing
    // the whole list therefore also proves that no other logged signal came in between.
    QStringList m_events;
    // Entry i holds the arguments of the signal at m_events[i]. Both lists may be changed only
    // together, as record() and init() do.
    QList<QVariantList> m_arguments;
    // Number of sync markers the client has signalled. They are kept out of the log so that a test
    // may call sync() without disturbing its expected counts.
    int m_syncs = 0;
};

// Runs once before all tests. The version must be set before a client says hello, because
// handshakeInOrder() expects this very text in the appVersion field.
void TestEmbeddedSession::initTestCase()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.5.0.beta6"));
}

// Runs before each test and each data row, so neither the log nor the session state carries over.
// All slots are connected before connectToHost() is called, which leaves no moment in which a
// signal could be missed.
void TestEmbeddedSession::init()
{
    m_events.clear();
    m_arguments.clear();
    m_syncs = 0;
    m_host = std::make_unique<FakeEmbeddedHost>();
    QVERIFY(m_host->listen());
    m_client = std::make_unique<TavrinEmbedded>(m_host->launchOptions());
    TavrinEmbedded *client = m_client.get();
    connect(client, &TavrinEmbedded::hostContextReceived, this,
            [this](const QString &theme, const QString &locale, ushort port, const QByteArray &token) {
                // The values keep the types of the signal inside the variants. Expected lists are
                // therefore written with the same types, such as ushort(47123) for the port and a
                // QByteArray for the token.
                record(QStringLiteral("hostContextReceived"), {theme, locale, port, token});
            });
    connect(client, &TavrinEmbedded::appearanceChanged, this, [this](const QString &theme, const QString &locale) {
        record(QStringLiteral("appearanceChanged"), {theme, locale});
    });
    connect(client, &TavrinEmbedded::attached, this, [this](int width, int height, int dpiX, int dpiY) {
        record(QStringLiteral("attached"), {width, height, dpiX, dpiY});
    });
    connect(client, &TavrinEmbedded::visibilityChanged, this, [this](bool visible, const QString &reason) {
        // A marker only raises the counter. If it were logged, a count of visibilityChanged taken
        // after sync() would be one too high.
        if (reason == QLatin1String("sync"))
            ++m_syncs;
        else
            record(QStringLiteral("visibilityChanged"), {visible, reason});
    });
    connect(client, &TavrinEmbedded::closeResponseReceived, this, [this](const QString &id, const QString &resolution) {
        record(QStringLiteral("closeResponseReceived"), {id, resolution});
    });
    connect(client, &TavrinEmbedded::focusRequested, this,
            [this](const QString &id) { record(QStringLiteral("focusRequested"), {id}); });
    connect(client, &TavrinEmbedded::shutdownRequested, this, [this](const QString &reason, uint deadline) {
        record(QStringLiteral("shutdownRequested"), {reason, deadline});
    });
    connect(client, &TavrinEmbedded::protocolFailed, this,
            [this](const QString &failure) { record(QStringLiteral("protocolFailed"), {failure}); });
}

// The client goes first, so it does not outlive the host it talks to.
void TestEmbeddedSession::cleanup()
{
    m_client.reset();
    m_host.reset();
}

// The only place that adds to the log; it keeps the name and its arguments at the same index.
void TestEmbeddedSession::record(const QString &name, const QVariantList &arguments)
{
    m_events.append(name);
    m_arguments.append(arguments);
}

// Occurrences count from 1. With the log first, other, first, asking for the second "first" skips
// index 1 and returns the arguments at index 2. If there is no such entry the list is empty, so
// callers use value(0), which then gives an invalid variant instead of reading past the end.
QVariantList TestEmbeddedSession::argumentsOf(const QString &name, int occurrence) const
{
    int seen = 0;
    for (int i = 0; i < m_events.size(); ++i) {
        // The counter goes up only when the name matches, because && does not evaluate its right
        // side otherwise.
        if (m_events.at(i) == name && ++seen == occurrence)
            return m_arguments.at(i);
    }
    return {};
}

// Runs the handshake up to the stage, as the shell would.
void TestEmbeddedSession::reach(Stage stage, const QStringList &capabilities)
{
    m_client->connectToHost();
    QVERIFY(m_host->waitForClient());
    // The client says hello by itself once it is connected; no call here asks for it.
    QVERIFY(!m_host->waitForPayload(QStringLiteral("hello")).isEmpty());
    if (stage == Connected)
        return;
    m_host->send(QStringLiteral("host_context"), FakeEmbeddedHost::hostContextPayload(capabilities));
    // Waiting for the signal and not just sending matters: an attach request made before the
    // client has handled host_context is out of order and would end the session.
    QTRY_COMPARE(m_events.count(QStringLiteral("hostContextReceived")), 1);
    if (stage == HostContext)
        return;
    // The handle 6699 is 0x1a2b, and handshakeInOrder() expects it on the wire as
    // 0x0000000000001a2b, filled up to 16 digits. Change both together.
    QVERIFY(m_client->sendAttachRequest(6699));
    QVERIFY(!m_host->waitForPayload(QStringLiteral("attach_request")).isEmpty());
    if (stage == AttachRequested)
        return;
    m_host->send(QStringLiteral("attached"), FakeEmbeddedHost::attachedPayload());
    // sendReady() is refused until the client has taken the attached message, so the signal must
    // be there before the next step.
    QTRY_COMPARE(m_events.count(QStringLiteral("attached")), 1);
    if (stage == Attached)
        return;
    // This uses up epoch 1. Contexts sent by a test after Ready must have a higher epoch unless
    // the test wants the refusal.
    QVERIFY(m_client->sendReady(47123, context(1)));
    QVERIFY(!m_host->waitForPayload(QStringLiteral("ready")).isEmpty());
}

// A marker round trip: everything the host sent before it has been handled (or the session
// has failed on the way).
void TestEmbeddedSession::sync()
{
    // Comparing with the count at entry lets a test call this more than once. A visibility message
    // serves as the marker because the client takes it at every stage from hello on, and even
    // after a shutdown request. The wait also ends on protocolFailed, so the caller must check for
    // that itself.
    const int before = m_syncs;
    m_host->send(QStringLiteral("visibility_changed"), visibility(QStringLiteral("sync")));
    QTRY_VERIFY_WITH_TIMEOUT(m_syncs > before || m_events.contains(QStringLiteral("protocolFailed")), 10000);
}

// Several messages in one write, so they arrive in one read.
void TestEmbeddedSession::sendTogether(const QList<QPair<QString, QJsonObject>> &messages)
{
    QByteArray bytes;
    // Envelopes are made in list order and their frames joined in the same order, so the sequence
    // inside the messages agrees with their order on the wire.
    for (const auto &message : messages)
        bytes += FakeEmbeddedHost::frame(m_host->envelope(message.first, message.second));
    m_host->sendRaw(bytes);
}

// The session ended once with the text: the host got the error message and lost the client.
void TestEmbeddedSession::expectFailure(const QString &text)
{
    // Used when the client finds the fault and the connection still stands. If the host has closed
    // the connection it can't receive the error message, and such tests check only the signal.
    QTRY_VERIFY_WITH_TIMEOUT(m_events.contains(QStringLiteral("protocolFailed")), 10000);
    QCOMPARE(m_events.count(QStringLiteral("protocolFailed")), 1);
    QCOMPARE(argumentsOf(QStringLiteral("protocolFailed")).value(0).toString(), text);
    // The object is compared as a whole, so an extra or missing field fails as well. The detail
    // must be the same text that the signal carried.
    const QJsonObject error{{QStringLiteral("code"), QStringLiteral("MESSAGE_INVALID")},
                            {QStringLiteral("phase"), QStringLiteral("protocol")},
                            {QStringLiteral("detail"), text},
                            {QStringLiteral("retryable"), false}};
    QCOMPARE(m_host->waitForPayload(QStringLiteral("error")), error);
    QVERIFY(m_host->waitForDisconnect());
    // Counted only after the disconnect, when no second error message can still be on its way.
    QCOMPARE(m_host->count(QStringLiteral("error")), 1);
    QCOMPARE(m_host->faults(), QStringList());
}

// The payloads are fetched here again although reach() has already waited for them, so
// waitForPayload() must leave a message in place when it finds it. Whole objects are compared,
// which also rules out fields that nobody expects.
void TestEmbeddedSession::handshakeInOrder()
{
    REACH(Ready);

    const QJsonObject hello{
        {QStringLiteral("pid"), double(QCoreApplication::applicationPid())},
        {QStringLiteral("appVersion"), QStringLiteral("1.5.0.beta6")},
        {QStringLiteral("dataSchemaVersion"), 1},
        {QStringLiteral("clientCapabilities"), QJsonArray::fromStringList(FakeEmbeddedHost::allCapabilities())}};
    QCOMPARE(m_host->waitForPayload(QStringLiteral("hello")), hello);
    QCOMPARE(argumentsOf(QStringLiteral("hostContextReceived")),
             QVariantList({QStringLiteral("dark"), QStringLiteral("zh-CN"), ushort(47123),
                           FakeEmbeddedHost::mcpToken().toLatin1()}));
    const QJsonObject attach{{QStringLiteral("hwnd"), QStringLiteral("0x0000000000001a2b")},
                             {QStringLiteral("pid"), double(QCoreApplication::applicationPid())}};
    QCOMPARE(m_host->waitForPayload(QStringLiteral("attach_request")), attach);
    // Four different numbers, so that a swap of width and height or of the two dpi values would
    // show.
    QCOMPARE(argumentsOf(QStringLiteral("attached")), QVariantList({1920, 1080, 144, 96}));
    const QJsonObject ready{{QStringLiteral("windowReady"), true},
                            {QStringLiteral("mcp"), QJsonObject{{QStringLiteral("ready"), true},
                                                                {QStringLiteral("port"), 47123}}},
                            {QStringLiteral("resourceContext"), context(1)}};
    QCOMPARE(m_host->waitForPayload(QStringLiteral("ready")), ready);

    QCOMPARE(m_host->receivedTypes(),
             QStringList({QStringLiteral("hello"), QStringLiteral("attach_request"), QStringLiteral("ready")}));
    QCOMPARE(m_events, QStringList({QStringLiteral("hostContextReceived"), QStringLiteral("attached")}));
    QCOMPARE(m_host->faults(), QStringList());
}

// One message per row, sent at the given stage. Rows for the same type differ from a valid payload
// in one respect where possible, so the expected text shows which check refused it. A failing row
// with an empty failure column still has its text compared: the signal and the error detail must
// then be empty.
void TestEmbeddedSession::hostMessages_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QString>("event"); // the signal of an accepted message, or protocolFailed
    QTest::addColumn<QString>("failure");

    const QStringList all = FakeEmbeddedHost::allCapabilities();
    // Drops the first capability, the one that appearance_changed depends on. The first rows that
    // use it show that the session accepts a host without it.
    const QStringList noAppearance = all.mid(1);
    const QString failed = QStringLiteral("protocolFailed");
    const QJsonObject hc = FakeEmbeddedHost::hostContextPayload();
    const QJsonObject att = FakeEmbeddedHost::attachedPayload();
    const QJsonObject appearance{{QStringLiteral("theme"), QStringLiteral("light")},
                                 {QStringLiteral("locale"), QStringLiteral("en-US")}};
    const QJsonObject close{{QStringLiteral("requestId"), kCloseIdA},
                            {QStringLiteral("resolution"), QStringLiteral("accepted")}};
    const QJsonObject shutdown{{QStringLiteral("reason"), QStringLiteral("host exit")},
                               {QStringLiteral("deadlineMs"), 60000}};
    const QJsonObject ping{{QStringLiteral("nonce"), QStringLiteral("n-1")}};
    const QJsonObject focus{{QStringLiteral("requestId"), kFocusId}};

    // Two texts for two kinds of fault: this one is for a field with a bad value, the next for a
    // wrong set of keys or a second host_context.
    const QString hcInvalid = QStringLiteral("Embedded host context is invalid");
    const QString hcDuplicated = QStringLiteral("Embedded host context is invalid or duplicated");
    const QString attachedOrder = QStringLiteral("Embedded attached message is out of order");
    const QString geometry = QStringLiteral("Embedded attached geometry is invalid");
    const QString visibilityInvalid = QStringLiteral("Embedded visibility message is invalid");
    const QString shutdownInvalid = QStringLiteral("Embedded shutdown payload is invalid");
    const QString closeInvalid = QStringLiteral("Embedded close response is invalid");
    const QString focusInvalid = QStringLiteral("Embedded focus request id is invalid");
    const QString unsupported = QStringLiteral("Embedded protocol message type is unsupported");

    // Tokens token-0 to token-32. The row that uses them takes mid(6), which leaves 27, and adds
    // the known capabilities to reach its 33.
    QStringList many;
    for (int i = 0; i < 33; ++i)
        many.append(QStringLiteral("token-%1").arg(i));
    const QString vis = QStringLiteral("visibility_changed");
    const QString host = QStringLiteral("host_context");
    const QString attached = QStringLiteral("attached");

    QTest::newRow("visibility right after hello") << int(Connected) << all << vis
        << visibility(QStringLiteral("minimized")) << "visibilityChanged" << "";
    // The text "true" is not taken for the boolean true.
    QTest::newRow("visibility not a boolean") << int(Connected) << all << vis
        << with(visibility(QStringLiteral("x")), QStringLiteral("visible"), QStringLiteral("true")) << failed << visibilityInvalid;
    QTest::newRow("visibility reason of 129") << int(Connected) << all << vis
        << visibility(QString(129, QLatin1Char('r'))) << failed << visibilityInvalid;
    // A missing key is reported by name, unlike a key with a bad value, which gets the general
    // text.
    QTest::newRow("visibility without reason") << int(Connected) << all << vis
        << without(visibility(QStringLiteral("x")), QStringLiteral("reason")) << failed
        << "Embedded visibility_changed payload is missing reason";

    // The token may be in either case, unlike the session, focus and close ids, whose upper-case
    // forms are refused.
    QTest::newRow("host context, upper-case token") << int(Connected) << all << host
        << with(hc, QStringLiteral("mcpToken"), FakeEmbeddedHost::mcpToken().toUpper()) << "hostContextReceived" << "";
    QTest::newRow("host context without appearance") << int(Connected) << all << host
        << FakeEmbeddedHost::hostContextPayload(noAppearance) << "hostContextReceived" << "";
    // The made-up tokens are unknown too, yet the expected text is not the one for an unsupported
    // capability. The size of the list is thus judged before the single tokens are.
    QTest::newRow("host context, 33 tokens") << int(Connected) << all << host
        << FakeEmbeddedHost::hostContextPayload(all + many.mid(6)) << failed << hcInvalid;
    // 65536 is one more than a ushort can hold; cut to 16 bits it would become 0. This and the
    // next rows need the range check on the number as it came.
    QTest::newRow("host context, port 65536") << int(Connected) << all << host
        << with(hc, QStringLiteral("mcpRequestedPort"), 65536) << failed << hcInvalid;
    QTest::newRow("host context, port -1") << int(Connected) << all << host
        << with(hc, QStringLiteral("mcpRequestedPort"), -1) << failed << hcInvalid;
    // Far beyond any integer type. C++ leaves the conversion of such a double to an integer
    // undefined, so the range has to be tested before the conversion.
    QTest::newRow("host context, port 1e300") << int(Connected) << all << host
        << with(hc, QStringLiteral("mcpRequestedPort"), 1e300) << failed << hcInvalid;
    QTest::newRow("host context, port as text") << int(Connected) << all << host
        << with(hc, QStringLiteral("mcpRequestedPort"), QStringLiteral("80")) << failed << hcInvalid;
    QTest::newRow("host context, theme blue") << int(Connected) << all << host
        << with(hc, QStringLiteral("theme"), QStringLiteral("blue")) << failed << hcInvalid;
    QTest::newRow("host context, locale of 33") << int(Connected) << all << host
        << with(hc, QStringLiteral("locale"), QString(33, QLatin1Char('l'))) << failed << hcInvalid;
    QTest::newRow("host context, token of 63") << int(Connected) << all << host
        << with(hc, QStringLiteral("mcpToken"), FakeEmbeddedHost::mcpToken().left(63)) << failed << hcInvalid;
    // The first character is replaced and the length stays the same, so the length check can't be
    // what refuses this token.
    QTest::newRow("host context, token not hexadecimal") << int(Connected) << all << host
        << with(hc, QStringLiteral("mcpToken"), QString(QStringLiteral("g") + FakeEmbeddedHost::mcpToken().mid(1)))
        << failed << hcInvalid;
    QTest::newRow("host context, token repeated") << int(Connected) << all << host
        << FakeEmbeddedHost::hostContextPayload(all + all.mid(0, 1)) << failed << hcInvalid;
    QTest::newRow("host context, unknown token") << int(Connected) << all << host
        << FakeEmbeddedHost::hostContextPayload(all + QStringList{QStringLiteral("telemetry-v9")}) << failed
        << "Embedded host accepted an unsupported capability";
    // The first five capabilities only. Leaving out the last one ends the session, while leaving
    // out the first, as in noAppearance, is allowed.
    QTest::newRow("host context, focus bridge omitted") << int(Connected) << all << host
        << FakeEmbeddedHost::hostContextPayload(all.mid(0, 5)) << failed << "Embedded host omitted a required capability";
    QTest::newRow("host context without token") << int(Connected) << all << host
        << without(hc, QStringLiteral("mcpToken")) << failed << hcDuplicated;
    QTest::newRow("host context with an extra key") << int(Connected) << all << host
        << with(hc, QStringLiteral("extra"), 1) << failed << hcDuplicated;
    QTest::newRow("host context twice") << int(HostContext) << all << host << hc << failed << hcDuplicated;

    // The attached message is right only once, between the attach request and ready. These rows
    // try it too early at two stages and then a second time.
    QTest::newRow("attached right after hello") << int(Connected) << all << attached << att << failed << attachedOrder;
    QTest::newRow("attached before attach request") << int(HostContext) << all << attached << att << failed << attachedOrder;
    QTest::newRow("attached twice") << int(Ready) << all << attached << att << failed << attachedOrder;
    // A missing key gives the text for wrong order, not the one for geometry, which is kept for
    // bad values.
    QTest::newRow("attached without dpiY") << int(AttachRequested) << all << attached
        << without(att, QStringLiteral("dpiY")) << failed << attachedOrder;
    // Both ends of the allowed range in one row: 24 and 768 pass, while 23 and 769 in the next
    // rows fail.
    QTest::newRow("attached, dpi 24 and 768") << int(AttachRequested) << all << attached
        << with(with(att, QStringLiteral("dpiX"), 24), QStringLiteral("dpiY"), 768) << "attached" << "";
    QTest::newRow("attached, dpiX 23") << int(AttachRequested) << all << attached
        << with(att, QStringLiteral("dpiX"), 23) << failed << geometry;
    QTest::newRow("attached, dpiX 769") << int(AttachRequested) << all << attached
        << with(att, QStringLiteral("dpiX"), 769) << failed << geometry;
    QTest::newRow("attached, width 0") << int(AttachRequested) << all << attached
        << with(att, QStringLiteral("widthPhysical"), 0) << failed << geometry;
    // A fraction must be refused and not cut down to 1, which would be a valid width.
    QTest::newRow("attached, width 1.5") << int(AttachRequested) << all << attached
        << with(att, QStringLiteral("widthPhysical"), 1.5) << failed << geometry;
    // 2147483648 is one more than the largest 32-bit int, and the attached signal passes its sizes
    // as int.
    QTest::newRow("attached, height 2^31") << int(AttachRequested) << all << attached
        << with(att, QStringLiteral("heightPhysical"), 2147483648.0) << failed << geometry;

    QTest::newRow("appearance before host context") << int(Connected) << all << "appearance_changed"
        << appearance << failed << "";
    // Differs from the accepted row below only in the capabilities, so what refuses the message is
    // the missing capability and not the stage.
    QTest::newRow("appearance not accepted") << int(HostContext) << noAppearance << "appearance_changed"
        << appearance << failed << "";
    QTest::newRow("appearance") << int(HostContext) << all << "appearance_changed" << appearance
        << "appearanceChanged" << "";
    QTest::newRow("appearance, theme blue") << int(HostContext) << all << "appearance_changed"
        << with(appearance, QStringLiteral("theme"), QStringLiteral("blue")) << failed
        << "Embedded appearance message is invalid";
    QTest::newRow("appearance with an extra key") << int(HostContext) << all << "appearance_changed"
        << with(appearance, QStringLiteral("extra"), true) << failed
        << "Embedded appearance_changed payload contains unknown field extra";

    QTest::newRow("close response before host context") << int(Connected) << all << "close_response"
        << close << failed << "";
    QTest::newRow("close response without request") << int(HostContext) << all << "close_response" << close
        << failed << "Embedded close response has no pending request";
    // No close request has been made here either, yet the text is about the message itself. The
    // fields are therefore checked before the search for a pending request.
    QTest::newRow("close response, resolution maybe") << int(HostContext) << all << "close_response"
        << with(close, QStringLiteral("resolution"), QStringLiteral("maybe")) << failed << closeInvalid;
    QTest::newRow("close response, upper-case id") << int(HostContext) << all << "close_response"
        << with(close, QStringLiteral("requestId"), kCloseIdA.toUpper()) << failed << closeInvalid;

    // A shutdown is accepted right after hello, before any host context. 60000 is the longest
    // deadline allowed; 0 and 60001 fall just outside the range.
    QTest::newRow("shutdown, deadline 60000") << int(Connected) << all << "shutdown" << shutdown
        << "shutdownRequested" << "";
    QTest::newRow("shutdown, deadline 0") << int(Connected) << all << "shutdown"
        << with(shutdown, QStringLiteral("deadlineMs"), 0) << failed << shutdownInvalid;
    QTest::newRow("shutdown, deadline 60001") << int(Connected) << all << "shutdown"
        << with(shutdown, QStringLiteral("deadlineMs"), 60001) << failed << shutdownInvalid;
    QTest::newRow("shutdown, empty reason") << int(Connected) << all << "shutdown"
        << with(shutdown, QStringLiteral("reason"), QString()) << failed << shutdownInvalid;
    QTest::newRow("shutdown without deadline") << int(Connected) << all << "shutdown"
        << without(shutdown, QStringLiteral("deadlineMs")) << failed << "Embedded shutdown was received more than once";

    QTest::newRow("ping before ready") << int(Attached) << all << "ping" << ping << failed << "";
    QTest::newRow("ping, nonce of 65") << int(Ready) << all << "ping"
        << with(ping, QStringLiteral("nonce"), QString(65, QLatin1Char('n'))) << failed << "Embedded ping nonce is invalid";
    QTest::newRow("ping with an extra key") << int(Ready) << all << "ping" << with(ping, QStringLiteral("at"), 1)
        << failed << "Embedded ping payload contains unknown field at";

    QTest::newRow("focus before ready") << int(Attached) << all << "focus_request" << focus << failed << "";
    QTest::newRow("focus request") << int(Ready) << all << "focus_request" << focus << "focusRequested" << "";
    QTest::newRow("focus, upper-case id") << int(Ready) << all << "focus_request"
        << with(focus, QStringLiteral("requestId"), kFocusId.toUpper()) << failed << focusInvalid;
    QTest::newRow("focus, id of 31") << int(Ready) << all << "focus_request"
        << with(focus, QStringLiteral("requestId"), kFocusId.left(31)) << failed << focusInvalid;

    // Both are types that the client sends itself. Coming from the host they are refused like any
    // unknown type.
    QTest::newRow("type hello") << int(Ready) << all << "hello" << QJsonObject() << failed << unsupported;
    QTest::newRow("type error") << int(Connected) << all << "error" << QJsonObject() << failed << unsupported;
}

// Sends the row's message at the row's stage and checks for one new signal or for the end of the
// session.
void TestEmbeddedSession::hostMessages()
{
    QFETCH(int, stage);
    QFETCH(QStringList, capabilities);
    QFETCH(QString, type);
    QFETCH(QJsonObject, payload);
    QFETCH(QString, event);
    QFETCH(QString, failure);

    REACH(Stage(stage), capabilities);
    // Counted after the handshake, so that signals from reach() are not taken for the result of
    // the message under test.
    const int before = m_events.count(event);
    m_host->send(type, payload);
    if (event == QLatin1String("protocolFailed")) {
        expectFailure(failure);
        return;
    }
    // Gives a message that is silently dropped time to show itself: once the marker is through, a
    // count that has not grown is final.
    sync();
    QVERIFY2(!m_events.contains(QStringLiteral("protocolFailed")),
             qPrintable(argumentsOf(QStringLiteral("protocolFailed")).value(0).toString()));
    QCOMPARE(m_events.count(event), before + 1);
    QCOMPARE(m_host->faults(), QStringList());
}

// Rows are raw bytes, because many of these faults can't be made through a JSON object. Each
// starts from the same valid envelope with sequence "1", which is right only while the host has
// sent nothing else.
void TestEmbeddedSession::incomingFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("failure"); // empty: the frame is accepted

    const QJsonObject base = firstEnvelope();
    const QByteArray body = compact(base);
    const QString length = QStringLiteral("Embedded protocol frame length is invalid");
    const QString notJson = QStringLiteral("Embedded protocol frame is not valid JSON");
    const QString notObject = QStringLiteral("Embedded protocol frame is not a JSON object");
    const QString identity = QStringLiteral("Embedded protocol identity or sequence is invalid");
    const QString sequence = QStringLiteral("sequence");
    auto framed = [](const QByteArray &bytes) { return FakeEmbeddedHost::frame(bytes); };
    // Sets one key of the valid envelope, or adds it if it is new, and frames the result; the rest
    // stays valid.
    auto changed = [&](const QString &key, const QJsonValue &value) { return framed(compact(with(base, key, value))); };

    QTest::newRow("accepted") << framed(body) << "";
    QByteArray versionAsReal = body;
    // Changed as text, since writing the number through QJsonDocument would give 1 again and not
    // 1.0.
    versionAsReal.replace("\"protocolVersion\":1", "\"protocolVersion\":1.0");
    QTest::newRow("protocolVersion 1.0") << framed(versionAsReal) << "";
    QByteArray largest = body;
    // Spaces go in before the closing brace, where JSON allows them, until the body has exactly
    // 65536 bytes. A body of 200 bytes, for example, gets 65336 spaces.
    largest.insert(largest.size() - 1, QByteArray(65536 - body.size(), ' '));
    QTest::newRow("body of 65536 bytes") << framed(largest) << "";

    QTest::newRow("length 0") << QByteArray(4, '\0') << length;
    // The length prefix has four bytes, lowest first: 01 00 01 00 is 1 + 65536 = 65537. No body
    // follows, so the client must refuse on the prefix alone and not wait for the rest.
    QTest::newRow("length 65537, no body yet") << QByteArray::fromHex("01000100") << length;
    // Read as a signed 32-bit number this would be -1, which must not pass as being below the
    // upper limit.
    QTest::newRow("length 2^32-1") << QByteArray::fromHex("ffffffff") << length;
    // A space after the object is still valid JSON, so the length is the only fault.
    QTest::newRow("body of 65537 bytes") << framed(largest + ' ') << length;

    QTest::newRow("bad JSON") << framed(body.left(body.size() - 1)) << notJson;
    QByteArray badUtf8 = body;
    // The bytes FF and FE occur nowhere in UTF-8. The literal is split because e and d are
    // hexadecimal digits and would otherwise become part of the escape before them.
    badUtf8.replace("framed", "fr\xff\xfe" "ed");
    QTest::newRow("invalid UTF-8") << framed(badUtf8) << notJson;
    QByteArray overlong = body;
    // C0 AF is a two-byte form of the slash, which UTF-8 allows only as the single byte 2F. A
    // lenient decoder would accept it.
    overlong.replace("framed", "fr\xc0\xaf" "ed");
    QTest::newRow("overlong UTF-8") << framed(overlong) << notJson;
    QTest::newRow("byte-order mark") << framed("\xEF\xBB\xBF" + body) << notJson;
    // The added pair equals the one already there, so a repeated key is refused even when both
    // values agree. mid(1) takes off the opening brace that the new text brings along.
    QTest::newRow("repeated key") << framed("{\"type\":\"visibility_changed\"," + body.mid(1))
                                  << "Embedded protocol frame is invalid: JSON_DUPLICATE_KEY";
    QTest::newRow("top-level array") << framed('[' + body + ']') << notObject;

    QTest::newRow("no payload") << framed(compact(without(base, QStringLiteral("payload"))))
                                << "Embedded protocol envelope is missing payload";
    QTest::newRow("extra key") << changed(QStringLiteral("extra"), 1)
                               << "Embedded protocol envelope contains unknown field extra";
    // Two faults at once fix the order of the checks: the missing key is reported, not the unknown
    // one.
    QTest::newRow("missing and extra key")
        << framed(compact(with(without(base, sequence), QStringLiteral("extra"), 1)))
        << "Embedded protocol envelope is missing sequence";

    // The first message must carry exactly the text "1". A later number, a leading zero and a JSON
    // number are all refused, even where the value would be 1.
    QTest::newRow("sequence 2") << changed(sequence, QStringLiteral("2")) << identity;
    QTest::newRow("sequence 01") << changed(sequence, QStringLiteral("01")) << identity;
    QTest::newRow("sequence 0") << changed(sequence, QStringLiteral("0")) << identity;
    QTest::newRow("sequence as a number") << changed(sequence, 1) << identity;
    // This is 2^64 + 1, which would wrap round to the expected 1 if the overflow went unnoticed.
    QTest::newRow("sequence beyond 64 bits") << changed(sequence, QStringLiteral("18446744073709551617")) << identity;
    QTest::newRow("session id in upper case")
        << changed(QStringLiteral("sessionId"), FakeEmbeddedHost::sessionId().toUpper()) << identity;
    QTest::newRow("other generation")
        << changed(QStringLiteral("generation"), QString::number(FakeEmbeddedHost::generation() - 1)) << identity;
    QTest::newRow("generation with a leading zero")
        << changed(QStringLiteral("generation"), QString(QLatin1Char('0') + QString::number(FakeEmbeddedHost::generation())))
        << identity;
    QTest::newRow("protocolVersion as text") << changed(QStringLiteral("protocolVersion"), QStringLiteral("1")) << identity;
    QTest::newRow("protocolVersion 2") << changed(QStringLiteral("protocolVersion"), 2) << identity;
    // Must not be cut down to 1, whereas 1.0 above is accepted as the same number.
    QTest::newRow("protocolVersion 1.5") << changed(QStringLiteral("protocolVersion"), 1.5) << identity;
    QTest::newRow("payload as an array") << changed(QStringLiteral("payload"), QJsonArray()) << identity;
    QTest::newRow("empty type") << changed(QStringLiteral("type"), QString()) << identity;
    QTest::newRow("type of 65") << changed(QStringLiteral("type"), QString(65, QLatin1Char('t'))) << identity;
}

// Stops at Connected because the host has then sent nothing, so the envelope with sequence "1" is
// the one that the client expects next.
void TestEmbeddedSession::incomingFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, failure);

    REACH(Connected);
    m_host->sendRaw(bytes);
    if (!failure.isEmpty()) {
        expectFailure(failure);
        // A refused frame must not have reached the program before the session ended.
        QVERIFY(!m_events.contains(QStringLiteral("visibilityChanged")));
        return;
    }
    QTRY_COMPARE(m_events.count(QStringLiteral("visibilityChanged")), 1);
    QCOMPARE(argumentsOf(QStringLiteral("visibilityChanged")), QVariantList({true, QStringLiteral("framed")}));
    QVERIFY(!m_events.contains(QStringLiteral("protocolFailed")));
}

// Covers both ways in which reads and frames can differ: two frames in one read, and one frame
// spread over many.
void TestEmbeddedSession::framesAcrossReads()
{
    REACH(Connected);
    sendTogether({{QStringLiteral("visibility_changed"), visibility(QStringLiteral("first"))},
                  {QStringLiteral("visibility_changed"), visibility(QStringLiteral("second"))}});
    QTRY_COMPARE(m_events.count(QStringLiteral("visibilityChanged")), 2);
    QCOMPARE(argumentsOf(QStringLiteral("visibilityChanged"), 1).value(1).toString(), QStringLiteral("first"));
    QCOMPARE(argumentsOf(QStringLiteral("visibilityChanged"), 2).value(1).toString(), QStringLiteral("second"));

    // One byte per write: nothing happens until the last byte is there.
    const QByteArray third = FakeEmbeddedHost::frame(
        m_host->envelope(QStringLiteral("visibility_changed"), visibility(QStringLiteral("third"))));
    for (int i = 0; i < third.size() - 1; ++i)
        m_host->sendRaw(third.mid(i, 1));
    // Runs the event loop so that the client does read the unfinished frame. Without the wait, the
    // count below would prove nothing.
    QTest::qWait(100);
    QCOMPARE(m_events.count(QStringLiteral("visibilityChanged")), 2);
    m_host->sendRaw(third.right(1));
    QTRY_COMPARE(m_events.count(QStringLiteral("visibilityChanged")), 3);
    QCOMPARE(argumentsOf(QStringLiteral("visibilityChanged"), 3).value(1).toString(), QStringLiteral("third"));
    QVERIFY(!m_events.contains(QStringLiteral("protocolFailed")));
}

// The prefix 64 00 00 00 announces 100 bytes and only 50 follow. Those braces are not valid JSON,
// so a client that parsed the unfinished body would fail with another text than the one for a lost
// connection.
void TestEmbeddedSession::truncatedFrameThenClose()
{
    REACH(Connected);
    m_host->sendRaw(QByteArray::fromHex("64000000") + QByteArray(50, '{'));
    m_host->closeClient();
    QTRY_VERIFY_WITH_TIMEOUT(m_events.contains(QStringLiteral("protocolFailed")), 10000);
    QCOMPARE(m_events, QStringList({QStringLiteral("protocolFailed")}));
    QCOMPARE(argumentsOf(QStringLiteral("protocolFailed")).value(0).toString(),
             QStringLiteral("Embedded protocol disconnected unexpectedly"));
}

// The bad frame comes first and the good one is already in the client's buffer behind it. After
// the failure the good one must not be signalled any more.
void TestEmbeddedSession::failureDropsBufferedFrames()
{
    REACH(Connected);
    sendTogether({{QStringLiteral("pong"), QJsonObject()},
                  {QStringLiteral("visibility_changed"), visibility(QStringLiteral("after"))}});
    expectFailure(QStringLiteral("Embedded protocol message type is unsupported"));
    // Leaves time for a late signal, which the exact comparison of the log would then catch.
    QTest::qWait(50);
    QCOMPARE(m_events, QStringList({QStringLiteral("protocolFailed")}));
}

// Slots run in the order in which they were connected, so the one from init() logs the signal
// before this one ends the session. That is why visibilityChanged stands before protocolFailed in
// the expected log.
void TestEmbeddedSession::failureFromSlotDropsBufferedFrames()
{
    REACH(Connected);
    // The first frame's slot fails the session while the second frame is still buffered.
    connect(m_client.get(), &TavrinEmbedded::visibilityChanged, this,
            [this]() { m_client->sendShutdownAck(true); });
    sendTogether({{QStringLiteral("visibility_changed"), visibility(QStringLiteral("first"))},
                  {QStringLiteral("visibility_changed"), visibility(QStringLiteral("second"))}});
    expectFailure(QStringLiteral("Embedded shutdown ack is out of order"));
    QTest::qWait(50);
    QCOMPARE(m_events, QStringList({QStringLiteral("visibilityChanged"), QStringLiteral("protocolFailed")}));
}

// The ping comes first, yet its pong must go out last. The answer is held back until the frames
// that arrived with it are handled, so a pong tells the host that those are done as well. The
// focus result is sent from the slot and therefore goes ahead of it.
void TestEmbeddedSession::pongAfterBufferedFrames()
{
    REACH(Ready);
    connect(m_client.get(), &TavrinEmbedded::focusRequested, this,
            [this](const QString &id) { m_client->sendFocusChanged(id, true); });
    sendTogether({{QStringLiteral("ping"), QJsonObject{{QStringLiteral("nonce"), QStringLiteral("n-42")}}},
                  {QStringLiteral("focus_request"), QJsonObject{{QStringLiteral("requestId"), kFocusId}}}});
    QCOMPARE(m_host->waitForPayload(QStringLiteral("pong")), QJsonObject({{QStringLiteral("nonce"), QStringLiteral("n-42")}}));
    // The first three types are hello, attach_request and ready from the handshake.
    QCOMPARE(m_host->receivedTypes().mid(3),
             QStringList({QStringLiteral("focus_changed"), QStringLiteral("pong")}));
    QCOMPARE(m_host->waitForPayload(QStringLiteral("focus_changed")),
             QJsonObject({{QStringLiteral("requestId"), kFocusId}, {QStringLiteral("focused"), true}}));
    QVERIFY(!m_events.contains(QStringLiteral("protocolFailed")));
    QCOMPARE(m_host->faults(), QStringList());
}

// A slot that spins an event loop while the host sends more: the next frame waits until the
// slot has returned, and no frame is handled twice.
void TestEmbeddedSession::nestedEventLoopKeepsOrder()
{
    REACH(Connected);
    QStringList trace;
    connect(m_client.get(), &TavrinEmbedded::visibilityChanged, this, [&](bool, const QString &reason) {
        trace.append(QStringLiteral("begin ") + reason);
        if (reason == QLatin1String("first")) {
            // Sent while the slot for the first message is still running; the wait then lets the
            // bytes reach the client. If the frame were handled at once, the trace would read
            // begin first, begin second, end second, end first.
            m_host->send(QStringLiteral("visibility_changed"), visibility(QStringLiteral("second")));
            QTest::qWait(100);
        }
        trace.append(QStringLiteral("end ") + reason);
    });
    m_host->send(QStringLiteral("visibility_changed"), visibility(QStringLiteral("first")));
    // Two messages with a begin and an end each.
    QTRY_COMPARE(trace.size(), 4);
    QCOMPARE(trace, QStringList({QStringLiteral("begin first"), QStringLiteral("end first"),
                                 QStringLiteral("begin second"), QStringLiteral("end second")}));
    QVERIFY(!m_events.contains(QStringLiteral("protocolFailed")));
}

// One session from ready to a clean end. The order matters at the end: only after the shutdown
// request may the connection close without a failure.
void TestEmbeddedSession::steadySessionToShutdown()
{
    REACH(Ready);
    m_host->send(QStringLiteral("appearance_changed"), QJsonObject{{QStringLiteral("theme"), QStringLiteral("system")},
                                                                   {QStringLiteral("locale"), QStringLiteral("en-US")}});
    // Until the signal comes, argumentsOf() returns an empty list, so the comparison is simply
    // tried again.
    QTRY_COMPARE(argumentsOf(QStringLiteral("appearanceChanged")),
                 QVariantList({QStringLiteral("system"), QStringLiteral("en-US")}));

    // Epochs need only grow.
    QVERIFY(m_client->sendResourceContextChanged(context(2)));
    // Goes from 2 straight to 7, after epoch 1 in ready. The gap must not count as an error.
    QVERIFY(m_client->sendResourceContextChanged(context(7)));
    QCOMPARE(m_host->waitForPayload(QStringLiteral("resource_context_changed"), 2), context(7));

    // A reason that is too long is cut and not refused: of the 200 characters the host gets the
    // first 128.
    QVERIFY(m_client->sendCloseRequested(QString(200, QLatin1Char('u'))));
    QCOMPARE(m_host->waitForPayload(QStringLiteral("close_requested")),
             QJsonObject({{QStringLiteral("reason"), QString(128, QLatin1Char('u'))}}));

    // The close request above has had no answer yet; a pending one must not stand in the way of a
    // shutdown.
    m_host->send(QStringLiteral("shutdown"), QJsonObject{{QStringLiteral("reason"), QStringLiteral("host exit")},
                                                         {QStringLiteral("deadlineMs"), 5000}});
    QTRY_COMPARE(argumentsOf(QStringLiteral("shutdownRequested")), QVariantList({QStringLiteral("host exit"), 5000u}));
    QVERIFY(m_client->sendShutdownAck(true));
    QCOMPARE(m_host->waitForPayload(QStringLiteral("shutdown_ack")),
             QJsonObject({{QStringLiteral("cleanupComplete"), true}}));

    // After the shutdown request the host may go away without the session failing.
    m_host->closeClient();
    QVERIFY(m_host->waitForDisconnect());
    // Time for a wrong protocolFailed to appear before its absence is checked.
    QTest::qWait(100);
    QVERIFY(!m_events.contains(QStringLiteral("protocolFailed")));
    QCOMPARE(m_host->count(QStringLiteral("error")), 0);
    QCOMPARE(m_host->faults(), QStringList());
}

// A close request carries only a reason and no id. The host chooses the id in its answer, so the
// client pairs the first answer with whatever request is pending, and keeps the id and resolution
// to recognise a repetition.
void TestEmbeddedSession::closeResponsePairing()
{
    REACH(Ready);
    const QString response = QStringLiteral("close_response");
    auto answer = [](const QString &id, const QString &resolution) {
        return QJsonObject{{QStringLiteral("requestId"), id}, {QStringLiteral("resolution"), resolution}};
    };

    QVERIFY(m_client->sendCloseRequested(QStringLiteral("user")));
    m_host->send(response, answer(kCloseIdA, QStringLiteral("blocked")));
    QTRY_COMPARE(argumentsOf(QStringLiteral("closeResponseReceived")),
                 QVariantList({kCloseIdA, QStringLiteral("blocked")}));
    // The same answer again is harmless and silent.
    m_host->send(response, answer(kCloseIdA, QStringLiteral("blocked")));
    // A repeated answer gives no signal to wait for, so the marker shows when it has been handled.
    sync();
    QCOMPARE(m_events.count(QStringLiteral("closeResponseReceived")), 1);

    // A new request may follow the answer.
    QVERIFY(m_client->sendCloseRequested(QStringLiteral("user")));
    // Waits for the second request to arrive, so that the host answers it and not the first one.
    QVERIFY(!m_host->waitForPayload(QStringLiteral("close_requested"), 2).isEmpty());
    m_host->send(response, answer(kCloseIdB, QStringLiteral("accepted")));
    QTRY_COMPARE(m_events.count(QStringLiteral("closeResponseReceived")), 2);

    // The id has been answered already, now with another resolution. A repetition is harmless only
    // if it says the same.
    m_host->send(response, answer(kCloseIdB, QStringLiteral("stale")));
    expectFailure(QStringLiteral("Embedded close response changed resolution"));
}

// The deadline of 1 is the smallest that the client accepts, so the second message fails for
// coming twice and not for its content.
void TestEmbeddedSession::secondShutdownFails()
{
    REACH(Ready);
    const QJsonObject shutdown{{QStringLiteral("reason"), QStringLiteral("bye")}, {QStringLiteral("deadlineMs"), 1}};
    m_host->send(QStringLiteral("shutdown"), shutdown);
    m_host->send(QStringLiteral("shutdown"), shutdown);
    expectFailure(QStringLiteral("Embedded shutdown was received more than once"));
    QCOMPARE(m_events.count(QStringLiteral("shutdownRequested")), 1);
}

// Each row is a call that the program must not make at that stage or with that argument. The
// client treats it like a fault of the host and ends the session, with the listed text.
void TestEmbeddedSession::senders_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("failure");

    const QString attach = QStringLiteral("Embedded attach request is out of order");
    const QString ready = QStringLiteral("Embedded ready message is out of order");
    const QString focus = QStringLiteral("Embedded focus result is out of order");
    const QString close = QStringLiteral("Embedded close request is out of order");

    QTest::newRow("attach before host context") << int(Connected) << int(AttachRequest) << attach;
    QTest::newRow("attach twice") << int(AttachRequested) << int(AttachRequest) << attach;
    QTest::newRow("attach with handle 0") << int(HostContext) << int(AttachZero) << attach;
    QTest::newRow("ready before attached") << int(AttachRequested) << int(SendReady) << ready;
    QTest::newRow("ready twice") << int(Ready) << int(SendReady) << ready;
    QTest::newRow("ready with port 0") << int(Attached) << int(ReadyPortZero) << ready;
    // The text comes from the check of the context itself, not from the order of messages: a valid
    // ready would be accepted at this stage.
    QTest::newRow("ready with an invalid context") << int(Attached) << int(ReadyBadContext)
                                                   << "Resource epoch is out of range";
    QTest::newRow("context with the same epoch") << int(Ready) << int(ContextSameEpoch)
                                                 << "Embedded resource epoch did not increase";
    QTest::newRow("context with an unknown field") << int(Ready) << int(ContextBadField)
                                                   << "Resource context contains unknown field extra";
    QTest::newRow("focus result before ready") << int(Attached) << int(FocusChanged) << focus;
    QTest::newRow("focus result with a malformed id") << int(Ready) << int(FocusBadId) << focus;
    QTest::newRow("close request while one is pending") << int(Ready) << int(CloseTwice) << close;
    QTest::newRow("close request after shutdown") << int(Ready) << int(CloseAfterShutdown) << close;
    QTest::newRow("shutdown ack before shutdown") << int(Ready) << int(ShutdownAck)
                                                  << "Embedded shutdown ack is out of order";
}

// Each refused call must return false and also end the session; the last line checks the second
// part for all actions.
void TestEmbeddedSession::senders()
{
    QFETCH(int, stage);
    QFETCH(int, action);
    QFETCH(QString, failure);

    REACH(Stage(stage));
    switch (SenderAction(action)) {
    case AttachRequest:
        QVERIFY(!m_client->sendAttachRequest(6699));
        break;
    case AttachZero:
        QVERIFY(!m_client->sendAttachRequest(0));
        break;
    case SendReady:
        QVERIFY(!m_client->sendReady(47123, context(1)));
        break;
    case ReadyPortZero:
        QVERIFY(!m_client->sendReady(0, context(1)));
        break;
    case ReadyBadContext:
        // The epoch travels as text, and "0" lies below the allowed range.
        QVERIFY(!m_client->sendReady(47123, with(context(1), QStringLiteral("resourceEpoch"), QStringLiteral("0"))));
        break;
    case ContextSameEpoch:
        // Epoch 1 went out with ready in reach(), so sending it again is not an increase.
        QVERIFY(!m_client->sendResourceContextChanged(context(1)));
        break;
    case ContextBadField:
        // Epoch 2 would be accepted, which leaves the extra field as the only fault.
        QVERIFY(!m_client->sendResourceContextChanged(with(context(2), QStringLiteral("extra"), 1)));
        break;
    case FocusChanged:
        QVERIFY(!m_client->sendFocusChanged(kFocusId, true));
        break;
    case FocusBadId:
        QVERIFY(!m_client->sendFocusChanged(kFocusId.toUpper(), true));
        break;
    case CloseTwice:
        // The first request succeeds and stays pending, since the host does not answer. Only the
        // second is out of order.
        QVERIFY(m_client->sendCloseRequested(QStringLiteral("user")));
        QVERIFY(!m_client->sendCloseRequested(QStringLiteral("user")));
        break;
    case CloseAfterShutdown:
        m_host->send(QStringLiteral("shutdown"), QJsonObject{{QStringLiteral("reason"), QStringLiteral("bye")},
                                                             {QStringLiteral("deadlineMs"), 100}});
        // The client must have handled the shutdown before the call; otherwise the request would
        // still be in order and succeed.
        QTRY_COMPARE(m_events.count(QStringLiteral("shutdownRequested")), 1);
        QVERIFY(!m_client->sendCloseRequested(QStringLiteral("user")));
        break;
    case ShutdownAck:
        QVERIFY(!m_client->sendShutdownAck(true));
        break;
    }
    expectFailure(failure);
}

// The exception among the send methods: a context sent too early returns false but leaves the
// session running, where the other misuses tested in senders() end it.
void TestEmbeddedSession::resourceContextBeforeReadyIsIgnored()
{
    REACH(Attached);
    QVERIFY(!m_client->sendResourceContextChanged(context(2)));
    // The epoch of the ignored context was not recorded: "ready" may still carry epoch 1.
    QVERIFY(m_client->sendReady(47123, context(1)));
    QVERIFY(m_client->sendResourceContextChanged(context(2)));
    QCOMPARE(m_host->waitForPayload(QStringLiteral("resource_context_changed")), context(2));
    // The ignored context must not have been sent either, so resource_context_changed appears
    // once, after ready.
    QCOMPARE(m_host->receivedTypes(),
             QStringList({QStringLiteral("hello"), QStringLiteral("attach_request"), QStringLiteral("ready"),
                          QStringLiteral("resource_context_changed")}));
    QVERIFY(!m_events.contains(QStringLiteral("protocolFailed")));
}

// After the first failure these calls, which would be faults by themselves, only return false. The
// program thus hears of the end of a session once.
void TestEmbeddedSession::secondFailureIsQuiet()
{
    REACH(HostContext);
    QVERIFY(!m_client->sendShutdownAck(true));
    expectFailure(QStringLiteral("Embedded shutdown ack is out of order"));
    QVERIFY(!m_client->sendAttachRequest(0));
    QVERIFY(!m_client->sendCloseRequested(QStringLiteral("user")));
    QCOMPARE(m_events.count(QStringLiteral("protocolFailed")), 1);
}

// The same closing by the host is accepted in steadySessionToShutdown(), where a shutdown request
// came first. Here there was none, so it counts as a failure.
void TestEmbeddedSession::disconnectBeforeShutdownFails()
{
    REACH(Ready);
    m_host->closeClient();
    QTRY_VERIFY_WITH_TIMEOUT(m_events.contains(QStringLiteral("protocolFailed")), 10000);
    QCOMPARE(m_events.count(QStringLiteral("protocolFailed")), 1);
    QCOMPARE(argumentsOf(QStringLiteral("protocolFailed")).value(0).toString(),
             QStringLiteral("Embedded protocol disconnected unexpectedly"));
}

// Uses a client of its own, with valid options except for the name, and leaves the one from init()
// unconnected. The process id in the name keeps parallel runs apart.
void TestEmbeddedSession::missingHostFails()
{
    EmbeddedLaunchOptions options = m_host->launchOptions();
    options.pipeName = QStringLiteral("orvane-test-no-host-%1").arg(QCoreApplication::applicationPid());
    TavrinEmbedded client(options);
    QSignalSpy failed(&client, &TavrinEmbedded::protocolFailed);
    client.connectToHost();
    QTRY_COMPARE(failed.count(), 1);
    // Only the start is compared, because the rest describes the socket error and may differ
    // between systems.
    QVERIFY2(failed.at(0).at(0).toString().startsWith(QLatin1String("Embedded protocol socket error: ")),
             qPrintable(failed.at(0).at(0).toString()));
}

// Runs a whole session and a failure while all log output is caught, then looks for the token in
// the log, in the signal's text and in the error sent to the host.
void TestEmbeddedSession::tokenStaysSecret()
{
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    // Called without REACH on purpose of the handler: a return at this point would skip the line
    // that puts the previous handler back, and later output would be swallowed.
    reach(Ready);
    // A second host context carrying the token ends the session.
    m_host->send(QStringLiteral("host_context"), FakeEmbeddedHost::hostContextPayload());
    expectFailure(QStringLiteral("Embedded host context is invalid or duplicated"));
    qInstallMessageHandler(previous);

    const QString token = FakeEmbeddedHost::mcpToken();
    // The search ignores case, because the token would be given away just as much in capitals.
    // qAsConst keeps the loop from detaching the shared list.
    for (const QString &line : qAsConst(g_logged))
        QVERIFY2(!line.contains(token, Qt::CaseInsensitive), qPrintable(line));
    QVERIFY(!argumentsOf(QStringLiteral("protocolFailed")).value(0).toString().contains(token));
    QVERIFY(!m_host->waitForPayload(QStringLiteral("error")).value(QStringLiteral("detail")).toString().contains(token));
}

// The tests need an event loop but no windows, so a main function with QCoreApplication is enough.
// The include after it brings in the moc output, which a Q_OBJECT class defined in a source file
// needs.
QTEST_GUILESS_MAIN(TestEmbeddedSession)
#include "tst_embeddedsession.moc"
