#pragma once

#include "wireexchange.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One serial port of the machine, as the connection dialog lists it.
struct QextPortInfo
{
    QString portName;   // the name StartSerial takes, e.g. "ttyUSB0" or "COM3"
    QString friendName; // the driver's description; empty when it gives none
    QString physName;   // the system location, e.g. "/dev/ttyUSB0"
};

// The serial link to a target agent: 8 data bits, no parity, 1 stop bit, no flow control.
//
// Owned by the serial link adaptor. The port is opened and configured through QtSerialPort,
// then read and written directly by the exchange on the thread that calls it (see
// CWireExchange); every member function may be called from any thread, one exchange at a
// time. There are no signals.
class CCommWire : private CWireExchange
{
public:
    CCommWire();
    virtual ~CCommWire();
    CCommWire(const CCommWire &) = delete;
    CCommWire &operator=(const CCommWire &) = delete;

    // Opens port (a name from GetPortInfos or a device path) at baud and keeps check for the
    // exchanges; a port already open is closed first. True when the port is open.
    bool StartSerial(const QString &port, int baud, FrameCompleteCheck check);
    // The same with the reason of a failure in error.
    bool StartSerial(const QString &port, int baud, FrameCompleteCheck check, QString &error);

    // The exchange (see CWireExchange): false also at once when the port goes away.
    using CWireExchange::SendForAck;
    using CWireExchange::ReceiveForAck;
    // False once the port is closed or has gone away (unplugged).
    using CWireExchange::IsOpen;
    // An exchange that waits gives up at once, and every later one fails, until the next
    // close or start.
    using CWireExchange::Interrupt;
    // Why the port went away or the last exchange failed.
    using CWireExchange::LastError;

    void CloseSerial();

    // The serial ports of the machine in the system's order.
    static QList<QextPortInfo> GetPortInfos();
};
