#include "mcprequestexaminer.h"
#include "mcpserver.h"
#include "mcptestsupport.h"
#include "rawhttp.h"
#include "securerandom.h"

#include <QAbstractEventDispatcher>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ORVANE_ADDRESS_SANITIZER
#define ORVANE_ADDRESS_SANITIZER 0
#endif

namespace {

enum Setup {
    Open = 0,
    KeyRequired = 1,        // authentication required, key "s3cret-key"
    KeyRequiredUnset = 2,   // authentication required, no key configured
    KeyNotRequired = 4,     // key "s3cret-key" configured but not required
    NativeToken = 8         // native token "tok-123"
};

const QByteArray kListBody = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
const QByteArray kListResult = R"({"id":1,"jsonrpc":"2.0","result":{"tools":[{"name":"echo"}]}})";
const QByteArray kKeyInvalid =
    R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"Invalid or missing API key"}})";
const QByteArray kKeyNotConfigured =
    R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"MCP API key is not configured"}})";
const QByteArray kHost = "Host: 127.0.0.1:{PORT}\r\n";
const QByteArray kType = "Content-Type: application/json\r\n";
const QByteArray kSession = "mcp-session-id: {SID}\r\n";

QByteArray Length(const QByteArray &body = kListBody)
{
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
}

// A tools/list request with the usual headers and the session's; `extra` lines come after them.
QByteArray Post(const QByteArray &extra = {}, const QByteArray &body = kListBody)
{
    return "POST /mcp HTTP/1.1\r\n" + kHost + kType + Length(body) + kSession + extra + "\r\n" + body;
}

// The same without the session header.
QByteArray PostOutside(const QByteArray &extra, const QByteArray &body = kListBody)
{
    return "POST /mcp HTTP/1.1\r\n" + kHost + kType + Length(body) + extra + "\r\n" + body;
}

// The same with a request line and header lines given whole.
QByteArray Raw(const QByteArray &requestLine, const QByteArray &headers, const QByteArray &body = kListBody)
{
    return requestLine + "\r\n" + headers + "\r\n" + body;
}

QByteArray Lines(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "X-H" + QByteArray::number(i) + ": v\r\n";
    return lines;
}

// Inserts filler header lines so that the bytes before the first CR LF CR LF number `length`.
QByteArray PadHeaderBlock(const QByteArray &request, int length)
{
    const int end = request.indexOf("\r\n\r\n");
    QByteArray filler;
    int missing = length - end;
    while (missing > 0) {
        const int line = qMin(missing, 4000);
        // "\r\nX-Pad: " is 9 bytes; the rest of the line is its value.
        filler += "\r\nX-Pad: " + QByteArray(qMax(1, line - 9), 'p');
        missing -= 9 + qMax(1, line - 9);
    }
    Q_ASSERT(missing == 0);
    return request.left(end) + filler + request.mid(end);
}

// This process's resident memory in KiB.
qint64 ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Connections that connect, send nothing, wait until the server closes and connect again, as
// many as asked, from a thread of their own until destroyed.
class CChurn
{
public:
    CChurn(quint16 port, int count) : m_thread([this, port, count]() { Run(port, count); }) {}
    ~CChurn()
    {
        m_stop = true;
        m_thread.join();
    }
    int Cycles() const { return m_cycles.load(); }

private:
    void Run(quint16 port, int count)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<pollfd> fds(static_cast<size_t>(count));
        const auto open = [&](pollfd &entry) {
            entry.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            entry.events = POLLIN;
            if (entry.fd >= 0)
                ::connect(entry.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        };
        for (pollfd &entry : fds)
            open(entry);
        while (!m_stop) {
            ::poll(fds.data(), fds.size(), 20);
            for (pollfd &entry : fds) {
                if (entry.fd >= 0 && !(entry.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char scratch[512];
                ssize_t got = 0;
                while (entry.fd >= 0 && (got = ::recv(entry.fd, scratch, sizeof scratch, 0)) > 0) {
                }
                if (entry.fd >= 0 && got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
                if (entry.fd >= 0)
                    ::close(entry.fd);
                open(entry);
                ++m_cycles;
            }
        }
        for (const pollfd &entry : fds) {
            if (entry.fd >= 0)
                ::close(entry.fd);
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_cycles{0};
    std::thread m_thread;
};

} // namespace

class TestMcpHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void httpRules_data();
    void httpRules();
    void requestInPieces();
    void examinerIsLinearInArrivals();
    void bufferLimitComesFirst();
    void incompleteRequestsTimeOut();
    void connectionLimit();
    void halfSentRequestsDoNotLockOutTheKey();
    void clientsStartingTogetherAreServed();
    void keyedClientBesideChurningConnections();
    void inputAfterCompleteRequestIsDropped();
    void closedConnectionsLeaveNoTimers();
    void refusedClientStillReadsItsAnswer_data();
    void refusedClientStillReadsItsAnswer();
    void changedTokenStopsServer();
    void startAndStop();
    void randomGeneratorFailure();

private:
    void Configure(int setup);
    void Restart();
    // The request with the bound port and the session id in place.
    QByteArray Fill(QByteArray request) const;

    std::unique_ptr<CServerFixture> m_fixture;
    std::unique_ptr<CFakeToolHandler> m_handler;
    quint16 m_port = 0;
    QByteArray m_sessionId;
    int m_setup = Open;
};

void TestMcpHttp::initTestCase()
{
    m_fixture = std::make_unique<CServerFixture>();
    m_handler = std::make_unique<CFakeToolHandler>(m_fixture->Server());
    McpServer *server = m_fixture->Server();
    CFakeToolHandler *handler = m_handler.get();
    m_fixture->Invoke([=]() {
        server->InitTools(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("echo")}}});
        server->SetToolHandler(handler, handler);
    });
    QVERIFY(m_fixture->StartSession(0));
    m_port = m_fixture->BoundPort();
    m_sessionId = m_fixture->SessionId();
}

