/*
 * Sends script commands to an OpenOCD server and pairs them with replies by order alone, since a
 * reply does not name its command. Call writes the wrapped command, TakeReply cuts replies from
 * the stream's buffer at the terminator, and ParseReply splits off the result code. m_lateReplies
 * carries over from a call that timed out to the next one, which has to skip the reply still owed.
 */
#include "openocdclient.h"

namespace {
// A name of our own for the result, so that no variable of the server's scripts is touched.
const char kResultVar[] = "orvane_result";
} // namespace

bool COpenOcdClient::Connect(const QString &host, int port, int timeoutMs, QString &error)
{
    // A new connection owes no replies; a count left over would make the first call throw away its
    // own answer.
    m_lateReplies = 0;
    return m_stream.Connect(host, port, timeoutMs, error);
}

void COpenOcdClient::Close()
{
    m_stream.Close();
    m_lateReplies = 0;
}

bool COpenOcdClient::IsOpen() const
{
    return m_stream.IsOpen();
}

// With catch, a failing command still gives a normal reply: its code, a space, then the result or
// the message. Both strings go into one arg call, so a "%2" inside the command is not replaced.
QByteArray COpenOcdClient::Request(const QString &command)
{
    // Our commands hold no unbalanced braces, so they sit in a braced script unchanged.
    QByteArray request = QStringLiteral("format \"%d %s\" [catch {%1} %2] $%2")
                             .arg(command, QLatin1String(kResultVar))
                             .toUtf8();
    request.append(kTerminator);
    return request;
}

bool COpenOcdClient::ParseReply(const QByteArray &reply, const QString &command, QString &result, QString &error)
{
    const QString text = QString::fromUtf8(reply);
    const int space = text.indexOf(QLatin1Char(' '));
    bool numeric = false;
    // "0 abc" gives code 0 and the body "abc". Text without a space, or without a number before
    // it, is refused as no reply of this form.
    const int code = space > 0 ? text.left(space).toInt(&numeric) : 0;
    if (!numeric) {
        error = QStringLiteral("OpenOCD sent a reply that is not one to \"%1\": %2").arg(command, text.left(200));
        return false;
    }
    const QString body = text.mid(space + 1);
    // 0 ok, 2 a return from the command: both carry its result.
    if (code == 0 || code == 2) {
        result = body;
        return true;
    }
    const QString message = body.trimmed();
    error = message.isEmpty() ? QStringLiteral("OpenOCD: \"%1\" failed without a message").arg(command)
                              : QStringLiteral("OpenOCD: %1").arg(message);
    return false;
}

bool COpenOcdClient::TakeReply(const QDeadlineTimer &deadline, QByteArray &reply, QString &error)
{
    QByteArray &buffer = m_stream.Buffer();
    for (;;) {
        const int end = buffer.indexOf(kTerminator);
        if (end >= 0) {
            reply = buffer.left(end);
            // Bytes after the terminator belong to the next reply and stay in the buffer.
            buffer.remove(0, end + 1);
            if (reply.size() > kMaxReply) {
                error = QStringLiteral("OpenOCD at %1 sent a reply of %2 bytes, more than %3").arg(m_stream.Peer()).arg(reply.size()).arg(kMaxReply);
                Close();
                return false;
            }
            return true;
        }
        // Limits the buffer while no terminator has come. The oversized cases close the
        // connection, as the place where the next reply starts can no longer be relied on.
        if (buffer.size() > kMaxReply) {
            error = QStringLiteral("OpenOCD at %1 sent more than %2 bytes without ending its reply").arg(m_stream.Peer()).arg(kMaxReply);
            Close();
            return false;
        }
        QString why;
        // A time-out may leave the stream open; Call tells by IsOpen whether a reply is still to
        // come.
        if (!m_stream.ReadMore(deadline, why)) {
            error = QStringLiteral("OpenOCD: %1").arg(why);
            return false;
        }
    }
}

bool COpenOcdClient::Call(const QString &command, int timeoutMs, QString &result, QString &error)
{
    const QDeadlineTimer deadline(qMax(1, timeoutMs));
    if (!m_stream.IsOpen()) {
        error = QStringLiteral("OpenOCD at %1 is not connected").arg(m_stream.Peer());
        return false;
    }
    QString why;
    // Whatever came before the request belongs to earlier exchanges.
    if (!m_stream.ReadAvailable(why) || !m_stream.Write(Request(command), deadline, why)) {
        error = QStringLiteral("OpenOCD: %1").arg(why);
        return false;
    }
    QByteArray reply;
    for (;;) {
        // If call A timed out, the count is 1 and call B reads A's reply first, skips it, and then
        // takes its own. Should B time out before A's reply came, the connection is closed; if it
        // times out after skipping it, B's own reply becomes the late one.
        if (!TakeReply(deadline, reply, why)) {
            // One late reply is skipped when it comes; a server that stays behind is dropped.
            if (m_stream.IsOpen() && m_lateReplies > 0) {
                Close();
                error = QStringLiteral("OpenOCD at %1 fell behind with its replies; the connection was closed").arg(m_stream.Peer());
                return false;
            }
            if (m_stream.IsOpen())
                ++m_lateReplies;
            error = m_stream.IsOpen() ? QStringLiteral("OpenOCD at %1 did not answer \"%2\" within %3 ms")
                                            .arg(m_stream.Peer(), command)
                                            .arg(timeoutMs)
                                      : why;
            return false;
        }
        if (m_lateReplies == 0)
            break;
        --m_lateReplies;
    }
    // A command that OpenOCD rejects fails just this call; the connection stays open for the next.
    return ParseReply(reply, command, result, error);
}
