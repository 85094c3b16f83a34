#pragma once

#include "wireexchange.h"

#include <QByteArray>
#include <QString>

// The TCP client link to a target agent that listens for the program.
//
// Owned by the TCP client link adaptor. The connection is a plain non-blocking socket (no
// delay, so each small request leaves at once) that the exchange reads and writes on the
// thread that calls it (see CWireExchange); every member function may be called from any
// thread, one exchange at a time. There are no signals.
class CNetDial : private CWireExchange
{
public:
    // How long StartClient waits for the connection.
    static constexpr int kConnectTimeoutMs = 3000;

    CNetDial();
    virtual ~CNetDial();
    CNetDial(const CNetDial &) = delete;
    CNetDial &operator=(const CNetDial &) = delete;

    // Connects to address:port (an IP address or a host name) and keeps check for the
    // exchanges; a connection already open is closed first. True when connected. Event mode is
    // not offered: eventMode true is refused.
    bool StartClient(const QString &address, int port, bool eventMode, FrameCompleteCheck check);
    // The same with the reason of a failure in error.
    bool StartClient(const QString &address, int port, bool eventMode, FrameCompleteCheck check,
                     QString &error);

    // The exchange (see CWireExchange): false also at once when the agent closes the
    // connection.
    using CWireExchange::SendForAck;
    using CWireExchange::ReceiveForAck;
    // False once the connection is closed, by either side.
    using CWireExchange::IsOpen;
    // An exchange that waits gives up at once, and every later one fails, until the next
    // close or start.
    using CWireExchange::Interrupt;
    // Why the connection ended or the last exchange failed.
    using CWireExchange::LastError;

    void CloseClient();
};