void TestMcpHttp::cleanupTestCase()
{
    m_fixture->Stop();
    m_fixture.reset();
    m_handler.reset();
}

// Starts again on the same port and learns the new session id.
void TestMcpHttp::Restart()
{
    QVERIFY(m_fixture->StartSession());
    m_sessionId = m_fixture->SessionId();
}

QByteArray TestMcpHttp::Fill(QByteArray request) const
{
    return request.replace("{PORT}", QByteArray::number(m_port)).replace("{SID}", m_sessionId);
}

void TestMcpHttp::Configure(int setup)
{
    McpServer *server = m_fixture->Server();
    m_fixture->Invoke([=]() {
        server->SetAuthRequired(setup & (KeyRequired | KeyRequiredUnset));
        server->SetApiKey((setup & KeyRequiredUnset) ? QStringLiteral("  \t") : QStringLiteral("  s3cret-key\t"));
    });
    if ((setup & NativeToken) != (m_setup & NativeToken)) {
        const QByteArray token = (setup & NativeToken) ? QByteArray("tok-123") : QByteArray();
        m_fixture->Invoke([=]() { server->SetAuthToken(token); });
        QVERIFY(!m_fixture->IsListening());
        Restart();
    }
    m_setup = setup;
}

void TestMcpHttp::httpRules_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("padTo");
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");   // "ok" stands for the tools/list answer

    auto row = [](const char *name, const QByteArray &request, int status,
                  const QByteArray &body = "{}", int setup = Open, int padTo = 0) {
        QTest::newRow(name) << request << padTo << setup << status << body;
    };
    const QByteArray std3 = kHost + kType + Length();

    row("valid", Post(), 200, "ok");

    // request line: version before path before method
    row("GET", Raw("GET /mcp HTTP/1.1", std3), 405);
    row("GET of a stream", Raw("GET /mcp HTTP/1.1", kHost + "Accept: text/event-stream\r\n" + kSession, {}), 405);
    row("lower-case method", Raw("post /mcp HTTP/1.1", std3), 405);
    row("trailing slash", Raw("POST /mcp/ HTTP/1.1", std3), 404);
    row("query string", Raw("POST /mcp?x=1 HTTP/1.1", std3), 404);
    row("wrong path and method", Raw("GET /x HTTP/1.1", std3), 404);
    row("HTTP/1.0", Raw("POST /mcp HTTP/1.0", std3), 400);
    row("HTTP/1.0 with wrong path and method", Raw("GET /x HTTP/1.0", std3), 400);
    row("doubled space", Raw("POST  /mcp HTTP/1.1", std3), 400);
    row("two parts", Raw("POST /mcp", std3), 400);
    row("request line of 4097 bytes", Raw("POST /" + QByteArray(4082, 'a') + " HTTP/1.1", std3), 400);
    row("empty header block", "\r\n\r\n", 400);

    // DELETE ends a session (its success is the JSON-RPC layer's); it has no body and needs
    // no Content-Type, but passes every other rule, the key included
    const QByteArray deleteLine = "DELETE /mcp HTTP/1.1";
    row("DELETE without session", Raw(deleteLine, kHost), 400);
    row("DELETE of another session", Raw(deleteLine, kHost + "mcp-session-id: 0123\r\n", {}), 404);
    row("DELETE with a body", Raw(deleteLine, kHost + kType + Length() + kSession), 400);
    row("DELETE without Host", Raw(deleteLine, kSession, {}), 400);
    row("DELETE from a page", Raw(deleteLine, kHost + kSession + "Origin: null\r\n", {}), 403);
    row("DELETE without key", Raw(deleteLine, kHost + kSession, {}), 401, kKeyInvalid, KeyRequired);
    row("DELETE with text/plain", Raw(deleteLine, kHost + kSession + "Content-Type: text/plain\r\n", {}), 415);

    // line endings and line shapes
    row("LF alone", Raw("POST /mcp HTTP/1.1", kHost + kType.chopped(2) + "\n" + Length()), 400);
    row("CR alone", Raw("POST /mcp HTTP/1.1", kHost + kType.chopped(2) + "\r" + Length()), 400);
    row("folded line", Post(" continued\r\n"), 400);
    row("line starting with tab", Post("\tX-A: 1\r\n"), 400);
    row("no colon", Post("X-Flag\r\n"), 400);
    row("colon first", Post(": v\r\n"), 400);
    row("space before colon", Post("X-A : v\r\n"), 400);
    row("non-token name byte", Post("X(a): v\r\n"), 400);
    row("value byte 0x80", Post("X-A: caf\xc3\xa9\r\n"), 400);
    row("value with inner tab", Post("X-A: a\tb\r\n"), 400);
    row("value with DEL", Post("X-A: a\x7f\r\n"), 400);
    row("unknown header, padded value", Post("X-Custom: \t v \t\r\n"), 200, "ok");
    row("header names ignore case", Raw("POST /mcp HTTP/1.1", "HOST: 127.0.0.1:{PORT}\r\ncontent-TYPE: application/json\r\nCONTENT-LENGTH: 46\r\nMCP-Session-ID: {SID}\r\n"), 200, "ok");
    row("64 lines", Post(Lines(59)), 200, "ok");
    row("65 lines", Post(Lines(60)), 431);
    row("header line of 4096 bytes", Post("X-Long: " + QByteArray(4088, 'v') + "\r\n"), 200, "ok");
    row("header line of 4097 bytes", Post("X-Long: " + QByteArray(4089, 'v') + "\r\n"), 400);
    row("header block of 16384 bytes", Post(), 200, "ok", Open, 16384);
    row("header block of 16385 bytes", Post({}, {}), 431, "{}", Open, 16385);
    row("16385 bytes without header end", QByteArray(16385, 'a'), 431);

    // Host
    row("no Host", Raw("POST /mcp HTTP/1.1", kType + Length()), 400);
    row("Host by name", Raw("POST /mcp HTTP/1.1", "Host: localhost:{PORT}\r\n" + kType + Length()), 400);
    row("Host with other port", Raw("POST /mcp HTTP/1.1", "Host: 127.0.0.1:1\r\n" + kType + Length()), 400);
    row("Host without port", Raw("POST /mcp HTTP/1.1", "Host: 127.0.0.1\r\n" + kType + Length()), 400);
    row("Host twice", Post(kHost), 400);

    // Origin and refused transfer headers, judged after the header loop
    row("Origin", Post("Origin: http://example.test\r\n"), 403);
    row("Origin, then malformed line", Post("Origin: http://example.test\r\nbad line\r\n"), 400);
    row("Origin without Content-Type", Raw("POST /mcp HTTP/1.1", kHost + "Origin: null\r\n" + Length()), 403);
    row("Transfer-Encoding", Post("Transfer-Encoding: chunked\r\n"), 400);
    row("Content-Encoding", Post("Content-Encoding: gzip\r\n"), 400);
    row("TE", Post("TE: trailers\r\n"), 400);
    row("Expect", Post("Expect: 100-continue\r\n"), 400);
    row("Upgrade", Post("Upgrade: h2c\r\n"), 400);
    row("Connection: upgrade", Post("Connection: keep-alive, UPGRADE\r\n"), 400);
    row("Connection: keep-alive", Post("Connection: keep-alive\r\n"), 200, "ok");

    // Content-Type
    row("Content-Type in capitals", Raw("POST /mcp HTTP/1.1", kHost + "Content-Type: APPLICATION/JSON\r\n" + Length() + kSession), 200, "ok");
    row("Content-Type with charset", Raw("POST /mcp HTTP/1.1", kHost + "Content-Type: application/json; charset=utf-8\r\n" + Length()), 415);
    row("Content-Type text/plain", Raw("POST /mcp HTTP/1.1", kHost + "Content-Type: text/plain\r\n" + Length()), 415);
    row("Content-Type twice", Post(kType), 415);
    row("no Content-Type", Raw("POST /mcp HTTP/1.1", kHost + Length()), 400);

    // Content-Length
    row("no Content-Length", Raw("POST /mcp HTTP/1.1", kHost + kType), 411);
    row("Content-Length twice", Post(Length()), 400);
    row("Content-Length 00", Raw("POST /mcp HTTP/1.1", kHost + kType + "Content-Length: 00\r\n", {}), 400);
    row("Content-Length +5", Raw("POST /mcp HTTP/1.1", kHost + kType + "Content-Length: +5\r\n", {}), 400);
    row("Content-Length -1", Raw("POST /mcp HTTP/1.1", kHost + kType + "Content-Length: -1\r\n", {}), 400);
    row("Content-Length empty", Raw("POST /mcp HTTP/1.1", kHost + kType + "Content-Length:\r\n", {}), 400);
    row("Content-Length 524289", Raw("POST /mcp HTTP/1.1", kHost + kType + "Content-Length: 524289\r\n", {}), 413);
    row("Content-Length of 20 digits", Raw("POST /mcp HTTP/1.1", kHost + kType + "Content-Length: 99999999999999999999\r\n", {}), 413);
    row("Content-Length 0", Raw("POST /mcp HTTP/1.1", kHost + kType + "Content-Length: 0\r\n", {}), 400);
    row("body longer than Content-Length", Post() + "\n", 400);
    {
        QByteArray big = kListBody;
        big.chop(1);
        big += ",\"pad\":\"\"}";
        big.insert(big.size() - 2, QByteArray(0x80000 - big.size(), 'x'));
        row("body of 524288 bytes", Post({}, big), 200, "ok");
    }

    // API key
    row("key header", Post("x-api-key: s3cret-key\r\n"), 200, "ok", KeyRequired);
    row("Bearer key", Post("Authorization: Bearer s3cret-key\r\n"), 200, "ok", KeyRequired);
    row("bearer in lower case, padded", Post("authorization: bEARER    s3cret-key  \r\n"), 200, "ok", KeyRequired);
    row("wrong key", Post("x-api-key: s3cret-kez\r\n"), 401, kKeyInvalid, KeyRequired);
    row("key prefix", Post("x-api-key: s3cret-ke\r\n"), 401, kKeyInvalid, KeyRequired);
    row("no key", Post(), 401, kKeyInvalid, KeyRequired);
    row("Basic scheme", Post("Authorization: Basic s3cret-key\r\n"), 401, kKeyInvalid, KeyRequired);
    row("Bearer without key", Post("Authorization: Bearer\r\n"), 401, kKeyInvalid, KeyRequired);
    row("both key headers", Post("x-api-key: s3cret-key\r\nAuthorization: Bearer s3cret-key\r\n"), 400, "{}", KeyRequired);
    row("key header twice", Post("x-api-key: s3cret-key\r\nx-api-key: s3cret-key\r\n"), 400, "{}", KeyRequired);
    row("Origin before key check", Post("Origin: null\r\n"), 403, "{}", KeyRequired);
    row("key check before length", Raw("POST /mcp HTTP/1.1", kHost + kType), 401, kKeyInvalid, KeyRequired);
    row("no key configured", Post("x-api-key: s3cret-key\r\n"), 503, kKeyNotConfigured, KeyRequiredUnset);
    row("no key configured, none sent", Post(), 503, kKeyNotConfigured, KeyRequiredUnset);
    row("key not required", Post("x-api-key: wrong\r\n"), 200, "ok", KeyNotRequired);

    // native token
    row("token", Post("x-vyt_ai_native_token: tok-123\r\n"), 200, "ok", NativeToken);
    row("no token", Post(), 401, "{}", NativeToken);
    row("no token, right key", Post("x-api-key: s3cret-key\r\n"), 401, "{}", NativeToken | KeyRequired);
    row("token, wrong key", Post("x-api-key: nope\r\nx-vyt_ai_native_token: tok-123\r\n"), 401, kKeyInvalid, NativeToken | KeyRequired);
    row("wrong token", Post("x-vyt_ai_native_token: tok-124\r\n"), 401, "{}", NativeToken);
    row("token twice", Post("x-vyt_ai_native_token: tok-123\r\nx-vyt_ai_native_token: tok-123\r\n"), 400, "{}", NativeToken);
    row("token while none is set", Post("x-vyt_ai_native_token: anything\r\n"), 200, "ok");

    // headers recorded for the JSON-RPC layer
    row("empty session header", PostOutside("mcp-session-id:  \r\n"), 400);
    row("session header twice", PostOutside("mcp-session-id: a\r\nmcp-session-id: a\r\n"), 400);
    row("epoch twice", Post("x-vyt_ai_resource_epoch: 1\r\nx-vyt_ai_resource_epoch: 1\r\n"), 400);
    row("digest twice", Post("x-vyt_ai_resource_digest: a\r\nx-vyt_ai_resource_digest: a\r\n"), 400);
    row("reconcile-only 2", Post("x-vyt_ai_reconcile_only: 2\r\n"), 400);
    row("reconcile-only true", Post("x-vyt_ai_reconcile_only: true\r\n"), 400);
    row("reconcile-only twice", Post("x-vyt_ai_reconcile_only: 1\r\nx-vyt_ai_reconcile_only: 1\r\n"), 400);
}

