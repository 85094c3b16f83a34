#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QThread>

class FakePacketAgent;
class FakeAgentServer;

// Serves a FakePacketAgent over real I/O on a thread of its own: as a TCP server on the
// loopback interface, as a TCP client towards a listening link, or on a serial port (one end
// of a socat pty pair). The calls below block until the host thread has done the work. The
// agent must outlive the host.
class FakeAgentHost : public QObject
{
    Q_OBJECT

public:
    explicit FakeAgentHost(FakePacketAgent *agent, QObject *parent = nullptr);
    ~FakeAgentHost() override;

    // The port listened on (any free one for 0); 0 when listening failed.
    quint16 Listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    bool ConnectTo(const QString &host, quint16 port, int timeoutMs = 3000);
    bool OpenSerial(const QString &portName, int baud);

    // Connections (and an open serial port) currently served.
    int PeerCount() const;
    // Closes every connection, as a device that drops off mid-exchange.
    void DropPeers();
    // Awake, the host's loop looks for requests without ever sleeping, as a firmware agent's
    // main loop does: how soon it answers no longer depends on how long it waited for the
    // request. Asleep (the default), a request that comes more than a moment after the last
    // answer waits for the host thread to be woken, which on a virtual machine costs a quarter
    // of a loopback exchange. Awake, the host keeps one core busy.
    void KeepAwake(bool awake);

private:
    QThread m_thread;
    FakeAgentServer *m_server = nullptr;
};
