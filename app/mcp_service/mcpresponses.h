#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// JSON-RPC error codes of the tool service; the message of the service's own codes is the
// code's name (McpErrorName).
enum McpErrorCode {
    MCP_ERR_INVALID_PARAMS = -32602,
    MCP_ERR_METHOD_NOT_FOUND = -32601,
    MCP_ERR_INTERNAL = -32603,
    MCP_ERR_TOOL_CALL_ID_CONFLICT = -32042,
    MCP_ERR_TOOL_CALL_IN_PROGRESS = -32043,
    MCP_ERR_TOOL_OUTCOME_UNKNOWN = -32044,
    MCP_ERR_SERVER_STOPPING = -32045,
    MCP_ERR_TOOL_CALL_GUARD_CAPACITY = -32046,
    MCP_ERR_RECONCILIATION_CACHE_MISS = -32047,
    MCP_ERR_RESOURCE_QUEUE_FULL = -32048,
    MCP_ERR_TOOL_CALL_CANCELLED = -32049,
    MCP_ERR_BUSINESS_RECONCILIATION_NOT_PROVEN = -32050
};

// "MCP_TOOL_CALL_ID_CONFLICT" .. "MCP_BUSINESS_RECONCILIATION_NOT_PROVEN" for -32042..-32050;
// "" for any other code.
QString McpErrorName(int code);

// {"jsonrpc":"2.0","id":id,"error":{"code":code,"message":message}}; the id is kept exactly.
QJsonObject MakeErrorResponse(const QJsonValue &id, int code, const QString &message);
// The error of one of the service's own codes, its name as the message.
QJsonObject MakeNamedError(const QJsonValue &id, int code);

// {"jsonrpc":"2.0","id":id,"result":{"content":content[,"structuredContent":...]}}: every text
// item whose text is one JSON object or array contributes that value; a single object stands
// alone, a single array is {"items": array}, several values are {"items": [values in content
// order]}, none leaves the member out.
QJsonObject MakeToolResult(const QJsonValue &id, const QJsonArray &content);
// A tool result with the single item {"type":"text","text":text}.
QJsonObject MakeTextResult(const QJsonValue &id, const QString &text);
// The same for the compact text of object, whose structured content is object itself, taken
// as it is instead of read back from its text.
QJsonObject MakeTextResult(const QJsonValue &id, const QJsonObject &object);

// Compact JSON text of an object or array, members in key order, for a text item.
QString CompactJsonText(const QJsonObject &object);
QString CompactJsonText(const QJsonArray &array);