void TestMcpHttp::httpRules()
{
    QFETCH(QByteArray, request);
    QFETCH(int, padTo);
    QFETCH(int, setup);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    Configure(setup);
    request = Fill(request);
    if (padTo > 0)
        request = PadHeaderBlock(request, padTo);
    const QByteArray expected = body == "ok" ? Response(200, kListResult, m_sessionId)
                                             : Response(status, body);
    QCOMPARE(Exchange(m_port, request), expected);
}

// A request answered only once it is complete, and then exactly once.
void TestMcpHttp::requestInPieces()
{
    Configure(Open);
    const QByteArray request = Fill(Post());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(5000));
    const QList<int> cuts = {1, 17, request.indexOf("\r\n\r\n") + 2, request.size() - 1};
    int sent = 0;
    for (int cut : cuts) {
        socket.write(request.mid(sent, cut - sent));
        sent = cut;
        QVERIFY(socket.waitForBytesWritten(5000));
        QVERIFY(!socket.waitForReadyRead(100));
    }
    socket.write(request.mid(sent));
    QCOMPARE(ReadUntilClosed(socket), Response(200, kListResult, m_sessionId));
}

// Each arrival re-examines the request; fed one byte at a time, a request with a full header
// block and the largest body must still cost linear time: the whole request costs about four
// times what one of a quarter of its size does (sixteen times if each arrival read the buffer
// again). The two are timed on the thread's own CPU clock, so a loaded machine or a sanitizer
// build changes both alike; caches give the larger one up to about half again.
void TestMcpHttp::examinerIsLinearInArrivals()
{
    auto feed = [](int bodyBytes, int headerBytes, qint64 *cpuNs) {
        QByteArray body = "{\"jsonrpc\":\"2.0\",\"pad\":\"\"}";
        body.insert(body.size() - 2, QByteArray(bodyBytes - body.size(), 'x'));
        const QByteArray request = PadHeaderBlock(Post({}, body).replace("{PORT}", "9124"), headerBytes);
        McpRequestPolicy policy;
        policy.port = 9124;
        CMcpRequestExaminer examiner;
        timespec begin = {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
        CMcpRequestExaminer::Result result;
        for (int i = 0; i < request.size(); ++i) {
            examiner.Append(request.mid(i, 1));
            result = examiner.Examine(policy);
            if (result.verdict != CMcpRequestExaminer::Wait)
                break;
        }
        timespec end = {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        *cpuNs = (end.tv_sec - begin.tv_sec) * 1000000000LL + (end.tv_nsec - begin.tv_nsec);
        return result.verdict == CMcpRequestExaminer::Complete && result.request.body == body;
    };
    const int body = CMcpRequestExaminer::kMaxBodyBytes;
    const int header = CMcpRequestExaminer::kMaxHeaderBytes - 100;
    // Each size twice, in turn; the faster of each counts.
    qint64 whole = std::numeric_limits<qint64>::max();
    qint64 quarter = whole;
    for (int round = 0; round < 2; ++round) {
        qint64 ns = 0;
        QVERIFY(feed(body / 4, header / 4, &ns));
        quarter = qMin(quarter, ns);
        QVERIFY(feed(body, header, &ns));
        whole = qMin(whole, ns);
    }
    QVERIFY2(whole < 8 * quarter, qPrintable(QStringLiteral("whole request %1 ms, a quarter of it %2 ms")
                                                   .arg(whole / 1e6)
                                                   .arg(quarter / 1e6)));
}

// The size limit of the whole buffer is judged before anything else, also before a body that
// is longer than announced.
void TestMcpHttp::bufferLimitComesFirst()
{
    McpRequestPolicy policy;
    policy.port = 9124;
    const QByteArray head = Post({}, {}).replace("{PORT}", "9124");
    for (int extra : {0, 1}) {
        CMcpRequestExaminer examiner;
        examiner.Append(head + QByteArray(CMcpRequestExaminer::kMaxBufferBytes + extra - head.size(), 'x'));
        const CMcpRequestExaminer::Result result = examiner.Examine(policy);
        QCOMPARE(result.verdict, CMcpRequestExaminer::Refuse);
        QCOMPARE(result.status, extra ? 413 : 400);
    }
}

// The header block must arrive within kHeaderTimeoutMs of acceptance, the whole request within
// 5000 ms, however far it got.
void TestMcpHttp::incompleteRequestsTimeOut()
{
    Configure(Open);
    const QByteArray request = Fill(Post());
    const QByteArray headers = request.left(request.indexOf("\r\n\r\n") + 4);
    struct Partial
    {
        QByteArray bytes;
        int deadlineMs;
    };
    const QList<Partial> partials = {
        {QByteArray(), McpServer::kHeaderTimeoutMs},
        {request.left(10), McpServer::kHeaderTimeoutMs},
        {headers.chopped(1), McpServer::kHeaderTimeoutMs},
        {QByteArray(CMcpRequestExaminer::kMaxHeaderBytes, 'a'), McpServer::kHeaderTimeoutMs},
        {headers, McpServer::kRequestTimeoutMs},
        {request.chopped(1), McpServer::kRequestTimeoutMs},
    };
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const Partial &partial : partials) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(sockets.back()->waitForConnected(5000));
        sockets.back()->write(partial.bytes);
        QVERIFY(partial.bytes.isEmpty() || sockets.back()->waitForBytesWritten(5000));
    }
    for (int i = 0; i < partials.size(); ++i) {
        QCOMPARE(ReadUntilClosed(*sockets[i], 15000), Response(408, "{}"));
        QVERIFY2(timer.elapsed() >= partials[i].deadlineMs - 10, qPrintable(QString::number(timer.elapsed())));
    }
    QVERIFY2(timer.elapsed() < McpServer::kRequestTimeoutMs + 5000,
             qPrintable(QString::number(timer.elapsed())));
}

