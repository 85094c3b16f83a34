#pragma once

#include "netlisten_global.h"

#include <QByteArray>
#include <QString>

// Tells whether the bytes buffered for a peer since its request was written hold a complete
// reply. It is called on the thread that makes the exchange, so it must depend on nothing but
// the bytes it is given. A null check accepts any data.
using FrameCompleteCheck = bool (*)(const QByteArray &);

// The TCP server through which a target agent connects to the program and answers
// acknowledged request/reply exchanges.
//
// Every CNetListen object works on one process-wide transport. The thread "TcpServerThread",
// made by the first StartServer and stopped when the application object is destroyed, listens,
// accepts devices, watches a connection between exchanges and closes it. An exchange runs on
// its caller's thread, straight on the device's connection, so a reply wakes only the caller;
// "TcpServerThread" keeps off a connection while an exchange has it. All member functions may
// be called from any thread except "TcpServerThread"; the object has no signals. StartServer,
// SendForAck and ReceiveForAck block their caller, the others only queue work and return at
// once. Callers run one exchange at a time.
//
// The server listens on loopback unless an address is given, keeps one device at a time (a
// device reconnecting from the same address replaces its old connection; devices from other
// addresses, and any device not matching SetAllowedPeer, are logged and dropped) and caps the
// bytes it buffers per device.
class NETLISTEN_EXPORT CNetListen
{
public:
    // Longest reply data buffered per device; beyond it the buffer is dropped.
    static constexpr int kMaxReceiveBuffer = 64 * 1024;
    // How long StartServer waits for a device by default.
    static constexpr int kDefaultAcceptWaitMs = 5000;

    CNetListen();
    CNetListen(const CNetListen &other);
    CNetListen &operator=(const CNetListen &other);
    virtual ~CNetListen();

    // The object most recently constructed, or null before the first and once it is destroyed.
    static CNetListen *Instance();

    // Listens on ip:port (an empty ip means 127.0.0.1) and waits up to 5000 ms for a device
    // to connect. Listening on the address and port already listened on keeps the listener and
    // its device. True when a device is connected; on false the listener is closed again.
    // Event mode is not offered: eventMode true is refused.
    bool StartServer(const QString &ip, int port, bool eventMode, FrameCompleteCheck check);
    // The same with the wait for a device given and the reason of a failure in error.
    bool StartServer(const QString &ip, int port, bool eventMode, FrameCompleteCheck check,
                     int acceptWaitMs, QString &error);

    // Closes the listener and every device connection.
    void CloseServer();
    // Closes the device connected from ip:port (both must match; an empty ip names nothing).
    void CloseConnection(const QString &ip, int port);
    // Writes ba to the device at ip:port when ip is not empty and port not 0, else to every
    // connected device. Nothing waits for a reply.
    void SendData(const QString &ip, int port, const QByteArray &ba);

    // Writes baSend to a device and waits up to timeoutMs until the frame check accepts the
    // bytes received since. An empty ip or port 0 names the oldest connection, otherwise the
    // device must match both. True with reply set to every byte received since the request;
    // false, with reply untouched, on time-out, without a device, or when the device goes
    // away during the wait (at once, without waiting for the time-out).
    bool SendForAck(const QString &ip, int port, const QByteArray &baSend, QByteArray &reply,
                    int timeoutMs);
    // Goes on listening after SendForAck returned bytes the caller could not use: drops the
    // first consumed bytes of what was received since the request and waits up to timeoutMs
    // until the frame check accepts the rest. Same results as SendForAck; false when the last
    // exchange did not succeed.
    bool ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs);

    // Makes an exchange that waits give up at once, and every later one on the devices
    // connected now fail, until the server is closed (the link is being dropped).
    void Interrupt();

    // Reading outside an exchange is not offered: reads nothing, leaves data as it is and
    // returns false.
    bool ReadData(const QString &address, int port, QByteArray &data, int timeoutMs);

    // Lets only a device from this address connect; an empty text lets any address connect.
    // False, and no change, when the text is not an IP address.
    static bool SetAllowedPeer(const QString &ip);
    static QString AllowedPeer();

private:
    static CNetListen *m_pInstance;
};
