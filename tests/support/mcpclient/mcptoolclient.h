#pragma once

// An MCP client for the tests: it opens a session with the program's endpoint on 127.0.0.1
// and calls tools over HTTP through Qt's own client, one request per call, while the test's
// event loop runs the tool in the GUI thread, and ends the session when asked (DELETE), as the
// SDK clients do. It numbers its calls from 1, as clients do, and
// checks every tool result against MCP's result schema (SchemaProblems).
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

class QNetworkReply;
class QNetworkRequest;

// An arguments object from key and value pairs.
QJsonObject Args(std::initializer_list<QPair<QString, QJsonValue>> members);

class McpToolClient
{
public:
    // Initialize and the initialized notification; the API key, when given, goes with every
    // request. False when no session was opened.
    bool Open(quint16 port, const QByteArray &apiKey = QByteArray());

    // The JSON-RPC response of one tools/call with the next id.
    QJsonObject Call(const QString &tool, const QJsonObject &arguments = QJsonObject());
    // The same with an id of the caller's choice, optionally as a reconcile-only request.
    QJsonObject CallWithId(const QJsonValue &id, const QString &tool,
                           const QJsonObject &arguments = QJsonObject(), bool reconcileOnly = false);
    // Any other request of the session, with the next id.
    QJsonObject Request(const QString &method, const QJsonObject &params = QJsonObject());
    // Ends the session (DELETE with its header); the HTTP status of the answer.
    int Close();

    // A call with a member more than the tool reads must still be refused with -32602 and the
    // message.
    void ExpectInvalidParams(const QString &tool, QJsonObject arguments, const QString &message);

    QByteArray Session() const { return m_session; }
    QJsonObject InitializeResponse() const { return m_initialize; }
    int LastStatus() const { return m_lastStatus; }
    // What was wrong with the tool results received so far, one line per result.
    QStringList SchemaProblems() const { return m_schemaProblems; }

    static int ErrorCode(const QJsonObject &response);
    static QString ErrorText(const QJsonObject &response);
    static QJsonArray Content(const QJsonObject &response);
    static QStringList Texts(const QJsonObject &response);
    static QString Text(const QJsonObject &response) { return Texts(response).value(0); }
    // The text item parsed as a JSON object.
    static QJsonObject Object(const QJsonObject &response, int item = 0);
    static QJsonValue Structured(const QJsonObject &response);

private:
    QJsonObject Post(const QByteArray &body, bool reconcileOnly = false);
    QNetworkRequest NewRequest() const;
    QByteArray Finish(QNetworkReply *reply);

    quint16 m_port = 0;
    QByteArray m_apiKey;
    QByteArray m_session;
    QJsonObject m_initialize;
    int m_nextId = 0;
    int m_lastStatus = 0;
    QStringList m_schemaProblems;
};