// kMaxConnections calls are served at once; beyond them a request with the key is refused with
// 503 until one of them is done, and one without the key learns of its key first.
void TestMcpHttp::connectionLimit()
{
    Configure(KeyRequired);
    m_handler->SetHoldCalls(true);
    const int before = m_handler->CallCount();
    const QByteArray key = "x-api-key: s3cret-key\r\n";
    auto call = [this, key](int id) {
        const QByteArray body = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id)
                                + R"(,"method":"tools/call","params":{"name":"echo"}})";
        return Fill(Post(key, body));
    };
    auto answer = [this](int id) {
        return Response(200,
                        QJsonDocument(CFakeToolHandler::EchoResult(id, "echo", {}, false))
                            .toJson(QJsonDocument::Compact),
                        m_sessionId);
    };

    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int id = 0; id < McpServer::kMaxConnections; ++id) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(held.back()->waitForConnected(5000));
        held.back()->write(call(id));
        QVERIFY(held.back()->waitForBytesWritten(5000));
    }
    QTRY_COMPARE(m_handler->CallCount(), before + McpServer::kMaxConnections);

    QCOMPARE(Exchange(m_port, Fill(Post(key))), Response(503, "{}"));
    QCOMPARE(Exchange(m_port, Fill(Post())), Response(401, kKeyInvalid));

    m_fixture->Server()->PostToolResult(QString::fromLatin1(m_sessionId), CFakeToolHandler::EchoResult(0, "echo", {}, false));
    QCOMPARE(ReadUntilClosed(*held.front()), answer(0));
    QCOMPARE(Exchange(m_port, Fill(Post(key))), Response(200, kListResult, m_sessionId));

    for (int id = 1; id < McpServer::kMaxConnections; ++id)
        m_fixture->Server()->PostToolResult(QString::fromLatin1(m_sessionId), CFakeToolHandler::EchoResult(id, "echo", {}, false));
    for (int id = 1; id < McpServer::kMaxConnections; ++id)
        QCOMPARE(ReadUntilClosed(*held[id]), answer(id));
    m_handler->SetHoldCalls(false);
}

