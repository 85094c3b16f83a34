#pragma once

#include "linkcommu.h"
#include "netdial.h"
#include "wiretransport.h"

#include <QString>

// The TCP client link to a firmware packet agent that listens for the program (remoteIP,
// remotePort), over the TCP client layer netdial.
class CLinkTcpC : public CLinkCommu
{
    Q_OBJECT

public:
    // Base budget of one write chunk. The agent may sit behind a slow serial leg whose speed
    // this link does not know (a serial-to-network bridge, an emulator's UART): there a
    // 240-byte write is acknowledged only after 20 ms or more.
    static constexpr int TCP_WRITE_CHUNK_TIMEOUT_MS = 50;

    explicit CLinkTcpC(QObject *parent = nullptr);
    ~CLinkTcpC() override;

    bool Open() override;
    bool Close() override;
    bool IsOpen() const override;
    QString Description() const override;

    bool ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs) override;
    bool WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs) override;

private:
    CNetDial m_dial;
    CWireTransport<CNetDial> m_transport{m_dial, "TCP client"};
};
