#pragma once

#include "agentlink_global.h"
#include "agentlinkevents.h"

#include <QEvent>
#include <QJsonObject>
#include <QJsonValue>
#include <QSharedPointer>
#include <QString>

class AgentLinkCancellationState;

// One accepted tool call on its way from the server's thread to the tool handler. The event owns
// copies of its data; only the cancellation state is shared with the server.
class AGENTLINK_EXPORT AgentLinkCallEvent : public QEvent
{
public:
    AgentLinkCallEvent(const QJsonValue &id, const QString &toolName, const QJsonObject &arguments,
                       bool reconcileOnly, const QSharedPointer<AgentLinkCancellationState> &state,
                       const QString &session);
    AgentLinkCallEvent(const AgentLinkCallEvent &other);
    AgentLinkCallEvent(AgentLinkCallEvent &&other);
    AgentLinkCallEvent &operator=(const AgentLinkCallEvent &other);
    AgentLinkCallEvent &operator=(AgentLinkCallEvent &&other);
    ~AgentLinkCallEvent() override;

    QJsonValue Id() const { return m_id; }
    QString ToolName() const { return m_toolName; }
    QJsonObject Arguments() const { return m_arguments; }
    bool IsReconcileOnly() const { return m_reconcileOnly; }
    QSharedPointer<AgentLinkCancellationState> State() const { return m_state; }
    // The MCP session that made the call.
    QString Session() const { return m_session; }

private:
    QJsonValue m_id;
    QString m_toolName;
    QJsonObject m_arguments;
    bool m_reconcileOnly;
    QSharedPointer<AgentLinkCancellationState> m_state;
    QString m_session;
};
