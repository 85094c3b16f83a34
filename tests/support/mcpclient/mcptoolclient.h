#pragma once

// An MCP client for the tool tests: it opens a session with the program's endpoint on
// 127.0.0.1 and calls tools over HTTP through Qt's own client, one request per call, while
// the test's event loop runs the tool in the GUI thread.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QtTest>

// An arguments object from key and value pairs.
inline QJsonObject Args(std::initializer_list<QPair<QString, QJsonValue>> members)
{
    QJsonObject object;
    for (const auto &member : members)
        object.insert(member.first, member.second);
    return object;
}

class McpToolClient
{
public:
    bool Open(quint16 port)
    {
        m_port = port;
        const QJsonObject init = Post(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
        if (m_session.isEmpty() || !init.contains(QStringLiteral("result")))
            return false;
        Post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
        return true;
    }

    // The JSON-RPC response of one tools/call.
    QJsonObject Call(const QString &tool, const QJsonObject &arguments = QJsonObject())
    {
        const QJsonObject request{
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("id"), ++m_nextId},
            {QStringLiteral("method"), QStringLiteral("tools/call")},
            {QStringLiteral("params"), QJsonObject{{QStringLiteral("name"), tool},
                                                   {QStringLiteral("arguments"), arguments}}}};
        return Post(QJsonDocument(request).toJson(QJsonDocument::Compact));
    }

    // A call with a member more than the tool reads must still be refused with -32602 and the
    // message.
    void ExpectInvalidParams(const QString &tool, QJsonObject arguments, const QString &message)
    {
        arguments.insert(QStringLiteral("extra"), true);
        const QJsonObject response = Call(tool, arguments);
        QCOMPARE(ErrorCode(response), -32602);
        QCOMPARE(ErrorText(response), message);
    }

    static int ErrorCode(const QJsonObject &response)
    {
        return response.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
    }
    static QString ErrorText(const QJsonObject &response)
    {
        return response.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    }
    static QJsonArray Content(const QJsonObject &response)
    {
        return response.value(QStringLiteral("result")).toObject().value(QStringLiteral("content")).toArray();
    }
    static QStringList Texts(const QJsonObject &response)
    {
        QStringList texts;
        for (const QJsonValue &item : Content(response))
            texts << item.toObject().value(QStringLiteral("text")).toString();
        return texts;
    }
    static QString Text(const QJsonObject &response) { return Texts(response).value(0); }
    // The first text item parsed as a JSON object.
    static QJsonObject Object(const QJsonObject &response, int item = 0)
    {
        return QJsonDocument::fromJson(Texts(response).value(item).toUtf8()).object();
    }
    static QJsonValue Structured(const QJsonObject &response)
    {
        return response.value(QStringLiteral("result")).toObject().value(QStringLiteral("structuredContent"));
    }

private:
    QJsonObject Post(const QByteArray &body)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(m_port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!m_session.isEmpty())
            request.setRawHeader("mcp-session-id", m_session);
        QNetworkReply *reply = manager.post(request, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(20000))
            qWarning("no answer from the endpoint");
        if (m_session.isEmpty())
            m_session = reply->rawHeader("Mcp-Session-Id");
        const QJsonObject response = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return response;
    }

    quint16 m_port = 0;
    QByteArray m_session;
    int m_nextId = 0;
};
