#pragma once

#include "packettransport.h"

#include <QByteArray>
#include <QDebug>
#include <QString>

#include <atomic>

// The packet transport of a link over a stream layer (the serial layer commwire, the TCP
// client layer netdial): forwards the exchanges and, once per open, warns when a failed
// transaction came from the stream going away.
template<typename Wire>
class CWireTransport : public IPacketTransport
{
public:
    // linkName starts the warning ("serial link lost: ...").
    CWireTransport(Wire &wire, const char *linkName) : m_wire(wire), m_linkName(linkName) {}

    bool SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs) override
    {
        return m_wire.SendForAck(request, reply, timeoutMs);
    }
    bool ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs) override
    {
        return m_wire.ReceiveForAck(consumed, reply, timeoutMs);
    }
    int BitRate() const override { return m_bitRate.load(); }

    // After an open (opened: its result) or a close (opened false, nothing to report).
    void Opened(bool opened, int bitRate = 0)
    {
        m_bitRate = opened ? bitRate : 0;
        m_lossReported = !opened;
    }
    // After a failed transaction.
    void ReportLoss()
    {
        if (!m_wire.IsOpen() && !m_lossReported.exchange(true))
            qWarning().noquote() << m_linkName << "link lost:" << m_wire.LastError();
    }

private:
    Wire &m_wire;
    const char *m_linkName;
    std::atomic<int> m_bitRate{0};
    std::atomic<bool> m_lossReported{true};
};
