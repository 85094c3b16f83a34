#include "mcpscope.h"
#include "mcptoolcatalogue.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

struct HttpReply
{
    int status = 0;
    QByteArray body;
    QByteArray sessionId;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One POST to the endpoint through Qt's own HTTP client, as an MCP client would send it.
HttpReply Post(quint16 port, const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    QNetworkReply *reply = manager.post(request, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(15000))
        qWarning("no answer from the endpoint");
    HttpReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.sessionId = reply->rawHeader("Mcp-Session-Id");
    delete reply;
    return result;
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The headers plus the Mcp-Session-Id of a session that an initialize with them opened.
Headers InSession(quint16 port, Headers headers)
{
    const HttpReply init = Post(port, R"({"jsonrpc":"2.0","id":0,"method":"initialize"})", headers);
    headers.append({"mcp-session-id", init.sessionId});
    return headers;
}

QByteArray Call(int id, const QString &tool, const QJsonObject &arguments = QJsonObject())
{
    const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), id},
                              {QStringLiteral("method"), QStringLiteral("tools/call")},
                              {QStringLiteral("params"), QJsonObject{{QStringLiteral("name"), tool},
                                                                     {QStringLiteral("arguments"), arguments}}}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

int ErrorCode(const QJsonObject &response)
{
    return response.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
}

QString FirstText(const QJsonObject &response)
{
    return response.value(QStringLiteral("result")).toObject().value(QStringLiteral("content"))
        .toArray().first().toObject().value(QStringLiteral("text")).toString();
}

bool IsSimpleType(const QJsonValue &type)
{
    static const QSet<QString> types{QStringLiteral("string"), QStringLiteral("integer"),
                                     QStringLiteral("number"), QStringLiteral("array"),
                                     QStringLiteral("object"), QStringLiteral("boolean")};
    if (type.isString())
        return types.contains(type.toString());
    if (!type.isArray() || type.toArray().isEmpty())
        return false;
    for (const QJsonValue &one : type.toArray()) {
        if (!one.isString() || !types.contains(one.toString()))
            return false;
    }
    return true;
}

QString PropertyProblem(const QString &name, const QJsonObject &property, bool itemLevel);

// An object schema: "type" "object" and an object of properties; at the top also "required",
// an array of names that all stand in the properties. No other keyword.
QString ObjectProblem(const QJsonObject &schema, bool topLevel)
{
    QSet<QString> allowed{QStringLiteral("type"), QStringLiteral("properties")};
    if (topLevel)
        allowed.insert(QStringLiteral("required"));
    for (const QString &key : schema.keys()) {
        if (!allowed.contains(key))
            return QStringLiteral("unexpected keyword ") + key;
    }
    if (schema.value(QStringLiteral("type")).toString() != QLatin1String("object"))
        return QStringLiteral("type is not object");
    if (!schema.value(QStringLiteral("properties")).isObject())
        return QStringLiteral("properties is not an object");
    const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (!it.value().isObject())
            return it.key() + QStringLiteral(": not a schema");
        const QString problem = PropertyProblem(it.key(), it.value().toObject(), !topLevel);
        if (!problem.isEmpty())
            return problem;
    }
    if (!topLevel)
        return QString();
    if (!schema.value(QStringLiteral("required")).isArray())
        return QStringLiteral("required is not an array");
    for (const QJsonValue &name : schema.value(QStringLiteral("required")).toArray()) {
        if (!name.isString() || !properties.contains(name.toString()))
            return QStringLiteral("required name not in properties: ") + name.toString();
    }
    return QString();
}

