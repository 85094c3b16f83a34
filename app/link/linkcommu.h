#pragma once

#include "linkadaptor.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

class IPacketTransport;

// Base of the adaptors that talk to the firmware's packet agent (serial, TCP server, TCP
// client, BLE): memory reads and writes built from read and write transactions of at most
// 240 bytes. A concrete adaptor implements the two transactions, normally by handing its
// transport to TransactRead and TransactWrite.
//
// The link learns its pace from every reply, also from one that comes after its exchange gave
// up (a slow line, a busy probe): the budgets grow to fit, and a late reply counts as the
// target answering. A write whose answer does not come is not taken for failed: a late
// acknowledgement, or else the target's bytes read back, tell whether it landed.
class CLinkCommu : public CLinkAdaptor
{
public:
    // Base time budget of one read chunk (capped further by the caller's time-out) and of
    // one write chunk; both grow with the frame's time on the wire on slow links.
    static constexpr int READ_CHUNK_TIMEOUT_MS = 50;
    static constexpr int WRITE_CHUNK_TIMEOUT_MS = 10;
    // Least write-chunk budget of the TCP links. Their agent may sit behind a slow serial leg
    // whose speed the link does not know (a serial-to-network bridge, an emulator's UART):
    // there a 240-byte write is acknowledged only after 20 ms or more.
    static constexpr int TCP_WRITE_CHUNK_TIMEOUT_MS = 50;
    // The budgets also follow the link's own pace (see ChunkBudget), up to this much: the time
    // a whole memory read is given.
    static constexpr int MAX_PACED_CHUNK_TIMEOUT_MS = MEM_TIMEOUT_MS;
    // How many times the budget doubles after failed exchanges in a row.
    static constexpr int MAX_BACKOFF_STEPS = 2;
    // Transactions of one chunk before a read gives up (within the caller's time-out), and
    // before a write does: a write has no caller's time-out and is the user's own action.
    static constexpr int CHUNK_ATTEMPTS = 2;
    static constexpr int WRITE_CHUNK_ATTEMPTS = 3;
    // How far back (in requests) and how long ago a request may have been sent for a reply
    // to it to count as late rather than as a stray frame.
    static constexpr int LATE_REPLY_WINDOW = 32;
    static constexpr int LATE_REPLY_MAX_MS = 10000;

    explicit CLinkCommu(QObject *parent = nullptr);
    ~CLinkCommu() override;

    bool ReadMem(quint32 addr, int size, unsigned char *dest, int timeoutMs) override;
    bool ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs) override;
    bool WriteMem(quint32 addr, int size, const QByteArray &data) override;
    bool WriteMem(quint32 addr, int size, const unsigned char *src) override;
    bool WriteU32(quint32 addr, quint32 value) override;

    // One read of 1..240 bytes: out gets the reply's payload.
    virtual bool ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs) = 0;
    // One write of the first size bytes of data (1..240); true when acknowledged.
    virtual bool WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs) = 0;

    // Budget of one exchange that moves wireBytes (request and reply): baseMs (the fixed
    // budget of the operation), or more when the link has lately been slow, whichever of two
    // margins over its pace is larger: 4 times (the smoothed time per byte plus 4 times its
    // mean deviation) for every byte, for a leg whose speed bounds long frames; and twice (the
    // smoothed time of an exchange plus 4 times its mean deviation), for a link that answers
    // late whatever the size. Doubled after each failed exchange in a row
    // (MAX_BACKOFF_STEPS times at most), never above MAX_PACED_CHUNK_TIMEOUT_MS nor below
    // baseMs. A loaded machine, an emulated target, a bridge with a slow serial leg or a slow
    // line so keeps working, while a link that answers at once keeps the fixed budgets.
    int ChunkBudget(int baseMs, int wireBytes) const;
    // The bytes of a read or write transaction of n data bytes, request and reply.
    static int ReadWireBytes(int n);
    static int WriteWireBytes(int n);

    // Sequence number of the last request; 0 before the first.
    quint8 Sequence() const { return m_seq; }
    // Text of the last failed transaction, for the log.
    QString LastError() const { return m_lastError; }

protected:
    // The transactions over a transport, with the next sequence number (false for a null
    // transport). timeoutMs is the base budget; the transport's bit rate extends it.
    bool TransactRead(IPacketTransport *transport, quint32 addr, int size, QByteArray &out,
                      int timeoutMs);
    bool TransactWrite(IPacketTransport *transport, quint32 addr, int size,
                       const QByteArray &data, int timeoutMs);
    // The fixed budget of one write chunk on this link.
    virtual int WriteChunkBaseMs() const { return WRITE_CHUNK_TIMEOUT_MS; }

private:
    // A request sent, until its reply came or it is too old to matter.
    struct SentRequest
    {
        qint64 sentUs = -1; // on the transport's clock; -1: nothing outstanding
        int wireBytes = 0;
        int replyLength = 0;
        bool write = false;
        bool acknowledged = false; // a write whose acknowledgement came, late or not
    };

    quint8 NextSequence() { return ++m_seq; }
    void NoteExchange(qint64 elapsedUs, int wireBytes, bool ok);
    // Records the request about to go out with sequence number seq.
    void NoteSent(IPacketTransport *transport, quint8 seq, int wireBytes, int replyLength, bool write);
    // A frame that came during an exchange but answers another request: when it is the
    // well-formed reply to a recent request still waiting, it sets the pace, shows the target
    // alive and, for a write, tells whether it was acknowledged.
    void NoteOtherFrame(IPacketTransport *transport, const QByteArray &frame);
    // Whether any write request from firstSeq up to the last one sent was acknowledged.
    bool AcknowledgedSince(quint8 firstSeq) const;
    // Whether a chunk written at addr whose outcome is unknown landed: its acknowledgement
    // came late, or the target's bytes read back equal it.
    bool Landed(quint32 addr, const QByteArray &chunk, quint8 firstSeq);

    quint8 m_seq = 0;
    QString m_lastError;
    SentRequest m_sent[256];
    // The link's pace, from its exchanges; transactions run one at a time, but the budget is
    // read for the next one from the same thread, so a small lock keeps it simple.
    mutable QMutex m_paceMutex;
    double m_smoothedUsPerByte = 0;
    double m_deviationUsPerByte = 0;
    double m_smoothedUs = 0;
    double m_deviationUs = 0;
    bool m_paced = false;
    int m_backoff = 0;
};
