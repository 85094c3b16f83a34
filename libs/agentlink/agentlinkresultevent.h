#pragma once

#include "agentlinkevents.h"

#include <QEvent>
#include <QJsonObject>

// A handler's complete JSON-RPC response on its way back to the server's thread.
class AgentLinkResultEvent : public QEvent
{
public:
    explicit AgentLinkResultEvent(const QJsonObject &response);
    ~AgentLinkResultEvent() override;

    QJsonObject Response() const { return m_response; }

private:
    QJsonObject m_response;
};
