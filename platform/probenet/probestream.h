#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// The TCP connection of a probe back end to its debug server (OpenOCD, a GDB server): a
// non-blocking socket that the calling thread writes and waits on with poll(), so the back end
// may be called from any thread, one operation at a time. Every wait has a deadline; the
// protocol clients read what arrives into Buffer() and take complete replies from its front.
class CProbeStream
{
public:
    CProbeStream() = default;
    ~CProbeStream();
    CProbeStream(const CProbeStream &) = delete;
    CProbeStream &operator=(const CProbeStream &) = delete;

    // Resolves host (an address or a name) and connects within timeoutMs; an open connection is
    // closed first.
    bool Connect(const QString &host, int port, int timeoutMs, QString &error);
    void Close();
    // False once closed or lost (the peer's hang-up is noticed without reading).
    bool IsOpen() const;
    // "host:port" of the last Connect.
    QString Peer() const { return m_peer; }

    bool Write(const QByteArray &data, const QDeadlineTimer &deadline, QString &error);
    // Appends what has arrived to Buffer() without waiting; false when the connection is lost.
    bool ReadAvailable(QString &error);
    // Waits until more bytes arrive and appends them; false on the deadline (the connection
    // stays open) or a loss (closed).
    bool ReadMore(const QDeadlineTimer &deadline, QString &error);

    QByteArray &Buffer() { return m_buffer; }

private:
    // 1 ready, 0 deadline, -1 failed (error set).
    int Wait(short events, const QDeadlineTimer &deadline, QString &error);
    void Lose(const QString &reason, QString &error);

    int m_fd = -1;
    mutable bool m_lost = false;
    QString m_peer;
    QByteArray m_buffer;
};
