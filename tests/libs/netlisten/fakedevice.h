#pragma once

#include "framechecks.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

class QTcpSocket;

// A target agent that connects to the server as a TCP client, on a thread of its own so it can
// answer while the test blocks in an exchange. Requests and replies are frames whose first
// byte counts the bytes after it (see LengthFrameComplete). Until its first connection
// succeeds it keeps trying, as a device waiting for the program does; it never reconnects.
class FakeDevice
{
public:
    // Bytes written back for one request frame; empty writes nothing.
    using Responder = std::function<QByteArray(const QByteArray &request)>;

    FakeDevice();
    ~FakeDevice();

    // Answers every request with the same frame (the default).
    static QByteArray Echo(const QByteArray &request) { return request; }

    void SetResponder(Responder responder);
    // Drops the connection as soon as a request arrives instead of answering.
    void SetCloseOnRequest(bool close);

    // Connects to 127.0.0.1:port, from sourceAddress when it is given.
    void ConnectTo(quint16 port, const QString &sourceAddress = QString());
    void Send(const QByteArray &bytes);
    void Close();

    bool IsConnected() const;
    // How often a connection ended or was reset before it was established.
    int Disconnections() const;
    QList<QByteArray> Requests() const;
    QByteArray Received() const;
    quint16 LocalPort() const;

private:
    void OnReadyRead();
    void Run(std::function<void()> work);

    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread, parent of the socket
    QTcpSocket *m_socket = nullptr;
    quint16 m_port = 0;
    QString m_source;

    mutable QMutex m_mutex;
    Responder m_responder = &FakeDevice::Echo;
    bool m_closeOnRequest = false;
    bool m_connected = false;
    bool m_everConnected = false;
    int m_disconnections = 0;
    QList<QByteArray> m_requests;
    QByteArray m_received;
    QByteArray m_pending;
};
