#pragma once

#include "linkcommu.h"
#include "netlisten.h"
#include "packettransport.h"

#include <QString>

// The TCP server link: the firmware's packet agent connects to the program (localIP,
// localPort; an empty address listens on 127.0.0.1 only), over the TCP server library
// netlisten. One device at a time; the settings file can limit it to one peer address.
class CLinkTcpS : public CLinkCommu, private IPacketTransport
{
    Q_OBJECT

public:
    // Where the settings file names the one address a device may connect from (empty: any).
    static const char *const PEER_GROUP;
    static const char *const PEER_KEY;

    explicit CLinkTcpS(QObject *parent = nullptr);
    ~CLinkTcpS() override;

    // Listens and waits up to 5000 ms for a device to connect; false, with nothing left
    // listening, when none does or the peer setting is not an IP address.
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
    // The device is the first (and only) connection: empty address, port 0.
    bool SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs) override;
    bool ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs) override;

    CNetListen m_listen;
};
