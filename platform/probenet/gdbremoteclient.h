#pragma once

#include "probestream.h"

#include <QByteArray>
#include <QString>

// A client of the GDB remote serial protocol over TCP, in all-stop mode: one request, one
// reply, while the target is halted; "c" (no reply until the target stops) and the interrupt
// byte 0x03 (answered by a stop reply) between.
//
// In acknowledgement mode every frame is answered with "+" (or "-" for a bad checksum, upon
// which the sender sends it again); after QStartNoAckMode neither side acknowledges. Stop
// replies and console output ("O" packets) that arrive while a request waits for its reply are
// set aside. A time-out or a broken frame leaves the conversation in an unknown state, so the
// connection is closed: an error, never a hang. Not thread-safe: one exchange at a time.
class CGdbRemoteClient
{
public:
    // Frames larger than this are refused (the largest reply the back end asks for is 8 KiB).
    static constexpr int kMaxFrame = 256 * 1024;
    // How often a frame is sent again after a "-" before the exchange fails.
    static constexpr int kMaxRetransmits = 3;

    bool Connect(const QString &host, int port, int timeoutMs, QString &error);
    void Close();
    bool IsOpen() const;
    QString Peer() const { return m_stream.Peer(); }

    void SetAckMode(bool on) { m_ackMode = on; }
    bool AckMode() const { return m_ackMode; }

    // Sends a packet and waits for its reply (decoded). replyIsStop: the reply is itself a stop
    // reply ("?"), else stop replies arriving first are set aside for TakeStop.
    bool Request(const QByteArray &payload, int timeoutMs, QByteArray &reply, QString &error,
                 bool replyIsStop = false);
    // Sends a packet that gets no reply of its own ("c").
    bool Send(const QByteArray &payload, int timeoutMs, QString &error);
    // Sends the interrupt byte and waits for the stop reply.
    bool Interrupt(int timeoutMs, QByteArray &stop, QString &error);
    // A stop reply that arrived unasked, looked for without waiting; empty when none came.
    // False only when the connection is lost.
    bool TakeStop(QByteArray &stop, QString &error);
    // The same, waiting up to timeoutMs while the target runs; empty when none came in that
    // time (the target still runs, the connection stays). False only when the connection is
    // lost.
    bool WaitStop(int timeoutMs, QByteArray &stop, QString &error);

    // Frames sent again after a "-" since Connect.
    int Retransmits() const { return m_retransmits; }

private:
    enum class Wait { Reply, Stop };
    bool WriteFrame(const QByteArray &frame, const QDeadlineTimer &deadline, QString &error);
    // The next frame from the server, acknowledged as the mode asks.
    bool NextPacket(const QDeadlineTimer &deadline, QByteArray &payload, QString &error);
    // Fails the exchange and drops the connection.
    bool Broken(const QString &why, QString &error);

    CProbeStream m_stream;
    bool m_ackMode = true;
    QByteArray m_lastFrame; // for a retransmission after "-"
    int m_resends = 0;      // of m_lastFrame
    int m_retransmits = 0;
    QByteArray m_stop;      // a stop reply set aside
};
