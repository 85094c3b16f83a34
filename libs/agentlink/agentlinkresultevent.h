#pragma once

#include "agentlinkevents.h"

#include <QByteArray>
#include <QEvent>
#include <QString>

// A handler's complete JSON-RPC response on its way back to the server's thread: the key of the
// call it answers (its session and id) and the response as the compact JSON the connection gets,
// both made in the handler's thread.
class AgentLinkResultEvent : public QEvent
{
public:
    AgentLinkResultEvent(const QString &callKey, const QByteArray &body);
    ~AgentLinkResultEvent() override;

    QString CallKey() const { return m_callKey; }
    QByteArray Body() const { return m_body; }

private:
    QString m_callKey;
    QByteArray m_body;
};