// Connections that never complete their header block, more than their budget and renewed as
// they are dropped, do not keep a client with the key from being served: each of its requests
// is answered at once, and the oldest unfinished connections make room with 408.
void TestMcpHttp::halfSentRequestsDoNotLockOutTheKey()
{
    Configure(KeyRequired);
    const QByteArray half = Fill(Post()).left(40);
    std::vector<std::unique_ptr<QTcpSocket>> halves;
    auto openHalves = [&](int count) {
        for (int i = 0; i < count; ++i) {
            halves.push_back(std::make_unique<QTcpSocket>());
            halves.back()->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(halves.back()->waitForConnected(5000));
            halves.back()->write(half);
            QVERIFY(halves.back()->waitForBytesWritten(5000));
        }
    };
    openHalves(McpServer::kMaxUnverifiedConnections);
    const QByteArray keyed = Fill(Post("x-api-key: s3cret-key\r\n"));
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(Exchange(m_port, keyed), Response(200, kListResult, m_sessionId));
        openHalves(McpServer::kMaxUnverifiedConnections / 2);
    }
    // Every unfinished connection is answered 408: pushed out, or at its header deadline.
    for (auto &socket : halves)
        QCOMPARE(ReadUntilClosed(*socket, 15000), Response(408, "{}"));
    QCOMPARE(Exchange(m_port, keyed), Response(200, kListResult, m_sessionId));
}