QString PropertyProblem(const QString &name, const QJsonObject &property, bool itemLevel)
{
    if (!IsSimpleType(property.value(QStringLiteral("type"))))
        return name + QStringLiteral(": bad type");
    for (const QString &key : property.keys()) {
        if (key != QLatin1String("type") && key != QLatin1String("description")
            && key != QLatin1String("items") && key != QLatin1String("maxItems")
            && key != QLatin1String("minimum") && key != QLatin1String("maximum"))
            return name + QStringLiteral(": unexpected keyword ") + key;
    }
    // Bounds only on whole numbers, as whole numbers, the lower one below the upper one.
    for (const char *bound : {"minimum", "maximum"}) {
        const QJsonValue value = property.value(QLatin1String(bound));
        if (!value.isUndefined()
            && (property.value(QStringLiteral("type")).toString() != QLatin1String("integer") || !value.isDouble()
                || value.toDouble() != value.toInt()))
            return name + QStringLiteral(": bad ") + QLatin1String(bound);
    }
    if (property.contains(QStringLiteral("maximum"))
        && property.value(QStringLiteral("minimum")).toInt() > property.value(QStringLiteral("maximum")).toInt())
        return name + QStringLiteral(": minimum above maximum");
    if (!itemLevel && !property.value(QStringLiteral("description")).isString())
        return name + QStringLiteral(": no description");
    if (property.value(QStringLiteral("type")).toString() == QLatin1String("array")) {
        // Every list argument is bounded.
        const QJsonValue maxItems = property.value(QStringLiteral("maxItems"));
        if (!itemLevel && (!maxItems.isDouble() || maxItems.toInt() < 1 || maxItems.toDouble() != maxItems.toInt()))
            return name + QStringLiteral(": no positive whole maxItems");
        const QJsonObject items = property.value(QStringLiteral("items")).toObject();
        if (items.value(QStringLiteral("type")).toString() == QLatin1String("object"))
            return ObjectProblem(items, false);
        if (items.keys() != QStringList{QStringLiteral("type")} || !IsSimpleType(items.value(QStringLiteral("type"))))
            return name + QStringLiteral(": bad items");
    } else if (property.contains(QStringLiteral("items")) || property.contains(QStringLiteral("maxItems"))) {
        return name + QStringLiteral(": items on a non-array");
    }
    return QString();
}

const QByteArray kDigest("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

} // namespace

class TestMcpEndpoint : public QObject
{
    Q_OBJECT

private slots:
    void clientSessionEndToEnd();
    void toolListSchemasAreValid();
    void embeddedStartNeedsHostCredentials();
    void hostCredentialsSurviveStopAndStart();
    void stopAndFailedStart();
    void apiKeyIsCheckedAndNeverLogged();
    void destroyingTheScopeClosesTheEndpoint();
};

