#include "agentlinkresultevent.h"

AgentLinkResultEvent::AgentLinkResultEvent(const QString &session, const QJsonObject &response)
    : QEvent(AgentLinkResultEventType)
    , m_session(session)
    , m_response(response)
{
}

AgentLinkResultEvent::~AgentLinkResultEvent() = default;
