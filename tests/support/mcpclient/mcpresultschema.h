#pragma once

#include <QJsonObject>
#include <QString>

// Checks of JSON-RPC responses against MCP's result schemas, as strict as a standard client's:
// each returns what is wrong, or an empty text. Members that MCP does not define for the
// result are wrong too.

// The JSON-RPC envelope of a result: exactly "jsonrpc" "2.0", a string or number "id" and an
// object "result".
QString RpcResultProblem(const QJsonObject &response);
// CallToolResult: "content" an array of content items (here: text items, each with a string
// "text"), "structuredContent" an object when present, "isError" a boolean when present.
QString CallToolResultProblem(const QJsonObject &response);
// InitializeResult: "protocolVersion", "capabilities" and "serverInfo" with "name" and
// "version".
QString InitializeResultProblem(const QJsonObject &response);
// ListToolsResult: "tools", each with "name", a "description" and an object "inputSchema" of
// type "object".
QString ListToolsResultProblem(const QJsonObject &response);
// The empty result that answers "ping".
QString EmptyResultProblem(const QJsonObject &response);
