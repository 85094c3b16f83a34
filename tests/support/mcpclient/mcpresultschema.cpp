/*
 * Checks JSON-RPC responses strictly and names the first thing found wrong, with the place where
 * it was found. Each check of a particular result first has the envelope checked and the result
 * object taken out, then looks for members outside its allowed list, and then tests the types of
 * the members it knows. An empty text is the sign of success throughout, which is why the steps
 * are chained on problem.isEmpty(). Absent members need little code of their own, because Qt
 * returns an undefined value for them that converts to an empty object, array or string.
 */
#include "mcpresultschema.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>

namespace {

// The first member of the object that is not among the allowed ones, or empty.
QString UnexpectedMember(const QJsonObject &object, const QStringList &allowed, const QString &where)
{
    // QJsonObject gives its keys sorted, so with several unexpected members the alphabetically
    // first is the one named, whatever their order in the response.
    for (const QString &key : object.keys()) {
        if (!allowed.contains(key))
            return where + QStringLiteral(": unexpected member ") + key;
    }
    return QString();
}

// Fills result only when the envelope is right; otherwise it stays as the caller made it, and the
// returned problem must be looked at before result is used.
QString ResultOf(const QJsonObject &response, QJsonObject *result)
{
    const QString problem = RpcResultProblem(response);
    if (problem.isEmpty())
        *result = response.value(QStringLiteral("result")).toObject();
    return problem;
}

// The member is optional: its absence is fine, but a null or a text in its place is not.
QString MetaProblem(const QJsonObject &object, const QString &where)
{
    if (object.contains(QStringLiteral("_meta")) && !object.value(QStringLiteral("_meta")).isObject())
        return where + QStringLiteral(": _meta is not an object");
    return QString();
}

} // namespace

// A JSON-RPC error response fails here too, since "error" is not an allowed member: the answer is
// then "response: unexpected member error".
QString RpcResultProblem(const QJsonObject &response)
{
    QString problem = UnexpectedMember(response, {QStringLiteral("jsonrpc"), QStringLiteral("id"),
                                                  QStringLiteral("result")},
                                       QStringLiteral("response"));
    if (!problem.isEmpty())
        return problem;
    // toString() gives an empty text for anything but a string, so a missing version and the
    // number 2.0 are both refused.
    if (response.value(QStringLiteral("jsonrpc")).toString() != QLatin1String("2.0"))
        return QStringLiteral("response: jsonrpc is not \"2.0\"");
    // A null id is refused as well, as it is neither of the two types.
    const QJsonValue id = response.value(QStringLiteral("id"));
    if (!id.isString() && !id.isDouble())
        return QStringLiteral("response: id is neither a string nor a number");
    if (!response.value(QStringLiteral("result")).isObject())
        return QStringLiteral("response: result is not an object");
    return QString();
}

// Goes from the outside in: envelope, member names, then the content items one by one, then the
// optional members. An empty content array passes, because the loop then has nothing to refuse.
QString CallToolResultProblem(const QJsonObject &response)
{
    QJsonObject result;
    QString problem = ResultOf(response, &result);
    if (problem.isEmpty())
        problem = UnexpectedMember(result, {QStringLiteral("content"), QStringLiteral("structuredContent"),
                                            QStringLiteral("isError"), QStringLiteral("_meta")},
                                   QStringLiteral("result"));
    if (problem.isEmpty())
        problem = MetaProblem(result, QStringLiteral("result"));
    if (!problem.isEmpty())
        return problem;
    if (!result.value(QStringLiteral("content")).isArray())
        return QStringLiteral("result: content is not an array");
    const QJsonArray content = result.value(QStringLiteral("content")).toArray();
    for (int i = 0; i < content.size(); ++i) {
        // Puts the index into the message, so a bad second item is reported as "content[1]: ...".
        const QString where = QStringLiteral("content[%1]").arg(i);
        if (!content.at(i).isObject())
            return where + QStringLiteral(": not an object");
        const QJsonObject item = content.at(i).toObject();
        // Tested before the member names, so that an item of another type is reported as such and
        // not by the first member a text item lacks.
        if (item.value(QStringLiteral("type")).toString() != QLatin1String("text"))
            return where + QStringLiteral(": not a text item");
        problem = UnexpectedMember(item, {QStringLiteral("type"), QStringLiteral("text"),
                                          QStringLiteral("annotations"), QStringLiteral("_meta")},
                                   where);
        if (!problem.isEmpty())
            return problem;
        // The text has to be there, but it may be empty.
        if (!item.value(QStringLiteral("text")).isString())
            return where + QStringLiteral(": text is not a string");
    }
    // contains() separates an absent member, which is allowed, from one that is present with the
    // wrong type, such as null.
    if (result.contains(QStringLiteral("structuredContent"))
        && !result.value(QStringLiteral("structuredContent")).isObject())
        return QStringLiteral("result: structuredContent is not an object");
    if (result.contains(QStringLiteral("isError")) && !result.value(QStringLiteral("isError")).isBool())
        return QStringLiteral("result: isError is not a boolean");
    return QString();
}

