#pragma once

// What the shell tests meet on 127.0.0.1 beside the program: a free port for a server the
// program is to start, and the simulated target's memory read and written through its agent
// on a connection of the test's own, past the program.
#include "packet.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

// A port on 127.0.0.1 that nothing listened on a moment ago.
inline quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The simulated target's memory over a connection of its own to its agent, past the program.
class TargetMemory
{
public:
    explicit TargetMemory(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
    }

    // The little-endian 32-bit value at the address; false when the agent did not answer.
    bool Read32(quint32 addr, qint32 *value)
    {
        ReadReqPacket request;
        request.Set(addr, 4);
        QByteArray reply;
        QByteArray bytes;
        if (!Exchange(request.Encode(++m_seq), &reply) || !ReadRespPacket().Decode(m_seq, reply, bytes)
            || bytes.size() != 4)
            return false;
        *value = qFromLittleEndian<qint32>(bytes.constData());
        return true;
    }

    bool Write32(quint32 addr, qint32 value)
    {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        WriteReqPacket request;
        request.Set(addr, 4, bytes);
        QByteArray reply;
        return Exchange(request.Encode(++m_seq), &reply) && WriteRespPacket().Decode(m_seq, reply);
    }

private:
    bool Exchange(const QByteArray &frame, QByteArray *reply)
    {
        m_socket.write(frame);
        QElapsedTimer clock;
        clock.start();
        while (!IsFrameComplete(*reply) && clock.elapsed() < 5000) {
            if (m_socket.waitForReadyRead(100))
                *reply += m_socket.readAll();
        }
        return IsFrameComplete(*reply);
    }

    QTcpSocket m_socket;
    quint8 m_seq = 0;
};
