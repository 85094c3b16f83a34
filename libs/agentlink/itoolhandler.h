#pragma once

#include "agentlink_global.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSharedPointer>
#include <QString>

class AgentLinkCancellationState;

// Receives the tool calls that McpServer accepts. onToolCallAsync runs in the thread of the
// receiver given to McpServer::SetToolHandler (or, without one, in the server's thread while it
// handles the request, so it must not wait there) and must,
// for every call, eventually hand a complete JSON-RPC response with the call's id to
// McpServer::PostToolResult, together with the call's session. A call is named by its session
// and its id together: every client numbers its own calls, so two sessions may use the same id
// at once. Keep the order of the virtual functions: implementations in other binaries depend on
// it.
class AGENTLINK_EXPORT IToolHandler
{
public:
    IToolHandler() = default;
    IToolHandler(const IToolHandler &) = default;
    IToolHandler &operator=(const IToolHandler &) = default;
    virtual ~IToolHandler();

    virtual void onToolCallAsync(const QJsonValue &id, const QString &toolName,
                                 const QJsonObject &arguments, const bool &reconcileOnly,
                                 const QSharedPointer<AgentLinkCancellationState> &state,
                                 const QString &session) = 0;

    // A call outside any session.
    virtual QJsonObject onToolCall(const QJsonValue &id, const QString &toolName,
                                   const QJsonObject &arguments, const bool &reconcileOnly);
};
