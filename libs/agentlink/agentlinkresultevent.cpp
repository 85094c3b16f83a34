#include "agentlinkresultevent.h"

AgentLinkResultEvent::AgentLinkResultEvent(const QJsonObject &response)
    : QEvent(AgentLinkResultEventType)
    , m_response(response)
{
}

AgentLinkResultEvent::~AgentLinkResultEvent() = default;
