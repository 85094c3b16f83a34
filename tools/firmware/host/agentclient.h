#pragma once

#include "packettransport.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QtEndian>

// A blocking client of the firmware's packet agent over TCP (the emulator's UART0 port),
// built on the link layer's frame codec and exchange rules. Use it from the thread that
// created it; every call blocks that thread until the reply or the time-out.
class CAgentClient : public IPacketTransport
{
public:
    static constexpr int DEFAULT_TIMEOUT_MS = 5000;

    CAgentClient() = default;

    // Connects to the agent on 127.0.0.1:port and waits until it answers a read of 4 bytes at
    // probeAddr (the firmware boots when the connection opens; its vector table is at 0).
    bool Connect(quint16 port, QString &error, int timeoutMs = 10000, quint32 probeAddr = 0);
    void Close();
    bool IsConnected() const;

    // One read transaction of 1..240 bytes. The agent may answer with fewer bytes (an
    // address it cannot read); out then holds what it sent.
    bool ReadChunk(quint32 addr, int size, QByteArray &out, QString &error);
    // One write transaction of 1..240 bytes; true when the agent acknowledged it.
    bool WriteChunk(quint32 addr, const QByteArray &data, QString &error);

    // Reads and writes of any size, in transactions of at most 240 bytes. A short reply
    // fails the read.
    bool Read(quint32 addr, int size, QByteArray &out, QString &error);
    bool Write(quint32 addr, const QByteArray &data, QString &error);

    template<typename T>
    bool ReadValue(quint32 addr, T &value, QString &error)
    {
        QByteArray bytes;
        if (!Read(addr, int(sizeof(T)), bytes, error))
            return false;
        value = qFromLittleEndian<T>(bytes.constData());
        return true;
    }

    template<typename T>
    bool WriteValue(quint32 addr, T value, QString &error)
    {
        QByteArray bytes(int(sizeof(T)), '\0');
        qToLittleEndian<T>(value, bytes.data());
        return Write(addr, bytes, error);
    }

    bool SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs) override;
    bool ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs) override;

private:
    bool WaitComplete(QByteArray &reply, int timeoutMs);
    quint8 NextSequence() { return ++m_seq; }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    quint8 m_seq = 0;
    int m_timeoutMs = DEFAULT_TIMEOUT_MS;
};
