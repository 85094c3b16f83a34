/*
 * Packs a call's key and its response body under the result event type.
 */
#include "agentlinkresultevent.h"

AgentLinkResultEvent::AgentLinkResultEvent(const QString &callKey, const QByteArray &body)
    : QEvent(AgentLinkResultEventType)
    , m_callKey(callKey)
    , m_body(body)
{
}

AgentLinkResultEvent::~AgentLinkResultEvent() = default;
