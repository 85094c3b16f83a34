/*
 * Talks to an MCP endpoint on the local machine over HTTP, blocking until each answer is in. Open
 * must come first: it sets the port and key and obtains the session id that later requests carry,
 * until Close ends the session. Requests pass through Post and NewRequest, and Finish waits for
 * the reply and records its status. The static helpers pick parts out of a response and give empty
 * values where a part is absent.
 */
#include "mcptoolclient.h"

#include "mcpresultschema.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

// A name given twice keeps its last value, as insert() replaces.
QJsonObject Args(std::initializer_list<QPair<QString, QJsonValue>> members)
{
    QJsonObject object;
    for (const auto &member : members)
        object.insert(member.first, member.second);
    return object;
}

bool McpToolClient::Open(quint16 port, const QByteArray &apiKey)
{
    m_port = port;
    m_apiKey = apiKey;
    // Cleared before the first request, so that it goes out without a session header and Finish
    // takes the new id from the answer.
    m_session.clear();
    m_nextId = 0;
    m_initialize = Post(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
    if (m_session.isEmpty() || !m_initialize.contains(QStringLiteral("result")))
        return false;
    // A notification has no id and gets no JSON-RPC answer, so only the HTTP status 202 (Accepted)
    // tells that it was taken.
    Post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    return m_lastStatus == 202;
}

QJsonObject McpToolClient::Call(const QString &tool, const QJsonObject &arguments)
{
    // Counted up before use: the first call after Open has id 1, as 0 went to initialize.
    return CallWithId(++m_nextId, tool, arguments);
}

QJsonObject McpToolClient::CallWithId(const QJsonValue &id, const QString &tool,
                                      const QJsonObject &arguments, bool reconcileOnly)
{
    const QJsonObject request{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("method"), QStringLiteral("tools/call")},
        {QStringLiteral("params"), QJsonObject{{QStringLiteral("name"), tool},
                                               {QStringLiteral("arguments"), arguments}}}};
    const QJsonObject response = Post(QJsonDocument(request).toJson(QJsonDocument::Compact), reconcileOnly);
    // Schema problems are collected instead of failing the call, so the caller still gets the
    // response. Error responses have no result and are left out.
    if (!reconcileOnly && response.contains(QStringLiteral("result"))) {
        const QString problem = CallToolResultProblem(response);
        if (!problem.isEmpty())
            m_schemaProblems << tool + QStringLiteral(": ") + problem;
    }
    return response;
}

QJsonObject McpToolClient::Request(const QString &method, const QJsonObject &params)
{
    const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), ++m_nextId},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};
    return Post(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

// Adds an argument named "extra" that the tool is expected to refuse. On a mismatch QCOMPARE marks
// the test as failed and returns from this method, while the calling test goes on.
void McpToolClient::ExpectInvalidParams(const QString &tool, QJsonObject arguments, const QString &message)
{
    arguments.insert(QStringLiteral("extra"), true);
    const QJsonObject response = Call(tool, arguments);
    // -32602 is JSON-RPC's code for invalid params.
    QCOMPARE(ErrorCode(response), -32602);
    QCOMPARE(ErrorText(response), message);
}

// 0 when the response holds no error.
int McpToolClient::ErrorCode(const QJsonObject &response)
{
    return response.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
}

QString McpToolClient::ErrorText(const QJsonObject &response)
{
    return response.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

QJsonArray McpToolClient::Content(const QJsonObject &response)
{
    return response.value(QStringLiteral("result")).toObject().value(QStringLiteral("content")).toArray();
}

QStringList McpToolClient::Texts(const QJsonObject &response)
{
    QStringList texts;
    for (const QJsonValue &item : Content(response))
        texts << item.toObject().value(QStringLiteral("text")).toString();
    return texts;
}

// An index past the last item, or a text that is not a JSON object, gives an empty object.
QJsonObject McpToolClient::Object(const QJsonObject &response, int item)
{
    return QJsonDocument::fromJson(Texts(response).value(item).toUtf8()).object();
}

// Undefined when the member is absent, which differs from a JSON null.
QJsonValue McpToolClient::Structured(const QJsonObject &response)
{
    return response.value(QStringLiteral("result")).toObject().value(QStringLiteral("structuredContent"));
}

QNetworkRequest McpToolClient::NewRequest() const
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(m_port)));
    if (!m_session.isEmpty())
        request.setRawHeader("mcp-session-id", m_session);
    if (!m_apiKey.isEmpty())
        request.setRawHeader("authorization", "Bearer " + m_apiKey);
    return request;
}

// Waits for the answer; its body, and its status in m_lastStatus.
QByteArray McpToolClient::Finish(QNetworkReply *reply)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that has already finished will not signal again, so it is not waited for. After 20
    // seconds without an answer the method warns and goes on; with no HTTP status received,
    // m_lastStatus becomes 0.
    if (!reply->isFinished() && !finished.wait(20000))
        qWarning("no answer from the endpoint");
    m_lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only taken while no session is known, so later answers cannot replace the id.
    if (m_session.isEmpty())
        m_session = reply->rawHeader("Mcp-Session-Id");
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

QJsonObject McpToolClient::Post(const QByteArray &body, bool reconcileOnly)
{
    // Owns the reply and must outlive it; Finish deletes the reply before this goes out of scope.
    QNetworkAccessManager manager;
    QNetworkRequest request = NewRequest();
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (reconcileOnly)
        request.setRawHeader("x-vyt_ai_reconcile_only", "1");
    return QJsonDocument::fromJson(Finish(manager.post(request, body))).object();
}

int McpToolClient::Close()
{
    QNetworkAccessManager manager;
    Finish(manager.deleteResource(NewRequest()));
    // Cleared only after the request, which needs the id in its header.
    m_session.clear();
    return m_lastStatus;
}
