#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QtGlobal>

// The firmware's packet agent as the tests see it: answers "h" read and write requests from
// a RAM image, with switches that make it misbehave the ways a real link does. Thread-safe:
// the TCP host answers from its own thread while the test inspects the image.
class FakePacketAgent
{
public:
    enum Fault {
        FAULT_NONE,
        FAULT_NO_REPLY,        // the request is swallowed
        FAULT_SHORT_FRAME,     // the reply stops 2 bytes before its declared length
        FAULT_SHORT_PAYLOAD,   // a well-formed read reply one byte shorter than asked
        FAULT_WRONG_SEQUENCE,  // the reply carries the request's sequence number + 1
        FAULT_STALE_FIRST,     // a stale reply of the previous sequence number comes first
        FAULT_BAD_CHECKSUM,    // the check byte is inverted
        FAULT_NACK,            // a write reply with acknowledgement 0 (memory unchanged)
        FAULT_LOST_REPLY,      // the request is carried out, its reply is lost
        // The reply is sound; kTrailingDelayMs after it, bytes follow that answer nothing and
        // stay on the wire until the next request:
        FAULT_TRAIL_LATE_REPLY, // a whole reply with this request's sequence number, as one
                                // that missed its exchange
        FAULT_TRAIL_HEAD,       // the first 8 bytes of a 245-byte reply with that number
        FAULT_TRAIL_NOISE       // text and stray start bytes, as a line picks up
    };

    static constexpr int kTrailingDelayMs = 20;

    // Bytes the agent sends for one request, delayMs after the request arrived.
    struct Segment
    {
        QByteArray bytes;
        int delayMs = 0;
    };

    // A request as the agent decoded it.
    struct Request
    {
        quint8 seq = 0;
        quint8 command = 0;
        quint32 addr = 0;
        int size = 0; // read: the requested count; write: the data length
    };

    FakePacketAgent(quint32 ramBase, int ramSize);

    quint32 RamBase() const { return m_base; }
    int RamSize() const;
    void SetMemory(quint32 addr, const QByteArray &bytes);
    QByteArray Memory(quint32 addr, int size) const;

    // Every reply waits this long (0: at once).
    void SetReplyDelay(int ms);
    // With stamps on, a read of the RAM image is answered with the request's number in
    // Requests() (a little-endian 32-bit word, repeated to the size asked) instead of the RAM:
    // a value that reaches the program tells which reply brought it.
    void SetStampedReads(bool on);
    // The fault applies to the next `frames` requests; -1 keeps it until ClearFaults.
    void InjectFault(Fault fault, int frames = 1);
    void ClearFaults();

    // The answer to one complete request frame. Requests outside the RAM image get an empty
    // read payload or a write acknowledgement 0; malformed requests get no answer.
    QList<Segment> Respond(const QByteArray &request);

    QList<Request> Requests() const;
    int RequestCount() const;
    void ClearRequests();

    // Recognisable RAM contents: byte i is (7 * i + seed) modulo 256.
    static QByteArray Pattern(int size, int seed = 0);

    // Takes the first complete request frame off a received byte stream; bytes before a start
    // byte are dropped. False while no complete frame is buffered.
    static bool TakeFrame(QByteArray &stream, QByteArray &frame);

private:
    static QByteArray Frame(quint8 seq, quint8 command, const QByteArray &body);
    bool InRange(quint32 addr, int size) const;
    Fault TakeFault();

    const quint32 m_base;
    mutable QMutex m_mutex;
    QByteArray m_ram;
    int m_delayMs = 0;
    bool m_stamped = false;
    Fault m_fault = FAULT_NONE;
    int m_faultFrames = 0;
    QList<Request> m_requests;
};