// Standard clients starting at once open their event-stream GET and their first POST
// together, so that the server takes more connections than its budget of unverified ones
// before the first request has arrived: still every request gets its own answer, not 408.
// (Fewer than the system's queue of 50 waiting connections, which the server does not set.)
void TestMcpHttp::clientsStartingTogetherAreServed()
{
    Configure(KeyRequired);
    const QByteArray key = "x-api-key: s3cret-key\r\n";
    const QByteArray stream = Fill(Raw("GET /mcp HTTP/1.1", kHost + "Accept: text/event-stream\r\n" + key + kSession, {}));
    const QByteArray post = Fill(Post(key));
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    QSet<quint16> ports;
    for (int i = 0; i < McpServer::kMaxUnverifiedConnections + 16; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(sockets.back()->waitForConnected(5000));
        ports.insert(sockets.back()->localPort());
    }
    // More than the budget in the server's hands before any request is written.
    McpServer *server = m_fixture->Server();
    auto accepted = [&]() {
        int count = 0;
        m_fixture->Invoke([&]() {
            for (QTcpSocket *socket : server->findChildren<QTcpSocket *>())
                count += ports.contains(socket->peerPort());
        });
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(accepted() > McpServer::kMaxUnverifiedConnections, 10000);
    for (size_t i = 0; i < sockets.size(); ++i) {
        sockets[i]->write(i % 2 ? post : stream);
        sockets[i]->flush();
    }
    for (size_t i = 0; i < sockets.size(); ++i) {
        QCOMPARE(ReadUntilClosed(*sockets[i], 15000),
                 i % 2 ? Response(200, kListResult, m_sessionId) : Response(405, "{}"));
    }
}

// 300 connections without the key that connect, send nothing, wait for the close and connect
// again, at the common limit of 1,024 open files: a client with the key is answered every time,
// the server never holds more connections than its bound, and its memory is back once the churn
// has ended. Before, it held thousands, a keyed client failed one attempt in four, and hundreds
// of MB stayed.
void TestMcpHttp::keyedClientBesideChurningConnections()
{
    Configure(KeyRequired);
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit common = saved;
    common.rlim_cur = qMin<rlim_t>(saved.rlim_cur, 1024);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &common) == 0);
    McpServer *server = m_fixture->Server();
    auto held = [&]() {
        int count = 0;
        m_fixture->Invoke([&]() { count = server->findChildren<QTcpSocket *>().size(); });
        return count;
    };
    const QByteArray keyed = Fill(Post("x-api-key: s3cret-key\r\n"));
    QCOMPARE(Exchange(m_port, keyed), Response(200, kListResult, m_sessionId));
    const qint64 residentBefore = ResidentKb();

    int most = 0;
    int answered = 0;
    int churned = 0;
    {
        CChurn churn(m_port, 300);
        QTRY_VERIFY_WITH_TIMEOUT(churn.Cycles() > 300, 30000);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            const QByteArray answer = Exchange(m_port, keyed, 20000);
            QVERIFY2(answer == Response(200, kListResult, m_sessionId),
                     qPrintable(QStringLiteral("attempt %1 after %2 ms: %3")
                                    .arg(answered + 1).arg(clock.elapsed()).arg(QString::fromLatin1(answer.left(200)))));
            ++answered;
            // Qt's own queue of taken connections comes on top of the server's bound.
            most = qMax(most, held());
            QVERIFY2(most <= McpServer::kMaxOpenSockets + 30, qPrintable(QString::number(most)));
        }
        churned = churn.Cycles();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    qInfo("%d answers beside %d churned connections; the server held at most %d", answered, churned, most);
    QVERIFY(answered > 0);
    QTRY_COMPARE_WITH_TIMEOUT(held(), 0, 10000);
    QCOMPARE(Exchange(m_port, keyed), Response(200, kListResult, m_sessionId));
