#include "pollingagent.h"

#include <QCoreApplication>

CPollingAgent::CPollingAgent(quint16 port, const QByteArray &key, Round round)
    : m_port(port), m_key(key), m_round(std::move(round))
{
    start();
}

CPollingAgent::~CPollingAgent()
{
    requestInterruption();
    // The calls of the round that runs are served by the thread that made the agent (the GUI
    // thread of the program under test): it keeps serving them until the round has ended.
    while (!wait(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void CPollingAgent::run()
{
    McpToolClient client;
    if (!client.Open(m_port, m_key))
        return;
    m_opened = true;
    while (!isInterruptionRequested()) {
        m_errors += m_round(client);
        ++m_rounds;
    }
}
