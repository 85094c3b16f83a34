#pragma once

#include "commwire.h"
#include "linkcommu.h"
#include "wiretransport.h"

#include <QString>

// The serial link to the firmware's packet agent, over the serial layer commwire. The
// exchange budgets grow with the frames' time on the wire at the baud rate in use.
class CLinkSerial : public CLinkCommu
{
    Q_OBJECT

public:
    explicit CLinkSerial(QObject *parent = nullptr);
    ~CLinkSerial() override;

    // Opens commPort at commBaud (a baud text that is not a decimal number gives 0, which the
    // serial layer refuses).
    bool Open() override;
    bool Close() override;
    bool IsOpen() const override;
    QString Description() const override;
    void Interrupt() override;

    bool ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs) override;
    bool WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs) override;

private:
    CCommWire m_wire;
    // Its bit rate is the baud rate of the open port.
    CWireTransport<CCommWire> m_transport{m_wire, "serial"};
};