#if ORVANE_ADDRESS_SANITIZER
    // Freed memory waits in the sanitizer's quarantine instead of going back.
    QSKIP("the sanitizer's allocator keeps freed memory: the resident bound is not checked");
#endif
    const qint64 residentAfter = ResidentKb();
    QVERIFY2(residentAfter - residentBefore < 32 * 1024,
             qPrintable(QStringLiteral("%1 -> %2 KiB").arg(residentBefore).arg(residentAfter)));
}

// A client that keeps sending after its request is complete, while its tool call is
// pending: the server drops what arrives instead of buffering it, and still answers.
void TestMcpHttp::inputAfterCompleteRequestIsDropped()
{
    Configure(Open);
    m_handler->SetHoldCalls(true);
    const int before = m_handler->CallCount();
    const QByteArray body = R"({"jsonrpc":"2.0","id":41,"method":"tools/call","params":{"name":"echo"}})";
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(client.waitForConnected(5000));
    client.write(Fill(Post({}, body)));
    QTRY_COMPARE(m_handler->CallCount(), before + 1);

    const qint64 junkBytes = qint64(32) << 20;
    const QByteArray block(64 * 1024, 'j');
    for (qint64 sent = 0; sent < junkBytes; sent += block.size()) {
        client.write(block);
        while (client.bytesToWrite() > 0)
            QVERIFY(client.waitForBytesWritten(10000));
    }
    // Everything sent has left the client's queue and the server's socket queue, so it is
    // in the server's hands: dropped, or buffered by its connection.
    McpServer *server = m_fixture->Server();
    auto serverHeld = [&](qint64 *queued) {
        qint64 buffered = 0;
        *queued = 0;
        m_fixture->Invoke([&]() {
            for (QTcpSocket *socket : server->findChildren<QTcpSocket *>()) {
                buffered += socket->bytesAvailable();
                int pending = 0;
                if (::ioctl(int(socket->socketDescriptor()), FIONREAD, &pending) == 0)
                    *queued += pending;
            }
        });
        return buffered;
    };
    auto clientQueued = [&]() {
        int pending = 0;
        return ::ioctl(int(client.socketDescriptor()), SIOCOUTQ, &pending) == 0 ? pending : -1;
    };
    qint64 queued = -1;
    qint64 buffered = 0;
    QTRY_VERIFY_WITH_TIMEOUT((buffered = serverHeld(&queued), queued == 0 && clientQueued() == 0), 20000);
    QVERIFY2(buffered < (qint64(1) << 20), qPrintable(QString::number(buffered)));

    m_fixture->Server()->PostToolResult(QString::fromLatin1(m_sessionId), CFakeToolHandler::EchoResult(41, "echo", {}, false));
    QCOMPARE(ReadUntilClosed(client),
             Response(200,
                      QJsonDocument(CFakeToolHandler::EchoResult(41, "echo", {}, false)).toJson(QJsonDocument::Compact),
                      m_sessionId));
    m_handler->SetHoldCalls(false);
}

// Answered connections that the peers have closed leave nothing pending in the server's
// thread: no timer of theirs waits out its time after them (under load that was thousands of
// timers and megabytes held for seconds).
void TestMcpHttp::closedConnectionsLeaveNoTimers()
{
    Configure(Open);
    const int exchanges = 2 * McpServer::kMaxConnections;
    for (int i = 0; i < exchanges; ++i)
        QCOMPARE(Exchange(m_port, Fill(Post())), Response(200, kListResult, m_sessionId));
    McpServer *server = m_fixture->Server();
    auto connections = [&]() {
        int count = 0;
        m_fixture->Invoke([&]() { count = server->findChildren<QTcpSocket *>().size(); });
        return count;
    };
    QTRY_COMPARE(connections(), 0);
    int pendingTimers = -1;
    m_fixture->Invoke([&]() {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        pendingTimers = 0;
        for (QObject *object : dispatcher->children())
            pendingTimers += dispatcher->registeredTimers(object).size();
    });
    QCOMPARE(pendingTimers, 0);
}

void TestMcpHttp::refusedClientStillReadsItsAnswer_data()
{
    QTest::addColumn<bool>("serverFull");
    QTest::newRow("503 from a full server") << true;
    QTest::newRow("413 while the body is still coming") << false;
}

