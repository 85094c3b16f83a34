#pragma once

#include "mcptoolclient.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <functional>

// An agent on a thread of its own, as one polls the program: it opens a session with the MCP
// endpoint and, until it is destroyed, runs one round of calls after another. It counts the
// rounds and the errors its rounds report. The destructor lets the round that runs end, serving
// the events of its own thread meanwhile (the program's tools may run there), and waits.
class CPollingAgent : public QThread
{
public:
    // One round of calls; answers the number of answers in it that count as errors.
    using Round = std::function<int(McpToolClient &client)>;

    CPollingAgent(quint16 port, const QByteArray &key, Round round);
    ~CPollingAgent() override;

    bool Opened() const { return m_opened.load(); }
    int Rounds() const { return m_rounds.load(); }
    int Errors() const { return m_errors.load(); }

protected:
    void run() override;

private:
    const quint16 m_port;
    const QByteArray m_key;
    const Round m_round;
    std::atomic<bool> m_opened{false};
    std::atomic<int> m_rounds{0};
    std::atomic<int> m_errors{0};
};
