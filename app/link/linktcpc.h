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
    explicit CLinkTcpC(QObject *parent = nullptr);
    ~CLinkTcpC() override;

    bool Open() override;
    bool Close() override;
    bool IsOpen() const override;
    QString Description() const override;
    void Interrupt() override;

    bool ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs) override;
    bool WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs) override;

protected:
    int WriteChunkBaseMs() const override;

private:
    CNetDial m_dial;
    CWireTransport<CNetDial> m_transport{m_dial, "TCP client"};
};