// Capabilities other than "tools" are let through unexamined; "tools" itself is optional and may
// be an empty object.
QString InitializeResultProblem(const QJsonObject &response)
{
    QJsonObject result;
    QString problem = ResultOf(response, &result);
    if (problem.isEmpty())
        problem = UnexpectedMember(result, {QStringLiteral("protocolVersion"), QStringLiteral("capabilities"),
                                            QStringLiteral("serverInfo"), QStringLiteral("instructions"),
                                            QStringLiteral("_meta")},
                                   QStringLiteral("result"));
    if (!problem.isEmpty())
        return problem;
    if (!result.value(QStringLiteral("protocolVersion")).isString())
        return QStringLiteral("result: protocolVersion is not a string");
    if (!result.value(QStringLiteral("capabilities")).isObject())
        return QStringLiteral("result: capabilities is not an object");
    const QJsonObject capabilities = result.value(QStringLiteral("capabilities")).toObject();
    if (capabilities.contains(QStringLiteral("tools"))) {
        if (!capabilities.value(QStringLiteral("tools")).isObject())
            return QStringLiteral("capabilities: tools is not an object");
        const QJsonObject tools = capabilities.value(QStringLiteral("tools")).toObject();
        problem = UnexpectedMember(tools, {QStringLiteral("listChanged")}, QStringLiteral("capabilities.tools"));
        if (!problem.isEmpty())
            return problem;
        if (tools.contains(QStringLiteral("listChanged")) && !tools.value(QStringLiteral("listChanged")).isBool())
            return QStringLiteral("capabilities.tools: listChanged is not a boolean");
    }
    // A missing or non-object serverInfo becomes an empty object here. It passes the member check
    // and is then refused because name and version are not strings.
    const QJsonObject serverInfo = result.value(QStringLiteral("serverInfo")).toObject();
    problem = UnexpectedMember(serverInfo, {QStringLiteral("name"), QStringLiteral("title"),
                                            QStringLiteral("version")},
                               QStringLiteral("serverInfo"));
    if (!problem.isEmpty())
        return problem;
    if (!serverInfo.value(QStringLiteral("name")).isString() || !serverInfo.value(QStringLiteral("version")).isString())
        return QStringLiteral("serverInfo: name or version is not a string");
    return MetaProblem(result, QStringLiteral("result"));
}

// An empty list of tools passes. Each tool is checked completely before the next, so the message
// names the first bad tool.
QString ListToolsResultProblem(const QJsonObject &response)
{
    QJsonObject result;
    QString problem = ResultOf(response, &result);
    if (problem.isEmpty())
        problem = UnexpectedMember(result, {QStringLiteral("tools"), QStringLiteral("nextCursor"),
                                            QStringLiteral("_meta")},
                                   QStringLiteral("result"));
    if (!problem.isEmpty())
        return problem;
    if (!result.value(QStringLiteral("tools")).isArray())
        return QStringLiteral("result: tools is not an array");
    const QJsonArray tools = result.value(QStringLiteral("tools")).toArray();
    // Names seen so far; a client calls a tool by its name, so each may occur only once in the
    // list.
    QSet<QString> names;
    for (int i = 0; i < tools.size(); ++i) {
        // An entry that is no object turns into an empty one and is refused below for its missing
        // name.
        const QJsonObject tool = tools.at(i).toObject();
        const QString where = QStringLiteral("tools[%1]").arg(i);
        problem = UnexpectedMember(tool, {QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("description"),
                                          QStringLiteral("inputSchema"), QStringLiteral("outputSchema"),
                                          QStringLiteral("annotations"), QStringLiteral("_meta")},
                                   where);
        if (!problem.isEmpty())
            return problem;
        const QString name = tool.value(QStringLiteral("name")).toString();
        if (name.isEmpty() || names.contains(name))
            return where + QStringLiteral(": name missing or repeated");
        names.insert(name);
        // A tool without a description passes; only one of the wrong type is refused.
        if (tool.contains(QStringLiteral("description")) && !tool.value(QStringLiteral("description")).isString())
            return where + QStringLiteral(": description is not a string");
        // A missing inputSchema gives an empty object, whose type is not "object", so the next
        // test covers absence too.
        const QJsonObject schema = tool.value(QStringLiteral("inputSchema")).toObject();
        if (schema.value(QStringLiteral("type")).toString() != QLatin1String("object"))
            return where + QStringLiteral(": inputSchema is not of type object");
        if (schema.contains(QStringLiteral("properties")) && !schema.value(QStringLiteral("properties")).isObject())
            return where + QStringLiteral(": inputSchema properties is not an object");
        // Without "required" the array is empty and the loop does nothing.
        for (const QJsonValue &required : schema.value(QStringLiteral("required")).toArray()) {
            if (!required.isString())
                return where + QStringLiteral(": inputSchema required holds a non-string");
        }
    }
    return QString();
}

// Only "_meta" may be in the result, so {"result":{}} within a proper envelope passes and
// {"result":{"ok":true}} does not.
QString EmptyResultProblem(const QJsonObject &response)
{
    QJsonObject result;
    QString problem = ResultOf(response, &result);
    if (problem.isEmpty())
        problem = UnexpectedMember(result, {QStringLiteral("_meta")}, QStringLiteral("result"));
    return problem;
}
