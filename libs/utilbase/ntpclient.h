#pragma once

#include "utilbase_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

class QUdpSocket;

// Asks a time server for the current time over SNTP (UDP). Only a server-mode reply that
// echoes our request's transmit time is taken.
class UTILBASE_EXPORT NtpClient : public QObject
{
    Q_OBJECT

public:
    static const quint16 kDefaultPort = 123;

    explicit NtpClient(QObject *parent = nullptr);
    ~NtpClient() override;

    // The time server; "pool.ntp.org" at port 123 unless the deployment sets another.
    void SetServer(const QString &host, quint16 port = kDefaultPort);
    QString Server() const;
    quint16 Port() const;

    // Sends a request. With wait, waits up to about 500 ms for the answer and returns it
    // (invalid when none came); without wait returns an invalid time at once and the answer
    // arrives through receiveTime.
    QDateTime getDateTime(bool wait);

signals:
    void receiveTime(const QDateTime &time);

public slots:
    void readData();
    void sendData();

private:
    QDateTime ParseReply(const QByteArray &reply) const;

    QUdpSocket *m_socket;
    QString m_server;
    quint16 m_port = kDefaultPort;
    QByteArray m_sentStamp;
    bool m_received = false;
    QDateTime m_time;
};
