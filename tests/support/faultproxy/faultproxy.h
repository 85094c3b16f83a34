#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

class FaultProxyServer;

// A TCP proxy between a packet link (the program's TCP-client link) and its target, on a
// thread of its own so that it keeps forwarding while the test's thread waits. It cuts the
// "h" frames out of both directions and, on command, misbehaves the ways a broken target or
// line does. Replies are paired with the requests in the order the target answers them, so a
// fault can be aimed at the replies to writes (lost acknowledgements) or to reads.
//
// Apart from the faults it can hold every reply back for a while, as a slow line or a busy
// probe would: the replies keep their order, each leaves at least the delay after the target
// sent it.
//
// Every call blocks until the proxy thread has taken it. The destructor closes every
// connection and ends the thread.
class CFaultProxy : public QObject
{
    Q_OBJECT

public:
    enum Fault {
        PASS,            // forward both ways unchanged
        GARBAGE,         // each reply is replaced by as many bytes that form no frame
        STALL_HALF,      // half of the next reply goes out, then nothing more comes back
        CLOSE_MID_FRAME, // half of the next reply goes out, then the connection is closed
        OVERSIZED,       // each reply claims the largest length the length byte can hold
        FLOOD,           // each reply is replaced by FLOOD_BYTES bytes of noise
        BAD_CHECKSUM,    // each reply's check byte is inverted
        WRONG_SEQUENCE,  // each reply carries the request's sequence number + 1
        DROP_REPLY,      // the reply is swallowed after the target carried the request out
        DROP_REQUEST,    // the request never reaches the target
        DUPLICATE        // each request reaches the target twice, and both replies come back
    };
    // Which requests a fault is aimed at.
    enum Aim { ANY, READS, WRITES };

    static constexpr int FLOOD_BYTES = 256 * 1024;

    CFaultProxy();
    ~CFaultProxy() override;

    // Listens on 127.0.0.1 (any free port) and connects each client to host:port. False with
    // the reason when it cannot listen.
    bool Start(const QString &host, quint16 port, QString &error);
    quint16 Port() const { return m_port; }

    // The fault for the next `frames` requests or replies it is aimed at (-1: until the next
    // SetFault); with addr set, only at requests for that address. A stall or close applies
    // once and ends the connection's traffic as it says.
    void SetFault(Fault fault, int frames = -1, Aim aim = ANY, quint32 addr = 0);
    // Holds each reply (and whatever else the target sends) back by a delay drawn evenly from
    // minMs..maxMs, on top of any fault; 0, 0 forwards at once again.
    void SetReplyDelay(int minMs, int maxMs);
    // Write requests that reached the target since the last SetFault or ClearCounts.
    int WritesForwarded() const { return m_writesForwarded.load(); }
    void ClearCounts() { m_writesForwarded.store(0); }
    // Replies (for DUPLICATE and DROP_REQUEST: requests) the current fault has changed so far.
    int Faulted() const { return m_faulted.load(); }
    // Milliseconds from the last SetFault to the first frame it changed; -1 before that.
    int MsToFirstFault() const { return m_firstFaultMs.load(); }
    // Connections the proxy has accepted since it started, and those open now.
    int Accepted() const { return m_accepted.load(); }
    int Open() const { return m_open.load(); }
    // Closes every connection, as a target that drops off.
    void DropConnections();

private:
    friend class FaultProxyServer;

    QThread m_thread;
    FaultProxyServer *m_server = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_faulted{0};
    std::atomic<int> m_firstFaultMs{-1};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_open{0};
    std::atomic<int> m_writesForwarded{0};
};