// A client that sends its whole request at once, with more behind it, reads the refusal
// to its end: the server does not close on unread input, which would reset the connection.
void TestMcpHttp::refusedClientStillReadsItsAnswer()
{
    QFETCH(bool, serverFull);
    Configure(Open);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    const int before = m_handler->CallCount();
    if (serverFull) {
        m_handler->SetHoldCalls(true);
        for (int id = 0; id < McpServer::kMaxConnections; ++id) {
            const QByteArray body = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(100 + id)
                                    + R"(,"method":"tools/call","params":{"name":"echo"}})";
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(held.back()->waitForConnected(5000));
            held.back()->write(Fill(Post({}, body)));
            QVERIFY(held.back()->waitForBytesWritten(5000));
        }
        QTRY_COMPARE(m_handler->CallCount(), before + McpServer::kMaxConnections);
    }

    const QByteArray request = serverFull
        ? Fill(Post())
        : Fill("POST /mcp HTTP/1.1\r\n" + kHost + kType + "Content-Length: 524289\r\n\r\n");
    const QByteArray expected = serverFull ? Response(503, "{}") : Response(413, "{}");
    // The client sends everything before it reads, as a simple client does: more than the
    // socket queues hold, so it is still sending when the answer has been written.
    const QByteArray more(4 << 20, '{');
    for (int attempt = 0; attempt < 5; ++attempt) {
        QString error;
        QCOMPARE(RawHttpExchange(m_port, request + more, 10000, &error), expected);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    for (int id = 0; id < int(held.size()); ++id)
        m_fixture->Server()->PostToolResult(QString::fromLatin1(m_sessionId), CFakeToolHandler::EchoResult(100 + id, "echo", {}, false));
    for (auto &socket : held)
        QVERIFY(ReadUntilClosed(*socket).startsWith("HTTP/1.1 200 OK\r\n"));
    m_handler->SetHoldCalls(false);
}

// A new native token while listening stops the server; the resource context survives it.
void TestMcpHttp::changedTokenStopsServer()
{
    Configure(NativeToken);
    McpServer *server = m_fixture->Server();
    const QByteArray digest = QByteArray("0123456789abcdef").repeated(4);
    m_fixture->Invoke([=]() {
        server->SetResourceContext(7, digest);
        server->SetAuthToken("tok-123");
    });
    QVERIFY(m_fixture->IsListening());

    m_fixture->Invoke([=]() { server->SetAuthToken("tok-456"); });
    QVERIFY(!m_fixture->IsListening());
    QCOMPARE(m_fixture->Port(), quint16(0));
    QVERIFY(m_fixture->Start(m_port));
    m_sessionId = SessionIdOf(Exchange(m_port, Fill(PostOutside("x-vyt_ai_native_token: tok-456\r\n",
                                                                R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"))));
    QCOMPARE(m_sessionId.size(), 32);

    const QByteArray body = R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo"}})";
    auto callWith = [&](const QByteArray &headers) {
        return QJsonDocument::fromJson(
                   Exchange(m_port, Fill(Post(headers, body)))
                       .split('\n').last())
            .object();
    };
    const QByteArray context = "x-vyt_ai_resource_epoch: 7\r\nx-vyt_ai_resource_digest: " + digest + "\r\n";
    QCOMPARE(callWith(context + "x-vyt_ai_native_token: tok-123\r\n"), QJsonObject());
    QCOMPARE(callWith(context + "x-vyt_ai_native_token: tok-456\r\n"),
             CFakeToolHandler::EchoResult(3, "echo", {}, false));
    QCOMPARE(callWith("x-vyt_ai_native_token: tok-456\r\n").value("error").toObject().value("code").toInt(),
             -32041);

    m_fixture->Invoke([=]() {
        server->SetResourceContext(0, {});
        server->SetAuthToken({});
    });
    m_setup = Open;
    Restart();
}

void TestMcpHttp::startAndStop()
{
    Configure(Open);
    const QByteArray init = Fill(PostOutside({}, R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"));
    QVERIFY(m_fixture->Start(m_port));
    // Each initialize opens a new session; the one before goes on.
    const QByteArray opened = SessionIdOf(Exchange(m_port, init));
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromLatin1(opened)).hasMatch());
    QVERIFY(opened != m_sessionId);
    QCOMPARE(Exchange(m_port, Fill(Post())), Response(200, kListResult, m_sessionId));

    // A stop forgets the native token; a new start brings a new session id.
    McpServer *server = m_fixture->Server();
    m_fixture->Invoke([=]() { server->SetAuthToken("tok-123"); });
    QVERIFY(m_fixture->Start(m_port));
    m_fixture->Stop();
    QVERIFY(!m_fixture->IsListening());
    QCOMPARE(m_fixture->Port(), quint16(0));
    const QByteArray previous = m_sessionId;
    Restart();
    QVERIFY(m_sessionId != previous);
    QCOMPARE(Exchange(m_port, Fill(Post())),
             Response(200, kListResult, m_sessionId));

    // A port that is taken makes Start fail and leaves the server stopped.
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
    m_fixture->Stop();
    QVERIFY(!m_fixture->Start(occupant.serverPort()));
    QVERIFY(!m_fixture->IsListening());
    Restart();
}

void TestMcpHttp::randomGeneratorFailure()
{
    Configure(Open);
    m_fixture->Stop();
    const SecureRandomSource previous = SetSecureRandomSource([](char *, int, QString *error) {
        *error = QStringLiteral("no entropy");
        return false;
    });
    const bool started = m_fixture->Start(m_port);
    SetSecureRandomSource(previous);
    QVERIFY(!started);
    QVERIFY(!m_fixture->IsListening());
    QCOMPARE(Exchange(m_port, Fill(Post())),
             QByteArray("<no connection>"));
    Restart();

    // A generator that fails later opens no session; the open ones go on.
    SetSecureRandomSource([](char *, int, QString *) { return false; });
    const QByteArray refused = Exchange(m_port, Fill(PostOutside({}, R"({"jsonrpc":"2.0","id":0,"method":"initialize"})")));
    SetSecureRandomSource(previous);
    QCOMPARE(refused, Response(503, "{}"));
    QCOMPARE(Exchange(m_port, Fill(Post())), Response(200, kListResult, m_sessionId));
}

QTEST_GUILESS_MAIN(TestMcpHttp)
#include "tst_mcphttp.moc"