void TestMcpEndpoint::clientSessionEndToEnd()
{
    McpScope scope;
    QVERIFY(scope.Start(0));
    QVERIFY(scope.IsListening());
    const quint16 port = scope.ServerPort();
    QVERIFY(port != 0);

    const HttpReply init = Post(port, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
    QCOMPARE(init.status, 200);
    QCOMPARE(init.sessionId.size(), 32);
    const QJsonObject initResult = init.json().value(QStringLiteral("result")).toObject();
    QCOMPARE(initResult.value(QStringLiteral("protocolVersion")).toString(), QStringLiteral("2024-11-05"));
    QCOMPARE(initResult.value(QStringLiteral("serverInfo")).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("vyt-mcp-server"));
    const QList<QPair<QByteArray, QByteArray>> session{{"mcp-session-id", init.sessionId}};

    const HttpReply initialized = Post(port, R"({"jsonrpc":"2.0","method":"notifications/initialized"})", session);
    QCOMPARE(initialized.status, 202);
    QVERIFY(initialized.body.isEmpty());

    const HttpReply list = Post(port, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", session);
    QCOMPARE(list.status, 200);
    QCOMPARE(list.sessionId, init.sessionId);
    const QJsonArray tools = list.json().value(QStringLiteral("result")).toObject().value(QStringLiteral("tools")).toArray();
    QCOMPARE(tools.size(), 37);
    QCOMPARE(tools, BuildToolList());

    const HttpReply call = Post(port, Call(3, QStringLiteral("get-show-types")), session);
    QCOMPARE(call.status, 200);
    const QJsonObject response = call.json();
    QCOMPARE(response.value(QStringLiteral("id")).toInt(), 3);
    const QString expected = QStringLiteral(
        R"([{"name":"Unsigned"},{"name":"Signed"},{"name":"Hex"},{"name":"Binary"},{"name":"Ascii"},{"name":"Real"},{"name":"Enum"}])");
    QCOMPARE(FirstText(response), expected);
    QCOMPARE(response.value(QStringLiteral("result")).toObject().value(QStringLiteral("structuredContent")).toObject(),
             (QJsonObject{{QStringLiteral("items"), QJsonDocument::fromJson(expected.toUtf8()).array()}}));

    // The same id again is a new call, also with other arguments: it runs and takes the id's
    // record over.
    QCOMPARE(Post(port, Call(3, QStringLiteral("get-show-types")), session).json(), response);
    const QJsonObject other{{QStringLiteral("x"), 1}};
    QCOMPARE(Post(port, Call(3, QStringLiteral("get-show-types"), other), session).json(), response);

    // ping answers the empty result; a request without the session, or with another, is refused.
    const HttpReply ping = Post(port, R"({"jsonrpc":"2.0","id":"p","method":"ping"})", session);
    QCOMPARE(ping.status, 200);
    QCOMPARE(ping.json(), QJsonDocument::fromJson(R"({"jsonrpc":"2.0","id":"p","result":{}})").object());
    const HttpReply bare = Post(port, Call(5, QStringLiteral("get-show-types")));
    QCOMPARE(bare.status, 400);
    QCOMPARE(ErrorCode(bare.json()), -32600);
    QVERIFY(bare.sessionId.isEmpty());
    QCOMPARE(Post(port, Call(5, QStringLiteral("get-show-types")),
                  {{"mcp-session-id", QByteArray(32, 'f')}}).status, 404);

    const HttpReply unknown = Post(port, Call(4, QStringLiteral("Get-Show-Types")), session);
    QCOMPARE(unknown.status, 200);
    QCOMPARE(ErrorCode(unknown.json()), -32601);
    QCOMPARE(unknown.json().value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(),
             QStringLiteral("工具不存在: Get-Show-Types"));

    // A reconcile-only request is answered from the guard's record of the latest call of the id,
    // in this session only.
    const HttpReply reconciled = Post(port, Call(3, QStringLiteral("get-show-types"), other),
                                      {{"mcp-session-id", init.sessionId}, {"x-vyt_ai_reconcile_only", "1"}});
    const QJsonObject wrapper = reconciled.json().value(QStringLiteral("result")).toObject()
                                    .value(QStringLiteral("vyt_aiReconciliation")).toObject();
    QCOMPARE(wrapper.value(QStringLiteral("status")).toString(), QStringLiteral("terminal"));
    QCOMPARE(wrapper.value(QStringLiteral("response")).toObject(), response);
    QCOMPARE(ErrorCode(Post(port, Call(3, QStringLiteral("get-show-types")),
                            {{"mcp-session-id", init.sessionId}, {"x-vyt_ai_reconcile_only", "1"}}).json()),
             -32042);
    const HttpReply second = Post(port, R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    QVERIFY(second.sessionId.size() == 32 && second.sessionId != init.sessionId);
    QCOMPARE(ErrorCode(Post(port, Call(3, QStringLiteral("get-show-types"), other),
                            {{"mcp-session-id", second.sessionId}, {"x-vyt_ai_reconcile_only", "1"}}).json()),
             -32047);
}

void TestMcpEndpoint::toolListSchemasAreValid()
{
    const QJsonArray tools = BuildToolList();
    QCOMPARE(tools.size(), 37);
    QCOMPARE(tools.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("read-var"));
    QCOMPARE(tools.last().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("get-seq-exec-status"));
    QSet<QString> names;
    for (const QJsonValue &value : tools) {
        const QJsonObject tool = value.toObject();
        const QString name = tool.value(QStringLiteral("name")).toString();
        QCOMPARE(tool.keys(), (QStringList{QStringLiteral("description"), QStringLiteral("inputSchema"),
                                           QStringLiteral("name")}));
        QVERIFY2(!tool.value(QStringLiteral("description")).toString().isEmpty(), qPrintable(name));
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
        const QJsonObject schema = tool.value(QStringLiteral("inputSchema")).toObject();
        const QString problem = ObjectProblem(schema, true);
        QVERIFY2(problem.isEmpty(), qPrintable(name + QStringLiteral(": ") + problem));
    }
    // The validator itself refuses what it must.
    QVERIFY(!ObjectProblem(QJsonDocument::fromJson(R"({"type":"object","properties":{},"required":["x"]})").object(), true).isEmpty());
    QVERIFY(!ObjectProblem(QJsonDocument::fromJson(R"({"type":"object","properties":{}})").object(), true).isEmpty());
    QVERIFY(!ObjectProblem(QJsonDocument::fromJson(R"({"type":"array","properties":{},"required":[]})").object(), true).isEmpty());
    QVERIFY(!ObjectProblem(QJsonDocument::fromJson(
                               R"({"type":"object","properties":{"a":{"type":"array","items":{"type":"string"},"description":"d"}},"required":[]})")
                               .object(), true).isEmpty());
    QVERIFY(!ObjectProblem(QJsonDocument::fromJson(
                               R"({"type":"object","properties":{"a":{"type":"string","description":"d","minimum":1}},"required":[]})")
                               .object(), true).isEmpty());

    const QJsonObject steps = BuildSaveSeqTicketSchema().value(QStringLiteral("properties")).toObject()
                                  .value(QStringLiteral("steps")).toObject();
    QCOMPARE(steps.value(QStringLiteral("items")).toObject().value(QStringLiteral("properties")).toObject().size(), 6);
    const QJsonObject afterSeq = tools.at(9).toObject().value(QStringLiteral("inputSchema")).toObject()
                                     .value(QStringLiteral("properties")).toObject().value(QStringLiteral("afterSeq")).toObject();
    QCOMPARE(afterSeq.value(QStringLiteral("type")).toArray(),
             (QJsonArray{QStringLiteral("integer"), QStringLiteral("string")}));
}

void TestMcpEndpoint::embeddedStartNeedsHostCredentials()
{
    McpScope scope;
    scope.SetEmbeddedMode(true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("McpScope::Start.*")));
    QVERIFY(!scope.Start(0));
    QVERIFY(!scope.IsListening());
    QCOMPARE(scope.ServerPort(), quint16(0));
    QCOMPARE(ErrorCode(scope.onToolCall(1, QStringLiteral("get-show-types"), QJsonObject(), false)), -32045);

    scope.SetAuthToken("host-token");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("McpScope::Start.*")));
    QVERIFY(!scope.Start(0));
    // A digest the server would not take counts as no context.
    scope.SetResourceContext(5, kDigest.toUpper());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("McpScope::Start.*")));
    QVERIFY(!scope.Start(0));
    scope.SetResourceContext(5, kDigest + '\n');
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("McpScope::Start.*")));
    QVERIFY(!scope.Start(0));
    scope.SetResourceContext(0, kDigest);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("McpScope::Start.*")));
    QVERIFY(!scope.Start(0));
    QVERIFY(!scope.IsListening());

    scope.SetResourceContext(5, kDigest);
    QVERIFY(scope.Start(0));
    QVERIFY(scope.IsListening());
}

