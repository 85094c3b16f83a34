#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

// The UDP command port: each datagram is one console command line, handed to the main
// window (IMainWindowHost::SendConsoleCommand), which lets the console execute it as if typed,
// with the same checks, or drops it. Nothing is sent back.
//
// The port listens on the loopback address unless the settings name another address
// ("UDP"/"BIND", for instance "0.0.0.0" for every IPv4 address), so that only programs on
// this machine can send commands by default. A datagram longer than MAX_DATAGRAM_SIZE bytes
// is read and dropped, and so is one that holds a NUL byte. GUI thread only.
class UDPServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DEFAULT_PORT = 9123;
    static constexpr int MAX_DATAGRAM_SIZE = 4096;

    explicit UDPServer(QObject *parent = nullptr);
    ~UDPServer() override;

    // The main window's start-up step: when "UDP"/"ENA" of the ini file is 1, binds to the
    // address of "UDP"/"BIND" (127.0.0.1 when absent; an address that does not parse keeps
    // 127.0.0.1 with a warning) and starts. False when the port stays off or did not bind.
    bool StartFromSettings(const QString &iniFile);

    void SetBindAddress(const QHostAddress &address) { m_bindAddress = address; }
    QHostAddress BindAddress() const { return m_bindAddress; }

    // Creates the socket and binds it to the bind address and port, once: a second call does
    // nothing (also when the first bind failed, the socket stays). True when bound.
    bool Start(quint16 port = DEFAULT_PORT);
    bool HasSocket() const { return m_socket != nullptr; }
    bool IsBound() const;
    // The bound port; 0 when not bound.
    quint16 LocalPort() const;

private slots:
    void dataReceived();

private:
    QUdpSocket *m_socket = nullptr;
    QHostAddress m_bindAddress = QHostAddress(QHostAddress::LocalHost);
};
