#pragma once

#include "linkadaptor.h"

#include <QByteArray>
#include <QString>

class IPacketTransport;

// Base of the adaptors that talk to the firmware's packet agent (serial, TCP server, TCP
// client, BLE): memory reads and writes built from read and write transactions of at most
// 240 bytes. A concrete adaptor implements the two transactions, normally by handing its
// transport to TransactRead and TransactWrite.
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

private:
    quint8 NextSequence() { return ++m_seq; }

    quint8 m_seq = 0;
    QString m_lastError;
};