void TestMcpEndpoint::hostCredentialsSurviveStopAndStart()
{
    McpScope scope;
    scope.SetEmbeddedMode(true);
    scope.SetAuthToken("host-token");
    scope.SetResourceContext(7, kDigest);

    for (int round = 0; round < 2; ++round) {
        QVERIFY(scope.Start(0));
        const quint16 port = scope.ServerPort();
        QCOMPARE(Post(port, Call(10 + round, QStringLiteral("get-show-types"))).status, 401);
        const Headers session = InSession(port, {{"x-vyt_ai_native_token", "host-token"}});
        const HttpReply noContext = Post(port, Call(20 + round, QStringLiteral("get-show-types")), session);
        QCOMPARE(ErrorCode(noContext.json()), -32041);
        const HttpReply stale = Post(port, Call(30 + round, QStringLiteral("get-show-types")),
                                     session + Headers{{"x-vyt_ai_resource_epoch", "6"},
                                                       {"x-vyt_ai_resource_digest", kDigest}});
        QCOMPARE(ErrorCode(stale.json()), -32041);
        const HttpReply ok = Post(port, Call(40 + round, QStringLiteral("get-show-types")),
                                  session + Headers{{"x-vyt_ai_resource_epoch", "7"},
                                                    {"x-vyt_ai_resource_digest", kDigest}});
        QCOMPARE(ok.status, 200);
        QVERIFY(FirstText(ok.json()).contains(QStringLiteral("Unsigned")));
        // The server forgets token and context when it stops; the scope gives them back.
        scope.Stop();
        QVERIFY(!scope.IsListening());
    }

    // A new context is what the next start demands.
    scope.SetResourceContext(8, kDigest);
    QVERIFY(scope.Start(0));
    const HttpReply old = Post(scope.ServerPort(), Call(50, QStringLiteral("get-show-types")),
                               InSession(scope.ServerPort(), {{"x-vyt_ai_native_token", "host-token"}})
                                   + Headers{{"x-vyt_ai_resource_epoch", "7"},
                                             {"x-vyt_ai_resource_digest", kDigest}});
    QCOMPARE(ErrorCode(old.json()), -32041);
}

