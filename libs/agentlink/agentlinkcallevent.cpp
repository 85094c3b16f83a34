/*
 * Fills the event that takes a tool call to its handler, tagged with AgentLinkCallEventType so
 * that a receiver can tell it by its type.
 */
#include "agentlinkcallevent.h"

#include "agentlinkcancellationstate.h"

AgentLinkCallEvent::AgentLinkCallEvent(const QJsonValue &id, const QString &toolName,
                                       const QJsonObject &arguments, bool reconcileOnly,
                                       const QSharedPointer<AgentLinkCancellationState> &state,
                                       const QString &session)
    : QEvent(AgentLinkCallEventType)
    , m_id(id)
    , m_toolName(toolName)
    , m_arguments(arguments)
    , m_reconcileOnly(reconcileOnly)
    , m_state(state)
    , m_session(session)
{
}

// A copied event points to the same cancellation state, so a cancel requested through one copy
// shows in the other.
AgentLinkCallEvent::AgentLinkCallEvent(const AgentLinkCallEvent &other) = default;
AgentLinkCallEvent::AgentLinkCallEvent(AgentLinkCallEvent &&other) = default;
AgentLinkCallEvent &AgentLinkCallEvent::operator=(const AgentLinkCallEvent &other) = default;
AgentLinkCallEvent &AgentLinkCallEvent::operator=(AgentLinkCallEvent &&other) = default;
AgentLinkCallEvent::~AgentLinkCallEvent() = default;
