/*
 * Builds the JSON-RPC envelopes for results and errors of the tool service. Results come from a
 * content list, a text or an object, and share one envelope; errors go out with a given message or
 * with the name of their code. MakeToolResult derives the structured content by parsing the text
 * items back, while the object overload of MakeTextResult already has the value and skips that
 * step. The functions keep no state.
 */
#include "mcpresponses.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// {"jsonrpc":"2.0","id":id,"result":result}
QJsonObject ResultResponse(const QJsonValue &id, const QJsonObject &result)
{
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("result"), result}};
}

// The content list of a single text item.
QJsonArray TextContent(const QString &text)
{
    return QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                  {QStringLiteral("text"), text}}};
}

} // namespace

QString McpErrorName(int code)
{
    switch (code) {
    case MCP_ERR_TOOL_CALL_ID_CONFLICT:
        return QStringLiteral("MCP_TOOL_CALL_ID_CONFLICT");
    case MCP_ERR_TOOL_CALL_IN_PROGRESS:
        return QStringLiteral("MCP_TOOL_CALL_IN_PROGRESS");
    case MCP_ERR_TOOL_OUTCOME_UNKNOWN:
        return QStringLiteral("MCP_TOOL_OUTCOME_UNKNOWN");
    case MCP_ERR_SERVER_STOPPING:
        return QStringLiteral("MCP_SERVER_STOPPING");
    case MCP_ERR_TOOL_CALL_GUARD_CAPACITY:
        return QStringLiteral("MCP_TOOL_CALL_GUARD_CAPACITY");
    case MCP_ERR_RECONCILIATION_CACHE_MISS:
        return QStringLiteral("MCP_RECONCILIATION_CACHE_MISS");
    case MCP_ERR_RESOURCE_QUEUE_FULL:
        return QStringLiteral("MCP_RESOURCE_QUEUE_FULL");
    case MCP_ERR_TOOL_CALL_CANCELLED:
        return QStringLiteral("MCP_TOOL_CALL_CANCELLED");
    case MCP_ERR_BUSINESS_RECONCILIATION_NOT_PROVEN:
        return QStringLiteral("MCP_BUSINESS_RECONCILIATION_NOT_PROVEN");
    default:
        return QString();
    }
}

QJsonObject MakeErrorResponse(const QJsonValue &id, int code, const QString &message)
{
    return QJsonObject{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("error"),
         QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QJsonObject MakeNamedError(const QJsonValue &id, int code)
{
    // Meant for the codes that McpErrorName knows: for -32602, say, the message would be empty.
    return MakeErrorResponse(id, code, McpErrorName(code));
}

QJsonObject MakeToolResult(const QJsonValue &id, const QJsonArray &content)
{
    QJsonArray structured;
    for (const QJsonValue &item : content) {
        const QJsonObject object = item.toObject();
        // Items of other types stay in the content but add nothing to the structured part.
        if (object.value(QStringLiteral("type")).toString() != QLatin1String("text"))
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(
            object.value(QStringLiteral("text")).toString().toUtf8(), &error);
        // Plain prose does not parse and is passed over. That is no error, since the text itself
        // still goes out in the content.
        if (error.error != QJsonParseError::NoError || document.isNull())
            continue;
        if (document.isObject())
            structured.append(document.object());
        else if (document.isArray())
            structured.append(document.array());
    }

    // MCP takes structured content as an object only: a lone object stands as it is, a list
    // (one array, or the values of several items) goes under "items".
    QJsonObject result{{QStringLiteral("content"), content}};
    // One item {"a":1} gives {"a":1}, and one item [1,2] gives {"items":[1,2]}. Both together give
    // {"items":[{"a":1},[1,2]]}, where the inner array stays one value and is not spread out. A
    // cut note counts as a value too, so a lone object followed by a note moves under "items".
    if (structured.size() == 1 && structured.first().isObject())
        result.insert(QStringLiteral("structuredContent"), structured.first());
    else if (structured.size() == 1)
        result.insert(QStringLiteral("structuredContent"),
                      QJsonObject{{QStringLiteral("items"), structured.first()}});
    else if (structured.size() > 1)
        result.insert(QStringLiteral("structuredContent"),
                      QJsonObject{{QStringLiteral("items"), structured}});
    return ResultResponse(id, result);
}

QJsonObject MakeTextResult(const QJsonValue &id, const QString &text)
{
    // Goes through MakeToolResult, so a text that happens to be a JSON object or array gets
    // structured content as well.
    return MakeToolResult(id, TextContent(text));
}

QJsonObject MakeTextResult(const QJsonValue &id, const QJsonObject &object)
{
    // Text and structured content come from the same object and so agree; the member is set even
    // when the object is empty.
    return ResultResponse(id, QJsonObject{{QStringLiteral("content"), TextContent(CompactJsonText(object))},
                                          {QStringLiteral("structuredContent"), object}});
}

QString CompactJsonText(const QJsonObject &object)
{
    // toJson returns UTF-8, so the bytes have to be decoded as such to keep characters outside
    // ASCII.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString CompactJsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