void TestMcpEndpoint::stopAndFailedStart()
{
    McpScope scope;
    QVERIFY(scope.Start(0));
    const quint16 port = scope.ServerPort();
    scope.Stop();
    QVERIFY(!scope.IsListening());
    QCOMPARE(scope.ServerPort(), quint16(0));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!probe.waitForConnected(3000));

    // A port that is taken: the start fails and calls are refused until a start succeeds.
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
    QVERIFY(!scope.Start(squatter.serverPort()));
    QVERIFY(!scope.IsListening());
    QCOMPARE(scope.ServerPort(), quint16(0));
    QCOMPARE(ErrorCode(scope.onToolCall(1, QStringLiteral("get-show-types"), QJsonObject(), false)), -32045);
    QVERIFY(scope.Start(0));
    QVERIFY(FirstText(scope.onToolCall(1, QStringLiteral("get-show-types"), QJsonObject(), false))
                .contains(QStringLiteral("Enum")));
}

namespace {

QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Lets debug messages through whatever the logging rules say, so that every line the service
// could write is seen.
void EnableEverything(QLoggingCategory *category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    category->setEnabled(QtDebugMsg, true);
    category->setEnabled(QtInfoMsg, true);
}

void CollectMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(message);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

void TestMcpEndpoint::apiKeyIsCheckedAndNeverLogged()
{
    const QString key = QStringLiteral("k-3f9a7c1d5e2b8046");
    g_previousFilter = QLoggingCategory::installFilter(EnableEverything);
    g_previousHandler = qInstallMessageHandler(CollectMessage);
    {
        McpScope scope;
        scope.SetApiKey(key);
        scope.SetAuthRequired(true);
        QVERIFY(scope.Start(0));
        const quint16 port = scope.ServerPort();
        const HttpReply missing = Post(port, Call(1, QStringLiteral("get-show-types")));
        QCOMPARE(missing.status, 401);
        QCOMPARE(ErrorCode(missing.json()), -32000);
        QCOMPARE(Post(port, Call(2, QStringLiteral("get-show-types")), {{"x-api-key", "wrong"}}).status, 401);
        QCOMPARE(Post(port, Call(3, QStringLiteral("get-show-types")),
                      InSession(port, {{"x-api-key", key.toUtf8()}})).status, 200);
        QCOMPARE(Post(port, Call(4, QStringLiteral("get-show-types")),
                      InSession(port, {{"authorization", QByteArray("Bearer ") + key.toUtf8()}})).status, 200);
        scope.SetAuthRequired(false);
        QCOMPARE(Post(port, Call(5, QStringLiteral("get-show-types")), InSession(port, {})).status, 200);
        scope.Stop();
    }
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::installFilter(g_previousFilter);
    QMutexLocker lock(&g_logMutex);
    QVERIFY(!g_log.isEmpty()); // the server did log its start
    for (const QString &line : qAsConst(g_log))
        QVERIFY2(!line.contains(key), qPrintable(line));
}

void TestMcpEndpoint::destroyingTheScopeClosesTheEndpoint()
{
    auto *scope = new McpScope;
    QVERIFY(scope->Start(0));
    const quint16 port = scope->ServerPort();
    QCOMPARE(Post(port, Call(1, QStringLiteral("get-show-types")), InSession(port, {})).status, 200);
    delete scope;
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!probe.waitForConnected(3000));
}

QTEST_MAIN(TestMcpEndpoint)
#include "tst_mcpendpoint.moc"
