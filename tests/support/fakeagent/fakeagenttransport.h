#pragma once

#include "fakepacketagent.h"
#include "packettransport.h"

#include <QList>

// An in-process transport to a FakePacketAgent on a simulated clock: nothing sleeps. Each
// exchange starts at the current simulated time; the agent's reply bytes arrive after its
// delay plus their time on the wire at the transport's bit rate. Bytes that miss an
// exchange's budget stay on the line and arrive during the next exchange, as a late reply
// does on a real link; bytes due before a request is sent are discarded with it.
class FakeAgentTransport : public IPacketTransport
{
public:
    explicit FakeAgentTransport(FakePacketAgent *agent);

    bool SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs) override;
    bool ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs) override;
    int BitRate() const override { return m_bitRate; }
    // The simulated clock: the link's pace follows the line, not the machine running the test.
    qint64 ClockUs() const override { return m_now * 1000; }

    void SetBitRate(int bitsPerSecond) { m_bitRate = bitsPerSecond; }
    // When false the transport cannot wait without sending (ReceiveForAck gives up).
    void SetCanKeepListening(bool can) { m_canKeepListening = can; }
    // Refuses every exchange, as a closed link does.
    void SetDisconnected(bool disconnected) { m_disconnected = disconnected; }

    // The time-out of every exchange, in order.
    QList<int> Timeouts() const { return m_timeouts; }
    qint64 Now() const { return m_now; }

private:
    struct Pending
    {
        QByteArray bytes;
        qint64 arrival = 0; // simulated ms at which the last byte is in
    };

    qint64 WireMs(int bytes) const;
    bool Deliver(qint64 deadline, QByteArray &reply);

    FakePacketAgent *m_agent;
    QList<Pending> m_line;
    QByteArray m_buffer;
    qint64 m_now = 0;
    int m_bitRate = 0;
    bool m_canKeepListening = true;
    bool m_disconnected = false;
    QList<int> m_timeouts;
};
