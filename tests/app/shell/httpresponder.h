/*
 * Serves canned HTTP replies on a loopback port that the system picks. Each accepted socket hands
 * its bytes to Serve, which gathers them per socket until the headers end, then records the
 * request line and replies. The status and body are read at that moment, so a test sets them
 * before its request arrives.
 */
#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A local HTTP server for the update-check tests: answers every request with one status and
// body and records the request lines.
class HttpResponder : public QObject
{
public:
    HttpResponder()
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("no local port");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
        });
    }

    QString Url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    int status = 200;
    QByteArray body;
    QStringList requests;

private:
    void Serve(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        if (pending.indexOf("\r\n\r\n") < 0)
            return;
        // From "GET /a HTTP/1.1" and its headers this keeps that first line. It is copied out
        // before the remove below, which ends the buffer that pending refers to.
        requests << QString::fromLatin1(pending.left(pending.indexOf("\r\n")));
        m_pending.remove(socket);
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\n"
                      "Content-Type: application/json\r\nConnection: close\r\n"
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
