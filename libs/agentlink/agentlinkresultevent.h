#pragma once

#include "agentlinkevents.h"

#include <QEvent>
#include <QJsonObject>
#include <QString>

// A handler's complete JSON-RPC response on its way back to the server's thread, with the
// session of the call it answers.
class AgentLinkResultEvent : public QEvent
{
public:
    AgentLinkResultEvent(const QString &session, const QJsonObject &response);
    ~AgentLinkResultEvent() override;

    QString Session() const { return m_session; }
    QJsonObject Response() const { return m_response; }

private:
    QString m_session;
    QJsonObject m_response;
};
