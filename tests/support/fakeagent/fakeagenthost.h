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

private:
    QThread m_thread;
    FakeAgentServer *m_server = nullptr;
};
